/*
 * Draws one line of text cut to the width at hand while text() stays whole. Changes of text and
 * size both end in updateToolTip(), which measures again, and painting works out the cut afresh
 * each time.
 */
#include "ElidedLabel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace platform {

namespace {
// Room a status line asks for whatever its text: a few characters.
constexpr int kMinimumCharacters = 8;
}

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Markup is shown literally, so the width measured is that of the characters drawn.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

// QLabel::setText is not virtual: called through a QLabel pointer, it leaves the tool tip as it
// was.
void ElidedLabel::setText(const QString& text)
{
    QLabel::setText(text);
    updateToolTip();
}

void ElidedLabel::clear()
{
    QLabel::clear();
    updateToolTip();
}

bool ElidedLabel::elided() const
{
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QSize ElidedLabel::sizeHint() const
{
    return minimumSizeHint();
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    // With an average character 7 pixels wide and no margins, this asks for 8 * 7 = 56 pixels.
    return {fontMetrics().averageCharWidth() * kMinimumCharacters + m.left() + m.right(),
            fontMetrics().height() + m.top() + m.bottom()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, r, int(QStyle::visualAlignment(layoutDirection(), alignment())), option.palette, isEnabled(),
                          shown, foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

void ElidedLabel::updateToolTip()
{
    setToolTip(elided() ? text() : QString());
}

} // namespace platform
