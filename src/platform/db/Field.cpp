/*
 * Converts between the types a row holds and the types callers ask for. A field stores no value
 * itself: reads fetch the dataset's current value at the field's index and convert it, mostly
 * through the static variantTo functions, while writes pass through setValue, which coerces to the
 * declared type before the dataset gets the value. An empty text is written as null.
 */
#include "Field.h"

#include "DataSet.h"
#include "../core/Exceptions.h"
#include "../core/FormatSettings.h"

#include <cmath>

namespace platform {

Field::Field(DataSet* dataSet, int index, QString name, FieldType type)
    : dataSet_(dataSet), index_(index), name_(std::move(name)), type_(type)
{
}

QVariant Field::value() const
{
    return dataSet_->currentValue(index_);
}

// Coercion comes first, so when it throws, the current row is left as it was.
void Field::setValue(const QVariant& value)
{
    dataSet_->setCurrentValue(index_, coerce(value));
}

QVariant Field::oldValue() const
{
    return dataSet_->currentOldValue(index_);
}

QString Field::variantToString(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return floatToStr(value.toDouble());
    case QMetaType::QDateTime:
        return dateTimeToStr(value.toDateTime());
    // A bare date takes the first moment of its day, so dates and date-times share one text
    // routine.
    case QMetaType::QDate:
        return dateTimeToStr(value.toDate().startOfDay());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

// Null reads as 0; a caller that must tell the two apart asks isNull.
double Field::variantToFloat(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return 0;
    switch (value.typeId()) {
    case QMetaType::QString:
        return strToFloat(value.toString());
    // QVariant would quietly turn a date into 0, so dates are refused instead.
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        throw EConvertError(QStringLiteral("Invalid conversion of a date to a number"));
    default:
        return value.toDouble();
    }
}

QDateTime Field::variantToDateTime(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return value.toDate().startOfDay();
    case QMetaType::QString:
        return strToDateTime(value.toString());
    default:
        throw EConvertError(QStringLiteral("Invalid conversion to a date"));
    }
}

QVariant Field::coerce(const QVariant& value) const
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
        return QVariant(); // an empty text is null
    switch (type_) {
    case FieldType::String:
        return variantToString(value);
    case FieldType::Float:
        return variantToFloat(value);
    // Rounds halves away from zero: 2.5 is stored as 3 and -2.5 as -3, where a plain cast would
    // give 2 and -2.
    case FieldType::Integer: {
        const double d = variantToFloat(value);
        return static_cast<int>(std::lround(d));
    }
    case FieldType::LargeInt:
        return static_cast<qlonglong>(std::llround(variantToFloat(value)));
    case FieldType::DateTime:
        return variantToDateTime(value);
    case FieldType::Date:
        return variantToDateTime(value).date();
    case FieldType::Boolean:
        return value.toBool();
    // Blob and Unknown fields keep the value as given.
    default:
        return value;
    }
}

QString Field::asString() const
{
    return variantToString(value());
}

void Field::setAsString(const QString& v)
{
    setValue(v.isEmpty() ? QVariant() : QVariant(v));
}

double Field::asFloat() const
{
    return variantToFloat(value());
}

void Field::setAsFloat(double v)
{
    setValue(v);
}

int Field::asInteger() const
{
    return static_cast<int>(std::lround(variantToFloat(value())));
}

void Field::setAsInteger(int v)
{
    setValue(v);
}

qint64 Field::asLargeInt() const
{
    return std::llround(variantToFloat(value()));
}

QDateTime Field::asDateTime() const
{
    return variantToDateTime(value());
}

void Field::setAsDateTime(const QDateTime& v)
{
    setValue(v.isValid() ? QVariant(v) : QVariant());
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    // Stored text is true only when it spells "true" in any case: the "True" that variantToString
    // writes reads back as true, while "1" reads as false.
    if (v.typeId() == QMetaType::QString)
        return v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return v.toBool();
}

QByteArray Field::asBytes() const
{
    return value().toByteArray();
}

QString Field::displayTextOf(const QVariant& v) const
{
    if (v.isNull() || !v.isValid())
        return {};
    // With both set, the mask wins and the display format is not consulted.
    if (!editMask_.isEmpty())
        return editMask_.format(variantToString(v));
    if (!displayFormat_.isEmpty()) {
        switch (v.typeId()) {
        case QMetaType::QDateTime:
        case QMetaType::QDate:
            return formatDateTime(displayFormat_, variantToDateTime(v));
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return formatFloat(displayFormat_, v.toDouble());
        // Text and booleans have no number or date to format, so they fall through to the plain
        // text below.
        default:
            break;
        }
    }
    return variantToString(v);
}

} // namespace platform
