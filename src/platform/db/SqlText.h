#pragma once
// Named parameters in SQL text. Statements are written with ":NAME" parameters; every
// occurrence of one name (compared without regard to case) takes the same value. The
// text is rewritten with PostgreSQL's positional "$n" markers, one number per name.
// String literals, quoted identifiers, comments, dollar-quoted bodies and "::" casts
// are left untouched.

#include <QString>
#include <QStringList>

namespace platform {

struct ParsedSql
{
    QString positional;   // the text with $1, $2 ... in place of the names
    QStringList names;    // distinct names in order of first appearance, as written
};

ParsedSql parseNamedParameters(const QString& sql);

} // namespace platform
