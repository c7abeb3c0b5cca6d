#pragma once
// A date edit ("dd/mm/yyyy") that takes typed digits as a masked edit does: each digit
// fills the place at the caret (or at the start of
// the selection), separators are skipped, and the caret moves on to the next place, so
// that clicking anywhere and typing works. The date changes as soon as the text is a
// whole valid date; a text that is not one goes back to the last date on leaving.
// Enter and Tab leave the edit (Tab does not walk through day, month and year); the
// arrow keys and the calendar popup work as usual.

#include <QDateEdit>

namespace platform {

class DateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void typeDigit(QChar digit);
};

} // namespace platform
