/*
 * Gives a Qt value its tag from the type id it carries, and tells which tags count as numbers.
 */
#include "Variant.h"

namespace data {

Variant Variant::fromQVariant(const QVariant& value)
{
    if (!value.isValid())
        return {};
    // Tested before the switch, because a null QVariant can still carry a type id and would get,
    // say, Tag::Integer.
    if (value.isNull())
        return null();
    switch (value.typeId()) {
    case QMetaType::Short:
        return {Tag::SmallInt, value};
    case QMetaType::Int:
        return {Tag::Integer, value};
    case QMetaType::Float:
        return {Tag::Single, value};
    case QMetaType::Double:
        return {Tag::Double, value};
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return {Tag::Date, value};
    case QMetaType::Bool:
        return {Tag::Boolean, value};
    case QMetaType::SChar:
        return {Tag::ShortInt, value};
    case QMetaType::UChar:
        return {Tag::Byte, value};
    case QMetaType::UShort:
        return {Tag::Word, value};
    case QMetaType::UInt:
        return {Tag::LongWord, value};
    case QMetaType::LongLong:
        return {Tag::Int64, value};
    case QMetaType::ULongLong:
        return {Tag::UInt64, value};
    case QMetaType::QString:
        return {Tag::UString, value};
    case QMetaType::QByteArray:
        // Each byte becomes the character of the same code, so value() holds a QString here, not a
        // QByteArray.
        return {Tag::String, QString::fromLatin1(value.toByteArray())};
    default:
        // Types not listed, such as QTime, are tagged Array with their value unchanged.
        return {Tag::Array, value};
    }
}

bool Variant::isNumeric() const
{
    switch (tag_) {
    // Date and Boolean are left out, so they do not count as numbers.
    case Tag::SmallInt: case Tag::Integer: case Tag::Single: case Tag::Double: case Tag::Currency:
    case Tag::ShortInt: case Tag::Byte: case Tag::Word: case Tag::LongWord: case Tag::Int64: case Tag::UInt64:
        return true;
    default:
        return false;
    }
}

} // namespace data
