#pragma once
// The label as the format describes it: fields with everything that shapes them, in dots,
// after the commands have been read and clamped. Drawing starts from here.

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

namespace platform::zpl::detail {

// Field orientation: N, R (90° clockwise), I (180°), B (270°).
enum class Orientation { Normal, Rotated, Inverted, Bottom };

// A printer font: its letter ('0' is the scalable one) and the size asked for, 0 where
// the format leaves it to the font.
struct FontSetup
{
    char name = 'A';
    int height = 0;
    int width = 0;
};

// ^FB: text wrapped into a block.
struct FieldBlock
{
    bool active = false;
    int width = 0;
    int maxLines = 1;
    int lineSpacing = 0;
    char justification = 'L'; // L, C, R, J
    int hangingIndent = 0;
};

struct BarcodeSetup
{
    enum Type { Code128, Ean13, Interleaved2of5, Qr };
    Type type = Code128;
    int moduleWidth = 2;        // ^BY
    double ratio = 3.0;         // wide to narrow, ^BY
    int height = 10;            // bars, in dots
    bool interpretation = true; // the human-readable line
    bool interpretationAbove = false;
    bool checkDigit = false;    // ^B2's mod-10 digit
    char mode = 'N';            // ^BC mode
    int magnification = 2;      // ^BQ module size in dots
    char errorCorrection = 'Q'; // ^BQ default level
};

struct BoxSetup
{
    int width = 1;
    int height = 1;
    int thickness = 1;
    bool white = false;
    int rounding = 0; // 0..8
};

struct Field
{
    enum Kind { Text, Barcode, Box };
    Kind kind = Text;
    QPoint origin;       // label home included
    bool typeset = false; // ^FT: baseline (text) or bottom-left (barcodes) at the origin
    Orientation orientation = Orientation::Normal;
    bool reverse = false; // ^FR
    FontSetup font;
    FieldBlock block;
    BarcodeSetup barcode;
    BoxSetup box;
    QByteArray data; // after ^FH, in the field's encoding
    bool utf8 = false; // ^CI28
};

struct LabelFormat
{
    QList<Field> fields;
    int printWidth = 0;  // ^PW, 0 when not given
    int labelLength = 0; // ^LL
    int copies = 1;
    QStringList unknownCommands;
};

// Reads the first format of the data.
LabelFormat readFormat(const QByteArray& zpl, int dpi);

} // namespace platform::zpl::detail
