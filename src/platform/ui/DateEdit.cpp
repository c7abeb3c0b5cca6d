#include "DateEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace platform {

DateEdit::DateEdit(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
}

void DateEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    if (text.size() == 1 && text[0].isDigit() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        typeDigit(text[0]);
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

bool DateEdit::focusNextPrevChild(bool next)
{
    // The next control, not the next part of the date.
    return QWidget::focusNextPrevChild(next);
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
    // The edit takes the text as typed; a complete valid date becomes the edit's date.
    line->setText(text);
    line->setCursorPosition(next);
}

} // namespace platform
