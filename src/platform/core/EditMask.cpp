/*
 * Parses a mask once into items, one per display position, each a literal or a slot with the case
 * mode in force there. Formatting, stripping, typing checks and the Qt conversion all walk that
 * list, so an index into it is also an index into the displayed text. A mask that yields no items
 * lets values through unchanged in both directions.
 */
#include "EditMask.h"

#include <algorithm>

namespace platform {

namespace {
// A letter added here also needs a case in accepts and toQtInputMask, whose defaults would
// otherwise take any character and emit '#'.
bool isSlotChar(QChar c)
{
    switch (c.unicode()) {
    case 'L': case 'l': case 'A': case 'a': case 'C': case 'c': case '0': case '9': case '#':
        return true;
    default:
        return false;
    }
}
} // namespace

EditMask::EditMask(const QString& mask) : text_(mask)
{
    QString body = mask;
    // Optional trailing fields: ";saveLiterals;blank" or ";saveLiterals".
    const int last = body.lastIndexOf(u';');
    // An escaped semicolon belongs to the mask itself. "LLL;0;_" has last 5 and prev 3, giving the
    // body "LLL", literals not stored and '_' as the blank; "LLL;0" has no second semicolon, so
    // its tail is the flag.
    if (last > 0 && body[last - 1] != u'\\') {
        const QString tail = body.mid(last + 1);
        const int prev = body.lastIndexOf(u';', last - 1);
        if (prev > 0 && body[prev - 1] != u'\\') {
            saveLiterals_ = body.mid(prev + 1, last - prev - 1).trimmed() != QLatin1String("0");
            if (!tail.isEmpty())
                blank_ = tail[0];
            body.truncate(prev);
        } else {
            saveLiterals_ = tail.trimmed() != QLatin1String("0");
            body.truncate(last);
        }
    }

    Case mode = Case::None;
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        // Tested first so that an escaped mask character stays literal; a lone backslash at the
        // end reaches the last branch and becomes a literal itself.
        if (c == u'\\' && i + 1 < body.size()) {
            items_.push_back({true, body[++i], mode});
        } else if (c == u'<' && i + 1 < body.size() && body[i + 1] == u'>') {
            // The pair must be matched before a single '<', which would switch to lower case.
            mode = Case::None;
            ++i;
        } else if (c == u'>') {
            mode = Case::Upper;
        } else if (c == u'<') {
            mode = Case::Lower;
        } else if (c == u'!') {
            continue;
        } else {
            items_.push_back({!isSlotChar(c), c, mode});
        }
    }
}

QChar EditMask::applyCase(QChar c, Case mode)
{
    if (mode == Case::Upper)
        return c.toUpper();
    if (mode == Case::Lower)
        return c.toLower();
    return c;
}

// With "00-00" and literals not stored, "123" gives "12-3_"; characters of the value beyond the
// last slot are dropped.
QString EditMask::format(const QString& value) const
{
    if (items_.isEmpty())
        return value;
    QString out;
    out.reserve(items_.size());
    int pos = 0;
    for (const Item& item : items_) {
        if (item.literal) {
            out += item.ch;
            if (saveLiterals_)
                ++pos; // the stored value holds the literal at this position
            continue;
        }
        out += pos < value.size() ? applyCase(value[pos], item.caseMode) : blank_;
        ++pos;
    }
    return out;
}

QString EditMask::strip(const QString& display) const
{
    if (items_.isEmpty())
        return display;
    QString out;
    for (int i = 0; i < items_.size() && i < display.size(); ++i) {
        const Item& item = items_[i];
        const QChar c = display[i];
        if (item.literal) {
            if (saveLiterals_)
                out += c;
        } else if (c != blank_) {
            out += applyCase(c, item.caseMode);
        } else if (saveLiterals_) {
            // A gap becomes a space so that later characters keep their positions for format:
            // "1_-34" is stored as "1 -34".
            out += u' ';
        }
    }
    while (out.endsWith(u' '))
        out.chop(1);
    return out;
}

// In "00-00", position 2 holds the literal and gives 3; a negative position starts at 0.
int EditMask::slotAtOrAfter(int position) const
{
    for (int i = std::max(position, 0); i < items_.size(); ++i)
        if (!items_[i].literal)
            return i;
    return -1;
}

bool EditMask::accepts(int position, QChar c) const
{
    if (position < 0 || position >= items_.size() || items_[position].literal)
        return false;
    switch (items_[position].ch.unicode()) {
    case 'L': case 'l':
        return c.isLetter();
    case 'A': case 'a':
        return c.isLetterOrNumber();
    case '0': case '9':
        return c.isDigit();
    case '#':
        return c.isDigit() || c == u'+' || c == u'-';
    default:
        return true; // C, c: any character
    }
}

QString EditMask::toQtInputMask() const
{
    if (items_.isEmpty())
        return {};
    static const QString qtSpecial = QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{}");
    QString out;
    Case mode = Case::None;
    for (const Item& item : items_) {
        if (item.caseMode != mode) {
            out += item.caseMode == Case::Upper ? QStringLiteral(">")
                 : item.caseMode == Case::Lower ? QStringLiteral("<") : QStringLiteral("!");
            mode = item.caseMode;
        }
        if (item.literal) {
            if (qtSpecial.contains(item.ch))
                out += u'\\';
            out += item.ch;
            continue;
        }
        // Qt's digit codes are the reverse: its 9 requires a digit, its 0 leaves it optional.
        // ">LL<>00" becomes ">AA!99" before the blank is appended.
        switch (item.ch.unicode()) {
        case 'L': out += u'A'; break;
        case 'l': out += u'a'; break;
        case 'A': out += u'N'; break;
        case 'a': out += u'n'; break;
        case 'C': out += u'X'; break;
        case 'c': out += u'x'; break;
        case '0': out += u'9'; break;
        case '9': out += u'0'; break;
        default: out += u'#'; break;
        }
    }
    out += u';';
    out += blank_;
    return out;
}

} // namespace platform
