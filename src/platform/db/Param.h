#pragma once
// Parameters of a statement: a name, a declared type and a value. Values are held as
// QVariant; an empty text is held as null, as the original server stored it.

#include "FieldType.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform {

class Param
{
public:
    explicit Param(QString name = {}) : name_(std::move(name)) {}

    const QString& name() const { return name_; }
    FieldType dataType() const { return type_; }
    void setDataType(FieldType type) { type_ = type; }
    const QVariant& value() const { return value_; }
    bool isNull() const { return value_.isNull(); }

    void setAsFloat(double v);
    void setAsInteger(int v);
    void setAsLargeInt(qint64 v);
    void setAsString(const QString& v);
    void setAsDateTime(const QDateTime& v);
    void setAsDate(const QDate& v);
    void setAsBoolean(bool v);
    void setAsBlob(const QByteArray& v);
    // A value of any type; the parameter takes the type of the value.
    void setValue(const QVariant& v);
    void clear() { value_ = QVariant(); }

    // Reading back, converted as the field accessors do.
    double asFloat() const;
    QString asString() const;

private:
    QString name_;
    FieldType type_ = FieldType::Unknown;
    QVariant value_;
};

class Params
{
public:
    Params() = default;

    // Keeps the parameters whose names are in names (values kept), adds the new ones
    // and drops the rest: the parameter list follows the statement text.
    void syncNames(const QStringList& names);

    int count() const { return static_cast<int>(list_.size()); }
    Param& operator[](int i) { return list_[i]; }
    const Param& operator[](int i) const { return list_[i]; }
    Param* find(const QString& name);
    const Param* find(const QString& name) const;
    // Throws EDatabaseError "Parameter 'X' not found" when there is none.
    Param& byName(const QString& name);
    Param& add(const QString& name, FieldType type = FieldType::Unknown);
    void clear() { list_.clear(); }

    auto begin() { return list_.begin(); }
    auto end() { return list_.end(); }
    auto begin() const { return list_.begin(); }
    auto end() const { return list_.end(); }

private:
    QList<Param> list_;
};

} // namespace platform
