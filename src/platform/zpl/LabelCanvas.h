#pragma once
// The label's picture and where each field lands on it. A field draws itself in its own
// frame (reading left to right, top down, in dots); the placement turns that frame to the
// field's orientation and puts it where ^FO (the top-left corner of its frame) or ^FT (the
// field's anchor: text baseline, bottom-left of the bars) says. Ink is black, or white for a white box; a
// reversed field (^FR) inverts what is under its ink instead.

#include "LabelFormat.h"

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QTransform>
#include <functional>

namespace platform::zpl::detail {

// Draws a field in its own frame with the given ink colour.
using FieldPainter = std::function<void(QPainter&, const QColor&)>;

// A field ready to be placed: what it covers in its own frame and how it draws.
struct FieldShape
{
    QRectF bounds;
    QPointF anchor; // the point ^FT puts at the field origin
    // What ^FO places: the bars of a bar code without its interpretation line, a QR code
    // with the margin the printer leaves above it. Empty: the bounds.
    QRectF frame;
    FieldPainter paint;
};

// The transformation from a field's frame to the label.
QTransform placement(const Field& field, const FieldShape& shape);

class LabelCanvas
{
public:
    explicit LabelCanvas(const QSize& size);
    void draw(const FieldShape& shape, const QTransform& toLabel, bool reverse, bool white);
    QImage take();

private:
    void drawReversed(const FieldShape& shape, const QTransform& toLabel);

    QImage image_;
    QPainter painter_;
};

} // namespace platform::zpl::detail
