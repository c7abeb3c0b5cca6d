/*
 * Places shapes on a white label picture and paints them in black or white, or by inverting what
 * lies beneath. placement() supplies the transform that draw() expects. One painter stays open on
 * the picture from construction until take(), which ends the drawing and moves the picture out, so
 * nothing may be drawn afterwards.
 */
#include "LabelCanvas.h"

namespace platform::zpl::detail {

namespace {

qreal angleOf(Orientation o)
{
    switch (o) {
    case Orientation::Rotated: return 90;
    case Orientation::Inverted: return 180;
    case Orientation::Bottom: return 270;
    case Orientation::Normal: break;
    }
    return 0;
}

// Thermal printers have no grey: every dot is inked or not.
void setUpPainter(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setPen(Qt::NoPen);
}

} // namespace

// Transforms apply from left to right. A typeset field puts its anchor on the origin and turns
// around it; otherwise the top-left of the turned frame lands there. A 100 by 30 frame rotated by
// 90 degrees spans x from -30 to 0, so it is shifted right by 30 more.
QTransform placement(const Field& field, const FieldShape& shape)
{
    QTransform turn;
    turn.rotate(angleOf(field.orientation)); // exact for quarter turns
    const QPointF origin(field.origin);
    if (field.typeset)
        return QTransform::fromTranslate(-shape.anchor.x(), -shape.anchor.y()) * turn *
               QTransform::fromTranslate(origin.x(), origin.y());
    const QPointF corner = turn.mapRect(shape.frame.isEmpty() ? shape.bounds : shape.frame).topLeft();
    return turn * QTransform::fromTranslate(origin.x() - corner.x(), origin.y() - corner.y());
}

LabelCanvas::LabelCanvas(const QSize& size) : image_(size, QImage::Format_RGB32)
{
    image_.fill(Qt::white);
    painter_.begin(&image_);
    setUpPainter(painter_);
}

void LabelCanvas::draw(const FieldShape& shape, const QTransform& toLabel, bool reverse, bool white)
{
    if (reverse) {
        drawReversed(shape, toLabel);
        return;
    }
    painter_.setTransform(toLabel);
    shape.paint(painter_, white ? Qt::white : Qt::black);
}

// The field's ink is drawn alone on a scratch picture of its extent, then every label dot
// under that ink is inverted.
void LabelCanvas::drawReversed(const FieldShape& shape, const QTransform& toLabel)
{
    // Clipping to the picture keeps the row and column offsets below inside its memory.
    const QRect area = toLabel.mapRect(shape.bounds).toAlignedRect() & image_.rect();
    if (area.isEmpty())
        return;
    QImage ink(area.size(), QImage::Format_RGB32);
    ink.fill(Qt::black);
    {
        QPainter p(&ink);
        setUpPainter(p);
        p.setTransform(toLabel * QTransform::fromTranslate(-area.x(), -area.y()));
        shape.paint(p, Qt::white);
    }
    // The painter must release the picture before its pixels are written directly. Opening it
    // again resets its state, hence the second setUpPainter().
    painter_.end();
    for (int y = 0; y < area.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(ink.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(image_.scanLine(area.y() + y)) + area.x();
        for (int x = 0; x < area.width(); ++x) {
            // White ink marks the dots to flip: 255 becomes 0 and 0 becomes 255.
            if (qRed(from[x]) >= 128)
                to[x] = qRgb(255 - qRed(to[x]), 255 - qGreen(to[x]), 255 - qBlue(to[x]));
        }
    }
    painter_.begin(&image_);
    setUpPainter(painter_);
}

QImage LabelCanvas::take()
{
    painter_.end();
    return std::move(image_);
}

} // namespace platform::zpl::detail
