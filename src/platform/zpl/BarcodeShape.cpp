#include "GraphicShapes.h"
#include "PrinterFont.h"

#include <QPainter>

namespace platform::zpl::detail {

namespace {

// ^FO puts a QR code this many dots below the field origin, at every resolution.
constexpr int kQrTopMargin = 10;

// EAN-13 in modules: start guard 3, six digits of 7, centre guard 5, six digits, end guard 3.
constexpr int kEanGuards[][2] = {{0, 3}, {45, 50}, {92, 95}};
constexpr int kEanLeftDigits[] = {3, 45};
constexpr int kEanRightDigits[] = {50, 92};

// A piece of the interpretation line: its text and where its left edge is, in dots.
struct LinePiece
{
    QString text;
    qreal left = 0;
};

bool isEanGuard(const QRect& bar, int module)
{
    for (const auto& guard : kEanGuards) {
        if (bar.left() >= guard[0] * module && bar.right() < guard[1] * module)
            return true;
    }
    return false;
}

// The EAN way: the first digit left of the bars, six under each half between the guards.
QList<LinePiece> eanPieces(const QString& digits, const PrinterFont& font, int module)
{
    if (digits.size() != 13)
        return {};
    const auto centred = [&](const QString& text, const int (&span)[2]) {
        return LinePiece{text, (span[0] + span[1]) * module / 2.0 - font.width(text) / 2};
    };
    return {LinePiece{digits.left(1), -font.width(digits.left(1)) - module},
            centred(digits.mid(1, 6), kEanLeftDigits), centred(digits.mid(7, 6), kEanRightDigits)};
}

} // namespace

FieldShape barcodeShape(const Field& field, const BarcodeSymbol& symbol)
{
    const BarcodeSetup& setup = field.barcode;
    const bool withLine = setup.interpretation && setup.type != BarcodeSetup::Qr && !symbol.readable.isEmpty();
    // The interpretation line grows with the module width: font A magnified by it.
    const PrinterFont font = printerFont(FontSetup{'A', 9 * setup.moduleWidth, 0});
    const int module = setup.moduleWidth;
    const qreal gap = withLine ? module : 0;
    const qreal lineHeight = withLine ? font.cellHeight : 0;
    const qreal barsTop = setup.interpretationAbove ? lineHeight + gap
                          : setup.type == BarcodeSetup::Qr && !field.typeset ? kQrTopMargin
                                                                              : 0;
    const qreal lineTop = setup.interpretationAbove ? 0 : barsTop + symbol.size.height() + gap;

    QList<LinePiece> pieces;
    const bool eanWay = withLine && setup.type == BarcodeSetup::Ean13 && !setup.interpretationAbove;
    if (eanWay)
        pieces = eanPieces(symbol.readable, font, module);
    if (withLine && pieces.isEmpty())
        pieces = {LinePiece{symbol.readable, (symbol.size.width() - font.width(symbol.readable)) / 2}};
    // An EAN's guard bars reach down between its digit groups.
    const int guardExtension = eanWay && !pieces.isEmpty() ? 5 * module : 0;

    const QRectF bars(QPointF(0, barsTop), QSizeF(symbol.size));
    FieldShape shape;
    shape.bounds = bars;
    shape.frame = setup.type == BarcodeSetup::Qr ? QRectF(0, 0, bars.width(), bars.bottom()) : bars;
    for (const LinePiece& piece : pieces)
        shape.bounds |= QRectF(piece.left, lineTop, font.width(piece.text), lineHeight);
    if (guardExtension)
        shape.bounds |= QRectF(0, bars.bottom(), bars.width(), guardExtension);
    shape.anchor = bars.bottomLeft();
    shape.paint = [symbol, font, pieces, barsTop, lineTop, guardExtension, module](QPainter& p, const QColor& ink) {
        for (const QRect& bar : symbol.bars) {
            QRect placed = bar.translated(0, int(barsTop));
            if (guardExtension && isEanGuard(bar, module))
                placed.setHeight(placed.height() + guardExtension);
            p.fillRect(placed, ink);
        }
        if (pieces.isEmpty())
            return;
        p.setFont(font.font);
        p.setPen(ink);
        for (const LinePiece& piece : pieces) {
            p.save();
            p.translate(piece.left, lineTop + font.ascent);
            p.scale(font.scaleX, 1);
            p.drawText(QPointF(0, 0), piece.text);
            p.restore();
        }
    };
    return shape;
}

} // namespace platform::zpl::detail
