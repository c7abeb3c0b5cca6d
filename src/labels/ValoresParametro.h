#pragma once
// Binding the label's values to statement parameters: numbers, texts and dates, with an
// empty value bound as null as the original server stored it.

#include "db/Field.h"
#include "db/Param.h"

#include <QDateTime>
#include <QVariant>

namespace labels::parametro {

using platform::FieldType;

inline bool vazio(const QVariant& v)
{
    return v.isNull() || !v.isValid() || platform::Field::variantToString(v).trimmed().isEmpty();
}

// A value bound as a number; null stays null.
inline void numero(platform::Param& p, const QVariant& v)
{
    p.setDataType(FieldType::Float);
    if (vazio(v))
        p.clear();
    else
        p.setAsFloat(platform::Field::variantToFloat(v));
}
inline void numeroOuNulo(platform::Param& p, double v)
{
    p.setDataType(FieldType::Float);
    if (v == 0)
        p.clear();
    else
        p.setAsFloat(v);
}
inline void texto(platform::Param& p, const QVariant& v)
{
    p.setDataType(FieldType::String);
    if (vazio(v))
        p.clear();
    else
        p.setAsString(platform::Field::variantToString(v));
}
inline void dataHora(platform::Param& p, const QVariant& v, FieldType type = FieldType::DateTime)
{
    p.setDataType(type);
    const QDateTime d = v.toDateTime();
    if (v.isNull() || !d.isValid())
        p.clear();
    else if (type == FieldType::Date)
        p.setAsDate(d.date());
    else
        p.setAsDateTime(d);
}

} // namespace labels::parametro
