#include "DateEdit.h"

#include "Messages.h"
#include "core/Exceptions.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace platform {

DateEdit::DateEdit(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    lineEdit()->installEventFilter(this);
}

QDate DateEdit::checkedDate()
{
    const QString text = lineEdit()->text();
    const QDate typed = dateOf(text);
    if (!typed.isValid()) {
        messageDlg(QStringLiteral("Data inválida: %1").arg(text), MsgType::Warning);
        setFocus(Qt::OtherFocusReason);
        lineEdit()->selectAll();
        throw EAbort();
    }
    if (typed != date())
        setDate(typed);
    return typed;
}

QDate DateEdit::dateOf(const QString& text) const
{
    const QDate parsed = QDate::fromString(text, displayFormat());
    return parsed.isValid() && parsed >= minimumDate() && parsed <= maximumDate() ? parsed : QDate();
}

void DateEdit::showAsTyped(const QString& text, int cursor)
{
    // Kept from the edit's own reading (its validator, its text and caret handlers),
    // which would show "31/02/2026" as "28/02/2026" or the last date again.
    QLineEdit* line = lineEdit();
    const QValidator* validator = line->validator();
    const QSignalBlocker quiet(line);
    line->setValidator(nullptr);
    line->setText(text);
    line->setCursorPosition(cursor);
    line->setValidator(validator);
}

void DateEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    if (text.size() == 1 && text[0].isDigit() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        typeDigit(text[0]);
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !dateOf(lineEdit()->text()).isValid()) {
        event->ignore(); // Qt's Enter would take the near date; the text stays as typed
        return;
    }
    QDateEdit::keyPressEvent(event);
}

// Qt shows the last valid date again when the focus comes or goes: a text that is no
// date is put back, so what the user typed is what a search reads (and refuses).
void DateEdit::focusInEvent(QFocusEvent* event)
{
    const QString shown = lineEdit()->text();
    QDateEdit::focusInEvent(event);
    if (!dateOf(shown).isValid() && lineEdit()->text() != shown) {
        showAsTyped(shown, 0);
        lineEdit()->selectAll();
    }
}

void DateEdit::focusOutEvent(QFocusEvent* event)
{
    const QString shown = lineEdit()->text();
    QDateEdit::focusOutEvent(event);
    if (!dateOf(shown).isValid() && lineEdit()->text() != shown)
        showAsTyped(shown, 0);
}

bool DateEdit::focusNextPrevChild(bool next)
{
    // The next control, not the next part of the date.
    return QWidget::focusNextPrevChild(next);
}

bool DateEdit::eventFilter(QObject* watched, QEvent* event)
{
    // The left button works on the whole date: a click (or double click) selects all of
    // it, and a shaking hand does not drag a part of it out.
    if (watched == lineEdit()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                if (!hasFocus())
                    setFocus(Qt::MouseFocusReason);
                lineEdit()->selectAll();
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)
                return true;
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                return true;
            break;
        default:
            break;
        }
    }
    return QDateEdit::eventFilter(watched, event);
}

void DateEdit::typeDigit(QChar digit)
{
    QLineEdit* line = lineEdit();
    QString text = line->text();
    int place = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    while (place < text.size() && !text[place].isDigit())
        ++place; // a separator: the digit goes to the next place
    if (place >= text.size()) {
        QApplication::beep(); // every place is filled up to the end
        return;
    }
    text[place] = digit;
    int next = place + 1;
    while (next < text.size() && !text[next].isDigit())
        ++next;
    showAsTyped(text, next);
    // A whole valid date becomes the edit's date at once; it shows the same text.
    if (const QDate typed = dateOf(text); typed.isValid())
        setDate(typed);
}

} // namespace platform
