#include "MaskEdit.h"

#include <QKeyEvent>
#include <QTimer>

namespace platform {

MaskEdit::MaskEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (upperCase_ && mask_.isEmpty() && text != text.toUpper()) {
            const int pos = cursorPosition();
            setText(text.toUpper());
            setCursorPosition(pos);
        }
    });
}

void MaskEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (!selectAllOnEntry_)
        return;
    entering_ = true;
    // After the event that gave the focus has been handled (a click places the caret).
    QTimer::singleShot(0, this, [this] { selectAllAfterEntry(); });
}

void MaskEdit::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    if (entering_)
        selectAll();
}

void MaskEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    // A double click takes the whole value, not the group of digits between two literals.
    if (selectAllOnEntry_)
        selectAll();
}

void MaskEdit::selectAllAfterEntry()
{
    if (entering_ && hasFocus())
        selectAll();
    entering_ = false;
}

void MaskEdit::keyPressEvent(QKeyEvent* event)
{
    // Keys that arrive before the deferred selection (a scanner typing right after the
    // focus came) are the new value: they must not be selected and replaced themselves.
    entering_ = false;
    const QString text = event->text();
    if (!mask_.isEmpty() && text.size() == 1 && text[0].isPrint() && !(event->modifiers() & Qt::ControlModifier)) {
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        const int slot = mask_.slotAtOrAfter(start);
        if (slot < 0 || !mask_.accepts(slot, text[0])) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void MaskEdit::setEditMask(const QString& mask)
{
    mask_ = EditMask(mask);
    applyMask();
}

void MaskEdit::setUpperCase(bool on)
{
    upperCase_ = on;
    applyMask();
}

void MaskEdit::applyMask()
{
    if (mask_.isEmpty()) {
        setInputMask(QString());
        return;
    }
    QString qtMask = mask_.toQtInputMask();
    if (upperCase_)
        qtMask.prepend(u'>');
    setInputMask(qtMask);
}

QString MaskEdit::storedText() const
{
    if (mask_.isEmpty())
        return text();
    QString shown = displayText();
    // Qt shows empty places with the blank character; the stored value leaves them out.
    return mask_.strip(shown);
}

void MaskEdit::setStoredText(const QString& value)
{
    if (mask_.isEmpty()) {
        setText(upperCase_ ? value.toUpper() : value);
        return;
    }
    QString shown = mask_.format(upperCase_ ? value.toUpper() : value);
    shown.replace(mask_.blank(), u' ');
    setText(shown);
}

} // namespace platform
