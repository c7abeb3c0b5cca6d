/*
 * Edits a number that has two texts: a plain one while focused and a formatted one otherwise.
 * value_ holds the last accepted number and changes only through setValue() or when focus leaves
 * with a value inside the bounds; until then value() reads the text being typed. Key presses are
 * filtered to keep the text a number with limited decimals. A value out of bounds sends the focus
 * back with the typed text kept.
 */
#include "NumEdit.h"

#include "core/FormatSettings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

namespace platform {

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight);
    showValue();
}

void TNumEdit::setDecimals(int decimals)
{
    decimals_ = std::max(decimals, 0);
    showValue();
}

void TNumEdit::setShowSeparator(bool on)
{
    showSeparator_ = on;
    showValue();
}

void TNumEdit::setBounds(double minimum, double maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
}

double TNumEdit::valueOf(const QString& text)
{
    const QChar separator = moduleFormatSettings().decimalSeparator;
    QString digits;
    bool separatorSeen = false;
    for (QChar c : text) {
        if (c.isDigit())
            digits += c;
        else if (c == separator && !separatorSeen) {
            digits += u'.';
            separatorSeen = true;
        }
    }
    const double v = digits.isEmpty() || digits == QLatin1String(".") ? 0 : digits.toDouble();
    return text.startsWith(u'-') ? -v : v;
}

double TNumEdit::value() const
{
    // During typing value_ is still the number from before the edit, so the text is parsed
    // instead.
    return hasFocus() ? valueOf(text()) : value_;
}

void TNumEdit::setValue(double value)
{
    value_ = value;
    showValue();
}

QString TNumEdit::editText() const
{
    QString t = QString::number(value_, 'f', decimals_);
    t.replace(u'.', moduleFormatSettings().decimalSeparator);
    return t;
}

void TNumEdit::showValue()
{
    if (hasFocus()) {
        setText(editText());
        return;
    }
    // Two decimals with grouping give the format ",0.00"; no decimals and no grouping give "0".
    QString format = showSeparator_ ? QStringLiteral(",0") : QStringLiteral("0");
    if (decimals_ > 0)
        format += u'.' + QString(decimals_, u'0');
    setText(formatFloat(format, value_));
}

void TNumEdit::refuse()
{
    QApplication::beep();
}

void TNumEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    if (typed.isEmpty() || event->key() == Qt::Key_Backspace || event->matches(QKeySequence::Copy) ||
        event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste) || !typed[0].isPrint()) {
        // Pasted text is not filtered here; valueOf() later ignores the characters it cannot use.
        QLineEdit::keyPressEvent(event); // navigation, Backspace, clipboard
        return;
    }
    const QChar c = typed[0];
    const QChar separator = moduleFormatSettings().decimalSeparator;
    QString t = text();
    // Minus toggles the sign wherever the cursor is. The cursor shifts by one so it stays beside
    // the same digit.
    if (c == u'-') {
        const int pos = cursorPosition();
        if (t.startsWith(u'-')) {
            setText(t.mid(1));
            setCursorPosition(std::max(pos - 1, 0));
        } else {
            setText(u'-' + t);
            setCursorPosition(pos + 1);
        }
        return;
    }
    // A character typed before the sign would move it from the first place, and valueOf() would
    // then read the number as positive.
    if (!hasSelectedText() && cursorPosition() == 0 && t.startsWith(u'-')) {
        refuse();
        return;
    }
    if (c == u',' || c == u'.') {
        if (decimals_ == 0) {
            refuse();
            return;
        }
        const int existing = t.indexOf(separator);
        // There is already a separator, so typing it again just steps behind it, ready for the
        // decimals.
        if (existing >= 0 && !hasSelectedText()) {
            setCursorPosition(existing + 1);
            return;
        }
        insert(QString(separator));
        t = text();
        const int at = t.indexOf(separator);
        const int pos = cursorPosition();
        // Typing the separator after the 2 of "12345" gives "12,345", which two decimals cut to
        // "12,34".
        if (t.size() - at - 1 > decimals_) { // digits beyond the decimals are cut off
            setText(t.left(at + 1 + decimals_));
            setCursorPosition(std::min(pos, int(text().size())));
        }
        return;
    }
    if (c.isDigit()) {
        const int at = t.indexOf(separator);
        const int pos = cursorPosition();
        // Once the decimals are full, typing overwrites by shifting: in "1,23" with the cursor
        // after the separator, 9 makes "1,923" and then "1,92". Digits before the separator, or
        // replacing a selection, take the normal path below.
        if (at >= 0 && !hasSelectedText() && pos > at && t.size() - at - 1 >= decimals_) {
            if (pos >= t.size()) {
                refuse(); // every decimal place is filled
                return;
            }
            t.insert(pos, c); // inside the decimals: the last digit drops out
            t.chop(1);
            setText(t);
            setCursorPosition(pos + 1);
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    }
    refuse();
}

void TNumEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (!outOfRange_)
        setText(editText()); // back after a refused value, the typed text stays
    outOfRange_ = false;
    selectOnClick_ = true;
    // Deferred until the event that gave the focus is finished. A click would place the caret and
    // drop the selection, so mousePressEvent() selects again on the first click.
    QTimer::singleShot(0, this, [this] { selectAll(); });
}

void TNumEdit::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    if (selectOnClick_) {
        selectAll();
        selectOnClick_ = false;
    }
}

void TNumEdit::focusOutEvent(QFocusEvent* event)
{
    const double typed = valueOf(text());
    const bool bounded = minimum_ != 0 || maximum_ != 0;
    if (bounded && (typed < minimum_ || typed > maximum_)) {
        QLineEdit::focusOutEvent(event);
        // value_ keeps the last accepted number. The flag makes the next focusInEvent() leave the
        // typed text alone, so the user can correct it.
        outOfRange_ = true;
        if (onOutOfRange)
            onOutOfRange(*this);
        else
            refuse();
        selectAll();
        // Deferred because the focus change is still under way; taking it back right here would
        // interfere with it.
        QTimer::singleShot(0, this, [this] { setFocus(); });
        return;
    }
    // Stored before showValue(), which formats value_ and not the typed text.
    value_ = typed;
    QLineEdit::focusOutEvent(event);
    showValue();
}

} // namespace platform
