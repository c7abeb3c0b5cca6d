#pragma once
// A preview of a ZPL label: the first format (^XA … ^XZ) of printer data drawn as the
// printer would print it, one dot to a pixel, with what was placed where. Used to show a
// label layout before it is sent and, in tests, to check what a template prints.
//
// Field data is read as Latin-1 unless the format selects UTF-8 with ^CI28: that is what
// the label layer writes, and the printers are set up to match. Any input is accepted:
// numbers are clamped to the printer's ranges, unknown commands are skipped and listed,
// and the picture never exceeds maxPictureSize().

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace platform::zpl {

struct Options
{
    int dpi = 203;          // 203, 300 or 600; other values count as the nearest of them
    QSize defaultSizeDots;  // the picture's size where the format gives no ^PW / ^LL
};

// Something the format drew, with the rectangle it covers on the label in dots.
struct Element
{
    enum Kind { Text, Barcode, Box };
    Kind kind = Text;
    QRect rectDots;
    QString text;       // the text drawn, or the data a barcode carries; empty for boxes
    QString symbology;  // barcodes: "CODE128", "EAN13", "I25", "QRCODE"
};

struct Rendering
{
    QImage image;                // white background, black ink, 1 dot = 1 pixel
    QList<Element> elements;     // in the order of the format
    QStringList unknownCommands; // each skipped command once, as "^MN" or "~JA"
    int copies = 1;              // ^PQ
    int printWidth = 0;          // ^PW in dots; 0 when the format gives none
};

// Renders the first label of the data. Text needs the fonts of a QGuiApplication.
Rendering render(const QByteArray& zpl, const Options& options = {});

// Dots per millimetre of a printer resolution (8, 12 or 24).
int dotsPerMm(int dpi);

// The largest picture render() makes, in dots.
constexpr QSize maxPictureSize() { return {4000, 8000}; }

} // namespace platform::zpl
