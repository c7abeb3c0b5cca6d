#include "SqlText.h"

namespace platform {

namespace {
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }
bool isNameStart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Index just past the end of a dollar-quoted body starting at i ("$tag$...$tag$"), or -1
// when the text at i is not a dollar quote opener.
int skipDollarQuote(const QString& s, int i)
{
    int j = i + 1;
    while (j < s.size() && (s[j].isLetterOrNumber() || s[j] == u'_'))
        ++j;
    if (j >= s.size() || s[j] != u'$')
        return -1;
    if (j > i + 1 && s[i + 1].isDigit())
        return -1; // $1 is a positional parameter, not a tag
    const QString tag = s.mid(i, j - i + 1);
    const int end = s.indexOf(tag, j + 1);
    return end < 0 ? s.size() : end + tag.size();
}
} // namespace

ParsedSql parseNamedParameters(const QString& sql)
{
    ParsedSql out;
    out.positional.reserve(sql.size());
    QStringList upperNames;
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        // Quoted text and identifiers: copied verbatim ('' and "" are escapes inside).
        if (c == u'\'' || c == u'"') {
            int j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out.positional += QStringView(sql).mid(i, qMin(j + 1, n) - i);
            i = j + 1;
            continue;
        }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            int j = sql.indexOf(u'\n', i);
            j = j < 0 ? n : j;
            out.positional += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.positional += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == u'$') {
            const int j = skipDollarQuote(sql, i);
            if (j > 0) {
                out.positional += QStringView(sql).mid(i, j - i);
                i = j;
                continue;
            }
        }
        if (c == u':') {
            if (i + 1 < n && (sql[i + 1] == u':' || sql[i + 1] == u'=')) {
                // "::" cast (or the "::=" escape of an assignment); ":=" assignment.
                out.positional += sql[i];
                out.positional += sql[i + 1];
                i += 2;
                continue;
            }
            if (i + 1 < n && isNameStart(sql[i + 1])) {
                int j = i + 1;
                while (j < n && isNameChar(sql[j]))
                    ++j;
                const QString name = sql.mid(i + 1, j - i - 1);
                int index = upperNames.indexOf(name.toUpper());
                if (index < 0) {
                    upperNames << name.toUpper();
                    out.names << name;
                    index = upperNames.size() - 1;
                }
                out.positional += u'$' + QString::number(index + 1);
                i = j;
                continue;
            }
        }
        out.positional += c;
        ++i;
    }
    return out;
}

} // namespace platform
