#pragma once
// A single-line edit with an edit mask in the classic notation ("LLL 0A00",
// "99-9999-...;0;_"): what can be typed follows the mask, the blank character marks
// empty places, and storedText() is the value to keep (literals left out when the mask
// says so).

#include "core/EditMask.h"

#include <QLineEdit>

namespace platform {

class MaskEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit MaskEdit(QWidget* parent = nullptr);

    void setEditMask(const QString& mask);
    const EditMask& editMask() const { return mask_; }
    // Upper case for everything typed.
    void setUpperCase(bool on);

    QString storedText() const;
    void setStoredText(const QString& value);

    // Selects the whole text whenever the edit gains the focus, also when a click gave it
    // (the caret would otherwise land where the mouse did), and on every double click, so
    // what is typed or scanned next replaces the value instead of mixing with it.
    void setSelectAllOnEntry(bool on) { selectAllOnEntry_ = on; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // A character that does not fit the place at the cursor is refused, as the original
    // masked edits did (Qt would look for a later place that fits).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyMask();

    void selectAllAfterEntry();

    EditMask mask_;
    bool upperCase_ = false;
    bool selectAllOnEntry_ = false;
    bool entering_ = false; // focus just arrived: the mouse event that brought it selects all
};

} // namespace platform
