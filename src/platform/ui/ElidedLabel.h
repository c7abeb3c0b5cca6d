#pragma once
// A one-line label for texts of any length (a status line): it asks its layout for no
// room beyond a few characters, so a long text never widens its window; a text that does
// not fit is drawn cut with an ellipsis, and its whole text is the tool tip. text() and
// what a screen reader says stay the whole text.

#include <QLabel>

namespace platform {

class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    // Sets the text, and the tool tip while it does not fit.
    void setText(const QString& text);
    void clear();
    // Whether the text is drawn cut.
    bool elided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();
};

} // namespace platform
