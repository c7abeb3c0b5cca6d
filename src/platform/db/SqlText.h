#pragma once
// Named parameters in SQL text. Statements are written with ":NAME" parameters; every
// occurrence of one name (compared without regard to case) takes the same value. The
// text is rewritten with PostgreSQL's positional "$n" markers, one number per
// occurrence, so that each occurrence takes its type from its own context (a name used
// both in a text expression and in a numeric comparison, as the original server allowed).
// String literals, quoted identifiers, comments, dollar-quoted bodies and "::" casts
// are left untouched.

#include <QString>
#include <QStringList>

namespace platform {

struct ParsedSql
{
    QString positional;   // the text with $1, $2 ... in place of the names
    QStringList names;    // distinct names in order of first appearance, as written
    QStringList markers;  // the name behind each $n, in order
    QStringList segments; // the text around the markers (markers.size() + 1 pieces)
    // Markers whose type the server cannot infer from their place (":X is null"): they
    // are sent with the type of their value.
    QList<bool> needsType;

    // The positional text with a cast after some markers ("$2::numeric"); casts holds
    // one entry per marker, empty for none.
    QString withCasts(const QStringList& casts) const;
};

ParsedSql parseNamedParameters(const QString& sql);

// Where a clause of the statement itself starts and ends: clause is one or more words
// ("where", "order by") matched as whole words without regard to case, with any white
// space between them. Words inside literals, quoted names, comments, parameter names
// and parentheses (subqueries, "OVER (ORDER BY ...)") do not count. start is -1 when
// the statement has no such clause.
struct SqlSpan
{
    int start = -1;
    int end = -1;
    bool found() const { return start >= 0; }
};
SqlSpan findClause(const QString& sql, const QString& clause);

} // namespace platform
