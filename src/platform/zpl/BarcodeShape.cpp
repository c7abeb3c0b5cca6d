#include "GraphicShapes.h"
#include "PrinterFont.h"

#include <QPainter>

namespace platform::zpl::detail {

FieldShape barcodeShape(const Field& field, const BarcodeSymbol& symbol)
{
    const BarcodeSetup& setup = field.barcode;
    const bool withLine = setup.interpretation && setup.type != BarcodeSetup::Qr && !symbol.readable.isEmpty();
    // The interpretation line grows with the module width: font A magnified by it.
    const PrinterFont font = printerFont(FontSetup{'A', 9 * setup.moduleWidth, 0});
    const qreal gap = withLine ? setup.moduleWidth : 0;
    const qreal lineHeight = withLine ? font.cellHeight : 0;
    const qreal lineWidth = withLine ? font.width(symbol.readable) : 0;
    const qreal barsTop = setup.interpretationAbove ? lineHeight + gap : 0;
    const qreal lineTop = setup.interpretationAbove ? 0 : symbol.size.height() + gap;
    const qreal lineLeft = (symbol.size.width() - lineWidth) / 2;

    FieldShape shape;
    shape.bounds = QRectF(QPointF(0, barsTop), QSizeF(symbol.size));
    if (withLine)
        shape.bounds |= QRectF(lineLeft, lineTop, lineWidth, lineHeight);
    shape.anchor = QPointF(0, barsTop + symbol.size.height());
    shape.paint = [symbol, font, withLine, barsTop, lineTop, lineLeft](QPainter& p, const QColor& ink) {
        for (const QRect& bar : symbol.bars)
            p.fillRect(bar.translated(0, int(barsTop)), ink);
        if (!withLine)
            return;
        p.setFont(font.font);
        p.setPen(ink);
        p.save();
        p.translate(lineLeft, lineTop + font.ascent);
        p.scale(font.scaleX, 1);
        p.drawText(QPointF(0, 0), symbol.readable);
        p.restore();
    };
    return shape;
}

} // namespace platform::zpl::detail
