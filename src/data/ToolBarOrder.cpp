/*
 * Lays out a toolbar's child widgets from left to right in the order of their "Tag" property,
 * hidden ones taking no room.
 */
#include "ToolBarOrder.h"

#include <QWidget>

namespace data {

void OrdenaBotoesToolBar(QWidget* toolBar)
{
    QList<QWidget*> children;
    for (QObject* o : toolBar->children())
        if (auto* w = qobject_cast<QWidget*>(o))
            children << w;
    int x = 0;
    // Tags are looked up from 0 to the child count less one; a widget tagged outside that range
    // stays put.
    for (int tag = 0; tag < children.size(); ++tag) {
        for (QWidget* w : std::as_const(children)) {
            const QVariant t = w->property("Tag");
            if (!t.isValid() || t.toInt() != tag)
                continue;
            if (!w->isHidden()) {
                w->move(x, w->y());
                x += w->width();
            }
            break; // the first child with the tag
        }
    }
}

} // namespace data
