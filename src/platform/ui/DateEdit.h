#pragma once
// A date edit ("dd/mm/yyyy") that takes typed digits as a masked edit does: each digit
// fills the place at the caret (or at the start of the selection), separators are
// skipped, and the caret moves on to the next place. A click anywhere in the date selects
// all of it, so that the eight digits typed next fill the date from its first place.
// The date changes as soon as the text is a whole valid date. A text that is no date
// ("31/02/2026", "00/13/2026") stays as typed, also on leaving the edit, and is never
// taken for a near date (Qt's own reading would make 31/02 the 28th): checkedDate()
// refuses it with a message. Enter and Tab leave the edit (Tab does not walk through
// day, month and year); the arrow keys and the calendar popup work as usual.

#include <QDateEdit>

namespace platform {

class DateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);

    // The date as the edit shows it. A text that is no date is refused: a warning
    // "Data inválida: 31/02/2026" names it, the edit takes the focus with the whole text
    // selected for typing it again, and the caller is aborted (EAbort), so that it never
    // goes on with the last valid date instead.
    QDate checkedDate();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void typeDigit(QChar digit);
    // The date a text stands for in the display format and the edit's range; invalid
    // when it stands for none.
    QDate dateOf(const QString& text) const;
    // Shows `text`, with the caret at `cursor`, without letting the edit read it.
    void showAsTyped(const QString& text, int cursor);
};

} // namespace platform
