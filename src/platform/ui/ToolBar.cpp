#include "ToolBar.h"

namespace platform {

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
    setFixedSize(width, 26);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    setPalette(p);
}

} // namespace platform
