/*
 * Builds white panels and flat buttons of fixed size and lines up the children of a bar. The bar
 * does not follow changes by itself: layoutInOrder() has to be called again after buttons are
 * added, hidden, shown or resized.
 */
#include "ToolBar.h"

#include <QFontMetrics>
#include <algorithm>

namespace platform {

QWidget* whitePanel(const QString& name, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    // A child widget does not paint its palette's Window colour unless this is on, so the white
    // set below would not show.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    w->setPalette(p);
    return w;
}

ToolBar::ToolBar(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void ToolBar::layoutInOrder()
{
    int x = 0;
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // isHidden() rather than !isVisible(), because children of a bar not yet on screen are not
        // visible either. Widths 40, 60 (hidden) and 50 place the shown ones at 0 and 40.
        if (!w || w->isHidden())
            continue;
        w->move(x, w->y());
        x += w->width();
    }
}

ToolButton::ToolButton(const QString& name, const QString& caption, const QString& hint, int tag, int width,
                       QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(name);
    setText(caption);
    setToolTip(hint);
    setProperty("Tag", tag);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus); // flat buttons never take the focus
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    // Wide enough for its caption (the mnemonic '&' takes no room).
    const int textWidth = QFontMetrics(f).horizontalAdvance(QString(caption).remove(u'&')) + 14;
    // The given width is only a minimum: with 60 requested and a caption 70 wide, the button
    // becomes 84.
    setFixedSize(std::max(width, textWidth), 26);
    QPalette p = palette();
    // Set for both groups so the colour stays when the window loses activation; disabled buttons
    // keep their own colour.
    p.setColor(QPalette::Active, QPalette::ButtonText, QColor(0, 0, 128));
    p.setColor(QPalette::Inactive, QPalette::ButtonText, QColor(0, 0, 128));
    setPalette(p);
}

} // namespace platform
