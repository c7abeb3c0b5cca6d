/*
 * Renders a label in two passes. The first turns each field into a shape, places it on the label
 * and records it as an element, while collecting how far the ink reaches. Only then can the
 * picture's size be settled, so drawing waits for a second pass over the kept shapes, in the
 * format's order, which matters because a reversed field inverts what is already under it.
 */
#include "ZplRenderer.h"

#include "FieldData.h"
#include "GraphicShapes.h"
#include "LabelCanvas.h"
#include "LabelFormat.h"
#include "TextShape.h"

#include <algorithm>

namespace platform::zpl {

using namespace detail;

namespace {

struct PlacedField
{
    FieldShape shape;
    QTransform toLabel;
    // Points into the format's field list, which must outlive this and stay unchanged.
    const Field* field = nullptr;
};

// Where the format gives no size: the options' default, else as far as ink reaches.
int pictureSide(int fromFormat, int fromOptions, int reached, int limit)
{
    const int side = fromFormat > 0 ? fromFormat : fromOptions > 0 ? fromOptions : reached;
    // At least 1, so a label with no fields and no given size still gets a picture.
    return std::clamp(side, 1, limit);
}

} // namespace

int dotsPerMm(int dpi)
{
    // 203 gives 8, 300 gives 12 and 600 gives 24.
    return dpi >= 450 ? 24 : dpi >= 250 ? 12 : 8;
}

Rendering render(const QByteArray& zpl, const Options& options)
{
    const int dpi = dotsPerMm(options.dpi) * 25; // 200, 300 or 600: the nearest resolution
    const LabelFormat format = readFormat(zpl, dpi);

    Rendering out;
    out.copies = format.copies;
    out.printWidth = format.printWidth;
    out.unknownCommands = format.unknownCommands;

    QList<PlacedField> placed;
    QRect reached;
    for (const Field& field : format.fields) {
        Element element;
        FieldShape shape;
        switch (field.kind) {
        case Field::Text: {
            element.kind = Element::Text;
            const QString text = decodeText(field.data, field.utf8);
            shape = textShape(field, text);
            // A block's line breaks ("\&") read as new lines; wrapping is not shown.
            element.text = field.block.active ? blockParagraphs(text).join(QLatin1Char('\n')) : text;
            break;
        }
        case Field::Barcode: {
            const BarcodeSymbol symbol = encodeBarcode(field);
            // Leaves the loop's turn, not just the switch: no element, no reach, no drawing.
            if (!symbol.ok)
                continue; // data the symbology cannot carry: the printer prints nothing
            element.kind = Element::Barcode;
            element.symbology = symbol.symbology;
            element.text = decodeText(symbol.data, field.utf8);
            shape = barcodeShape(field, symbol);
            break;
        }
        case Field::Box:
            element.kind = Element::Box;
            shape = boxShape(field.box);
            break;
        }
        const QTransform toLabel = placement(field, shape);
        // Rounded outwards to whole dots, and taken from the bounds, so accents above the cell
        // count too.
        element.rectDots = toLabel.mapRect(shape.bounds).toAlignedRect();
        reached |= element.rectDots;
        out.elements.append(element);
        placed.append({shape, toLabel, &field});
    }

    const QSize limit = maxPictureSize();
    // QRect's right and bottom are inclusive: ink from 10 to 59 needs 60 dots.
    const QSize size(pictureSide(format.printWidth, options.defaultSizeDots.width(), reached.right() + 1, limit.width()),
                     pictureSide(format.labelLength, options.defaultSizeDots.height(), reached.bottom() + 1,
                                 limit.height()));
    LabelCanvas canvas(size);
    for (const PlacedField& p : placed)
        canvas.draw(p.shape, p.toLabel, p.field->reverse, p.field->kind == Field::Box && p.field->box.white);
    out.image = canvas.take();
    return out;
}

} // namespace platform::zpl
