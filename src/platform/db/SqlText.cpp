/*
 * Scans SQL text character by character, without a full parser, to rewrite named parameters as
 * numbered markers and to locate top-level clauses. Both scans first ask skipQuotedOrComment()
 * whether an opaque stretch starts at the current index and jump over it, so a colon or keyword
 * inside one is not taken for syntax. parseNamedParameters() also keeps the pieces of text around
 * the markers, from which withCasts() rebuilds the statement with types added.
 */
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
    // The tag includes both dollars, so only the same tag closes the body: in "$f$ a $$ b $f$" the
    // inner "$$" is passed over. An unclosed body runs to the end of the text.
    const QString tag = s.mid(i, j - i + 1);
    const int end = s.indexOf(tag, j + 1);
    return end < 0 ? s.size() : end + tag.size();
}

// Index just past a string literal, quoted identifier, comment or dollar-quoted body
// starting at i, or -1 when none starts there.
int skipQuotedOrComment(const QString& s, int i)
{
    const int n = s.size();
    const QChar c = s[i];
    if (c == u'\'' || c == u'"') {
        int j = i + 1;
        while (j < n) {
            // A doubled quote stays inside the literal: in 'it''s' the pair at 3 and 4 is stepped
            // over and the quote at 6 ends it, giving 7.
            if (s[j] == c) {
                if (j + 1 < n && s[j + 1] == c) {
                    j += 2;
                    continue;
                }
                break;
            }
            ++j;
        }
        return qMin(j + 1, n);
    }
    if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
        const int j = s.indexOf(u'\n', i);
        return j < 0 ? n : j;
    }
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
        const int j = s.indexOf(QLatin1String("*/"), i + 2);
        return j < 0 ? n : j + 2;
    }
    if (c == u'$')
        return skipDollarQuote(s, i);
    return -1;
}
} // namespace

QString ParsedSql::withCasts(const QStringList& casts) const
{
    QString text = segments.value(0);
    // With markers from ":A + :a" and casts {"", "numeric"} this gives "$1 + $2::numeric". A casts
    // list shorter than the markers leaves the remaining ones bare.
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
        // Quoted text and identifiers ('' and "" are escapes inside), comments and
        // dollar-quoted bodies: copied verbatim.
        if (const int j = skipQuotedOrComment(sql, i); j > 0) {
            out.positional += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        if (c == u':') {
            // Both characters are taken in one step; otherwise the second colon of "a::text" would
            // be read as the start of a parameter named text.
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
                // The first spelling is kept for the name, yet each occurrence adds a marker: "a =
                // :Id or b = :ID" gives names {Id}, markers {Id, Id} and the text "a = $1 or b =
                // $2".
                const int index = upperNames.indexOf(name.toUpper());
                if (index < 0) {
                    upperNames << name.toUpper();
                    out.names << name;
                }
                out.markers << (index < 0 ? name : out.names[index]);
                // Taken before the marker is appended, so the segment ends just ahead of "$n" and
                // the next one begins just after it.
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
    // The tail is added even when empty, since the loop below reads segments[m + 1] for the last
    // marker too.
    out.segments << out.positional.mid(segmentStart);
    static const QRegularExpression isNull(QStringLiteral("^\\s*is\\s+(not\\s+)?null\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (int m = 0; m < out.markers.size(); ++m)
        out.needsType << isNull.match(out.segments[m + 1]).hasMatch();
    return out;
}

SqlSpan findClause(const QString& sql, const QString& clause)
{
    const QStringList words = clause.simplified().split(u' ');
    const int n = sql.size();
    int depth = 0;
    for (int i = 0; i < n;) {
        if (const int j = skipQuotedOrComment(sql, i); j > 0) {
            i = j;
            continue;
        }
        const QChar c = sql[i];
        if (c == u'(' || c == u')') {
            depth += c == u'(' ? 1 : -1;
            ++i;
            continue;
        }
        if (!isNameChar(c)) {
            ++i;
            continue;
        }
        // A whole word: compare the clause's words with it and the words after it.
        int end = i;
        while (end < n && isNameChar(sql[end]))
            ++end;
        // A word right after a colon is a parameter or a cast type, so ":where" is no match.
        if (depth == 0 && (i == 0 || sql[i - 1] != u':')) {
            auto sameWord = [&](int from, int to, const QString& word) {
                return QStringView(sql).mid(from, to - from).compare(word, Qt::CaseInsensitive) == 0;
            };
            bool matches = sameWord(i, end, words[0]);
            int wordEnd = end;
            for (int w = 1; matches && w < words.size(); ++w) {
                int next = wordEnd;
                while (next < n && sql[next].isSpace())
                    ++next;
                int nextEnd = next;
                while (nextEnd < n && isNameChar(sql[nextEnd]))
                    ++nextEnd;
                // At least one white space must separate the words. At the end of the text the
                // word read is empty, so a clause cut short does not match.
                matches = next > wordEnd && sameWord(next, nextEnd, words[w]);
                wordEnd = nextEnd;
            }
            if (matches)
                return {i, wordEnd};
        }
        i = end;
    }
    return {};
}

} // namespace platform
