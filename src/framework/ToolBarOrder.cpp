#include "ToolBarOrder.h"

#include <QWidget>

void OrdenaBotoesToolBar(QWidget* toolBar)
{
    QList<QWidget*> children;
    for (QObject* o : toolBar->children())
        if (auto* w = qobject_cast<QWidget*>(o))
            children << w;
    int x = 0;
    for (int tag = 0; tag < children.size(); ++tag) {
        for (QWidget* w : std::as_const(children)) {
            if (w->property("Tag").toInt() != tag) // a control without a Tag has Tag 0
                continue;
            if (!w->isHidden()) {
                w->move(x, w->y());
                x += w->width();
            }
            break; // the first child with the tag
        }
    }
}
