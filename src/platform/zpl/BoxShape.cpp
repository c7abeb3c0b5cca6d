/*
 * Turns box settings into a shape made of bounds and a paint callback. The callback captures its
 * own copies of path and outline, so it does not depend on the setup once this returns.
 */
#include "GraphicShapes.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace platform::zpl::detail {

FieldShape boxShape(const BoxSetup& box)
{
    const QRectF outer(0, 0, box.width, box.height);
    const qreal t = box.thickness;
    const QRectF inner = outer.adjusted(t, t, -t, -t);
    // Rounding 8 on a 100 by 40 box gives 8 * 40 / 2 / 8 = 20, which makes the short ends half
    // circles.
    const qreal radius = box.rounding * std::min(box.width, box.height) / 2.0 / 8.0;

    const bool hollow = inner.width() > 0 && inner.height() > 0;
    const bool solidBar = radius == 0 && !hollow;
    QPainterPath path;
    // Odd-even filling makes the inner outline a hole in the outer one.
    path.setFillRule(Qt::OddEvenFill);
    if (radius > 0) {
        path.addRoundedRect(outer, radius, radius);
        if (hollow) {
            const qreal r = std::max<qreal>(radius - t, 0);
            path.addRoundedRect(inner, r, r);
        }
    } else {
        path.addRect(outer);
        if (hollow)
            path.addRect(inner);
    }

    FieldShape shape;
    shape.bounds = outer;
    shape.paint = [path, outer, solidBar](QPainter& p, const QColor& ink) {
        if (solidBar) {
            p.fillRect(outer, ink); // a solid bar, the common case
            return;
        }
        p.fillPath(path, ink);
    };
    return shape;
}

} // namespace platform::zpl::detail
