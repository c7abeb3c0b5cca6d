#include "SqlText.h"

#include <QRegularExpression>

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

QString ParsedSql::withCasts(const QStringList& casts) const
{
    QString text = segments.value(0);
    for (int i = 0; i < markers.size(); ++i) {
        text += u'$' + QString::number(i + 1);
        if (!casts.value(i).isEmpty())
            text += QLatin1String("::") + casts[i];
        text += segments.value(i + 1);
    }
    return text;
}

ParsedSql parseNamedParameters(const QString& sql)
{
    ParsedSql out;
    int segmentStart = 0;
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
                const int index = upperNames.indexOf(name.toUpper());
                if (index < 0) {
                    upperNames << name.toUpper();
                    out.names << name;
                }
                out.markers << (index < 0 ? name : out.names[index]);
                const int markerStart = static_cast<int>(out.positional.size());
                out.positional += u'$' + QString::number(out.markers.size());
                out.segments << out.positional.mid(segmentStart, markerStart - segmentStart);
                segmentStart = out.positional.size();
                i = j;
                continue;
            }
        }
        out.positional += c;
        ++i;
    }
    out.segments << out.positional.mid(segmentStart);
    static const QRegularExpression isNull(QStringLiteral("^\\s*is\\s+(not\\s+)?null\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (int m = 0; m < out.markers.size(); ++m)
        out.needsType << isNull.match(out.segments[m + 1]).hasMatch();
    return out;
}

} // namespace platform
