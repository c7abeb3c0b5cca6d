#pragma once
// A column of a dataset. Reads and writes the dataset's current row (the edit buffer
// while the dataset is being edited), converting between the stored type and the
// accessor's type with the module's format settings.

#include "FieldType.h"
#include "../core/EditMask.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace platform {

class DataSet;

class Field
{
public:
    Field(DataSet* dataSet, int index, QString name, FieldType type);

    DataSet& dataSet() const { return *dataSet_; }
    int index() const { return index_; }
    const QString& fieldName() const { return name_; }
    // The column's name as the server gives it; SQL that names the column uses this.
    const QString& serverName() const { return serverName_.isEmpty() ? name_ : serverName_; }
    void setServerName(const QString& name) { serverName_ = name; }
    FieldType dataType() const { return type_; }

    QVariant value() const;
    void setValue(const QVariant& value);
    QVariant oldValue() const;
    bool isNull() const { return value().isNull(); }
    void clear() { setValue(QVariant()); }

    QString asString() const;
    void setAsString(const QString& value);
    double asFloat() const;
    void setAsFloat(double value);
    int asInteger() const;
    void setAsInteger(int value);
    qint64 asLargeInt() const;
    QDateTime asDateTime() const;
    void setAsDateTime(const QDateTime& value);
    bool asBoolean() const;
    QByteArray asBytes() const;

    // Text for display: the edit mask applied to the stored text, or the display format
    // applied to a number or date, or the plain text. Null shows as empty.
    QString displayText() const { return displayTextOf(value()); }
    QString displayTextOf(const QVariant& value) const;

    const EditMask& editMask() const { return editMask_; }
    void setEditMask(const QString& mask) { editMask_ = EditMask(mask); }
    const QString& displayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString& format) { displayFormat_ = format; }
    const QString& displayLabel() const { return displayLabel_.isEmpty() ? name_ : displayLabel_; }
    void setDisplayLabel(const QString& label) { displayLabel_ = label; }
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }

    // Conversions of a stored value, shared with parameters and lookups.
    static QString variantToString(const QVariant& value);
    static double variantToFloat(const QVariant& value);
    static QDateTime variantToDateTime(const QVariant& value);
    // Converts a value to this field's stored type; throws EConvertError.
    QVariant coerce(const QVariant& value) const;

private:
    friend class DataSet;
    void rebind(int index) { index_ = index; }

    DataSet* dataSet_;
    int index_;
    QString name_;
    QString serverName_;
    FieldType type_;
    EditMask editMask_;
    QString displayFormat_;
    QString displayLabel_;
    bool readOnly_ = false;
};

} // namespace platform
