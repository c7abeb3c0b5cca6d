#pragma once
// Edit masks in the classic notation "mask;saveLiterals;blank" (for example
// "99-9999-99.999.999/9999-99-99-999-999999999-999999999-9;0;_" or "LLL 0A00"), the one
// place that understands them: formatting a stored value for display, stripping a
// typed text back to the stored value, and the equivalent Qt input mask.
//
// Mask characters: L letter / l optional letter, A letter or digit / a optional,
// C any character / c optional, 0 digit / 9 optional digit, # digit or sign (optional),
// > upper case, < lower case, <> no case change, \ next character literal, ! ignored;
// anything else is a literal.

#include <QString>
#include <QVector>

namespace platform {

class EditMask
{
public:
    EditMask() = default;
    explicit EditMask(const QString& mask);

    bool isEmpty() const { return items_.isEmpty(); }
    const QString& text() const { return text_; }
    bool saveLiterals() const { return saveLiterals_; }
    QChar blank() const { return blank_; }

    // The stored value shown through the mask: slots filled in order (or position by
    // position when literals are stored), missing characters shown as the blank.
    QString format(const QString& value) const;

    // The value to store for a text shown through the mask: literals dropped unless they
    // are stored, blanks removed, trailing blanks trimmed.
    QString strip(const QString& display) const;

    // The same mask for QLineEdit::setInputMask.
    QString toQtInputMask() const;

    // Where a character typed at a display position goes: that position, or the next
    // place to fill when the position holds a literal; -1 when there is none.
    int slotAtOrAfter(int position) const;
    // Whether the character may be typed into the place at that display position.
    bool accepts(int position, QChar c) const;

private:
    enum class Case { None, Upper, Lower };
    struct Item
    {
        bool literal;
        QChar ch;       // literal character, or the slot's mask character
        Case caseMode;
    };
    static QChar applyCase(QChar c, Case mode);

    QString text_;
    QVector<Item> items_;
    bool saveLiterals_ = true;
    QChar blank_ = u'_';
};

} // namespace platform
