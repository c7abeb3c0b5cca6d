#pragma once
// A value that carries its own type tag, as the host platform's variants did. The tag
// decides, for example, which column of the IN-list table a value goes to.

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace data {

class Variant
{
public:
    enum class Tag {
        Empty, Null, SmallInt, Integer, Single, Double, Currency, Date, OleStr, Boolean,
        ShortInt, Byte, Word, LongWord, Int64, UInt64, String, UString, Array
    };

    Variant() = default;
    Variant(Tag tag, QVariant value) : tag_(tag), value_(std::move(value)) {}

    static Variant null() { return {Tag::Null, {}}; }
    static Variant integer(int v) { return {Tag::Integer, v}; }
    static Variant smallInt(qint16 v) { return {Tag::SmallInt, v}; }
    static Variant byte(quint8 v) { return {Tag::Byte, v}; }
    static Variant floating(double v) { return {Tag::Double, v}; }
    static Variant currency(double v) { return {Tag::Currency, v}; }
    static Variant date(const QDateTime& v) { return {Tag::Date, v}; }
    static Variant string(const QString& v) { return {Tag::String, v}; }
    static Variant ustring(const QString& v) { return {Tag::UString, v}; }
    static Variant boolean(bool v) { return {Tag::Boolean, v}; }
    // The tag a database value of this Qt type gets (text is 16-bit text).
    static Variant fromQVariant(const QVariant& value);

    Tag tag() const { return tag_; }
    const QVariant& value() const { return value_; }
    bool isNull() const { return tag_ == Tag::Null || tag_ == Tag::Empty; }
    bool isNumeric() const;

private:
    Tag tag_ = Tag::Empty;
    QVariant value_;
};

} // namespace data
