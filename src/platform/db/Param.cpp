/*
 * Holds statement parameters as pairs of type and value that are set together, because SqlRunner
 * picks the server cast from the type and binds the value separately. Params keeps them in a list
 * searched by name without regard to case, and rebuilds that list when the statement text changes.
 */
#include "Param.h"

#include "Field.h"

#include "../core/Exceptions.h"
#include "../core/FormatSettings.h"

namespace platform {

void Param::setAsFloat(double v)
{
    type_ = FieldType::Float;
    value_ = v;
}

void Param::setAsInteger(int v)
{
    type_ = FieldType::Integer;
    value_ = v;
}

void Param::setAsLargeInt(qint64 v)
{
    type_ = FieldType::LargeInt;
    value_ = v;
}

// An empty text becomes null but the type is still String, so a cast to text remains possible.
void Param::setAsString(const QString& v)
{
    type_ = FieldType::String;
    value_ = v.isEmpty() ? QVariant() : QVariant(v);
}

void Param::setAsDateTime(const QDateTime& v)
{
    type_ = FieldType::DateTime;
    value_ = v.isValid() ? QVariant(v) : QVariant();
}

void Param::setAsDate(const QDate& v)
{
    type_ = FieldType::Date;
    value_ = v.isValid() ? QVariant(v) : QVariant();
}

void Param::setAsBoolean(bool v)
{
    type_ = FieldType::Boolean;
    value_ = v;
}

void Param::setAsBlob(const QByteArray& v)
{
    type_ = FieldType::Blob;
    value_ = v;
}

void Param::setValue(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        setAsFloat(v.toDouble());
        break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::SChar:
        setAsInteger(v.toInt());
        break;
    // Unsigned 32-bit values go here too, since 3000000000 would not fit the int of setAsInteger.
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
        setAsLargeInt(v.toLongLong());
        break;
    case QMetaType::QString:
        setAsString(v.toString());
        break;
    case QMetaType::QDateTime:
        setAsDateTime(v.toDateTime());
        break;
    case QMetaType::QDate:
        setAsDate(v.toDate());
        break;
    case QMetaType::Bool:
        setAsBoolean(v.toBool());
        break;
    case QMetaType::QByteArray:
        setAsBlob(v.toByteArray());
        break;
    // An untyped null such as QVariant() lands here and leaves the declared type alone: a Float
    // parameter stays Float and is still cast to numeric.
    default:
        value_ = v.isNull() ? QVariant() : v;
        break;
    }
}

double Param::asFloat() const
{
    return Field::variantToFloat(value_);
}

QString Param::asString() const
{
    return Field::variantToString(value_);
}

// With A and B in the list, the names b and C give B with its value and spelling kept, then a new
// null C of Unknown type; A is dropped. Pointers and references to earlier parameters do not
// survive the call.
void Params::syncNames(const QStringList& names)
{
    QList<Param> next;
    next.reserve(names.size());
    for (const QString& name : names) {
        const Param* existing = find(name);
        next.push_back(existing ? *existing : Param(name));
    }
    list_ = std::move(next);
}

Param* Params::find(const QString& name)
{
    for (Param& p : list_)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const Param* Params::find(const QString& name) const
{
    return const_cast<Params*>(this)->find(name);
}

Param& Params::byName(const QString& name)
{
    if (Param* p = find(name))
        return *p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

// The returned reference points into the list, so use it before adding another parameter.
Param& Params::add(const QString& name, FieldType type)
{
    list_.push_back(Param(name));
    list_.back().setDataType(type);
    return list_.back();
}

} // namespace platform
