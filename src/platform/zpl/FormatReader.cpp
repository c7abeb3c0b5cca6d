// Reads the commands of the first format into fields. The printer's state (label home,
// default font, bar code defaults, encoding) carries from field to field; what belongs
// to one field (origin, font, block, reverse, hex indicator) is gathered until ^FS.

#include "CommandReader.h"
#include "FieldData.h"
#include "LabelFormat.h"
#include "Params.h"

#include <QSet>

namespace platform::zpl::detail {

namespace {

constexpr int kMaxCoordinate = 32000;
constexpr int kMaxDimension = 8000; // nothing larger than the biggest picture
constexpr qsizetype kMaxFieldData = 3072; // the printer's limit for one field

Orientation orientationOf(char c, Orientation fallback)
{
    switch (c) {
    case 'N': return Orientation::Normal;
    case 'R': return Orientation::Rotated;
    case 'I': return Orientation::Inverted;
    case 'B': return Orientation::Bottom;
    default: return fallback;
    }
}

// 203 dpi gives 2, 300 dpi gives 3 and 600 dpi gives 6.
int defaultQrMagnification(int dpi) { return dpi >= 600 ? 6 : dpi >= 300 ? 3 : 2; }

// Fed one command at a time through apply() until that returns false, then finish() is called
// before format is taken. Settings that outlast a field live in their own members, and
// closeField() copies or resets what belongs to one field.
class FormatReader
{
public:
    explicit FormatReader(int dpi) : dpi_(dpi) {}

    // False once the format has ended (^XZ).
    bool apply(const Command& c, char delimiter);
    // Keeps a field that was still open when the format or the data ended without ^FS.
    void finish() { closeField(); }
    LabelFormat format;

private:
    void closeField();
    void startField(const QPoint& origin, bool typeset);
    void unknown(const Command& c);
    void barcode(BarcodeSetup::Type type, const Params& p, bool hasCheckDigit);

    int dpi_;
    bool started_ = false;
    // Prefix and name of the unknown commands already reported, so that each is listed once.
    QSet<QByteArray> listed_;

    // The printer's state.
    QPoint home_;
    FontSetup defaultFont_;
    Orientation defaultOrientation_ = Orientation::Normal;
    int moduleWidth_ = 2;
    double ratio_ = 3.0;
    int barHeight_ = 10;
    bool utf8_ = false;

    // The field being gathered.
    Field field_;
    // These flags record which commands the open field has seen; closeField() picks the field's
    // kind and its defaults from them.
    bool hasData_ = false;
    bool hasGraphic_ = false;
    bool hasBarcode_ = false;
    bool hasFont_ = false;
    // 0 means that the open field has had no ^FH, and its data is taken literally.
    char hexIndicator_ = 0;
};

// Only data or a graphic closes the previous field. A font or bar code command given before the
// origin therefore stays with the field that starts here.
void FormatReader::startField(const QPoint& origin, bool typeset)
{
    if (hasData_ || hasGraphic_)
        closeField(); // a field left without ^FS still prints
    field_.origin = origin;
    field_.typeset = typeset;
}

void FormatReader::closeField()
{
    // A graphic wins over data: a field with both ^GB and ^FD is appended as a box. A field with
    // neither is dropped.
    if (hasGraphic_) {
        field_.kind = Field::Box;
        format.fields.append(field_);
    } else if (hasData_) {
        field_.kind = hasBarcode_ ? Field::Barcode : Field::Text;
        // The default font is read when the field closes, so a ^CF between the origin and ^FS
        // still counts for this field.
        if (!hasFont_)
            field_.font = defaultFont_;
        // A bar code field without ^A takes the default font for its text but keeps the
        // orientation its own command has set.
        if (!hasFont_ && !hasBarcode_)
            field_.orientation = defaultOrientation_;
        field_.utf8 = utf8_;
        format.fields.append(field_);
    }
    // The reset also runs when nothing was appended, so leftovers such as ^FR or ^FB cannot leak
    // into the next field.
    field_ = Field();
    field_.orientation = defaultOrientation_;
    hasData_ = hasGraphic_ = hasBarcode_ = hasFont_ = false;
    hexIndicator_ = 0;
}

void FormatReader::unknown(const Command& c)
{
    const QByteArray key = c.prefix + c.name;
    if (!listed_.contains(key)) {
        listed_.insert(key);
        format.unknownCommands.append(QString::fromLatin1(key));
    }
}

void FormatReader::barcode(BarcodeSetup::Type type, const Params& p, bool hasCheckDigit)
{
    BarcodeSetup& b = field_.barcode;
    b.type = type;
    // The ^BY values are copied now, so a later ^BY affects only bar code commands that follow it.
    b.moduleWidth = moduleWidth_;
    b.ratio = ratio_;
    field_.orientation = orientationOf(p.letter(0, 0), defaultOrientation_);
    if (type == BarcodeSetup::Qr) {
        // ^BQa,b,c,d,e: orientation (always N), model, magnification, error correction, mask.
        field_.orientation = Orientation::Normal;
        b.magnification = p.integer(2, defaultQrMagnification(dpi_), 1, 10);
        const char level = p.letter(3, 'Q');
        b.errorCorrection = QByteArray("HQML").contains(level) ? level : 'Q';
        b.interpretation = false;
    } else {
        b.height = p.integer(1, barHeight_, 1, kMaxDimension);
        b.interpretation = p.yesNo(2, true);
        b.interpretationAbove = p.yesNo(3, false);
        // The fifth parameter is read as a check digit switch only for ^B2, and the sixth as a
        // mode only for Code 128.
        if (hasCheckDigit)
            b.checkDigit = p.yesNo(4, false);
        if (type == BarcodeSetup::Code128)
            b.mode = p.letter(5, 'N');
    }
    hasBarcode_ = true;
}

// Returns false only for an ^XZ inside a started format. The order of the early tests matters:
// control commands are handled before the check for ^XA, so unknown ones are listed even outside a
// format.
bool FormatReader::apply(const Command& c, char delimiter)
{
    const Params p(c.params, delimiter);
    const QByteArray& n = c.name;
    if (n.size() < 2 && n != "A")
        return true; // a prefix with no name after it: nothing to do
    if (c.prefix == '~') {
        // CommandReader has already applied these three while splitting the data, so they are not
        // unknown here.
        if (n != "CC" && n != "CT" && n != "CD")
            unknown(c);
        return true;
    }
    if (!started_) {
        started_ = n == "XA"; // what comes before the first format does not belong to it
        return true;
    }
    if (n == "XZ")
        return false;
    if (n == "XA" || n == "FX" || n == "CC" || n == "CT" || n == "CD")
        return true;

    if (n == "LH") {
        home_ = {p.integer(0, 0, 0, kMaxCoordinate), p.integer(1, 0, 0, kMaxCoordinate)};
    } else if (n == "FO" || n == "FT") {
        const QPoint at(p.integer(0, 0, 0, kMaxCoordinate), p.integer(1, 0, 0, kMaxCoordinate));
        // The home position is added at once; an ^LH later in the field does not move it.
        startField(home_ + at, n == "FT");
    } else if (n == "A") {
        // ^Afo,h,w: the font letter, then the orientation before the first delimiter.
        const QByteArray font = c.params.left(1).toUpper();
        // "0N,30,20" splits into font 0 and "N,30,20", which puts the orientation at index 0, the
        // height at 1 and the width at 2.
        const Params rest(c.params.mid(1), delimiter);
        field_.font.name = font.isEmpty() || font == "@" ? '0' : font.at(0);
        field_.orientation = orientationOf(rest.letter(0, 0), defaultOrientation_);
        field_.font.height = rest.integer(1, 0, 0, kMaxDimension);
        field_.font.width = rest.integer(2, 0, 0, kMaxDimension);
        hasFont_ = true;
    } else if (n == "CF") {
        const QByteArray font = p.text(0).left(1).toUpper();
        if (!font.isEmpty())
            defaultFont_.name = font.at(0);
        // The current value is passed as the fallback, so a parameter left out keeps the earlier
        // default.
        defaultFont_.height = p.integer(1, defaultFont_.height, 0, kMaxDimension);
        defaultFont_.width = p.integer(2, defaultFont_.width, 0, kMaxDimension);
    } else if (n == "FW") {
        defaultOrientation_ = orientationOf(p.letter(0, 0), defaultOrientation_);
        // An open field follows the new default unless ^A or a bar code command has already set
        // its orientation.
        if (!hasFont_ && !hasBarcode_)
            field_.orientation = defaultOrientation_;
    } else if (n == "FD" || n == "FV") {
        const QByteArray data = c.params.left(kMaxFieldData);
        // Escapes are decoded as the data arrives, so ^FH has to come before ^FD. The limit counts
        // the bytes before decoding, and a second ^FD replaces the first.
        field_.data = hexIndicator_ ? decodeHexEscapes(data, hexIndicator_) : data;
        hasData_ = true;
    } else if (n == "FH") {
        hexIndicator_ = c.params.isEmpty() ? '_' : c.params.at(0);
    } else if (n == "FS") {
        closeField();
    } else if (n == "FR") {
        field_.reverse = true;
    } else if (n == "FB") {
        FieldBlock& b = field_.block;
        b.active = true;
        b.width = p.integer(0, 0, 0, kMaxCoordinate);
        b.maxLines = p.integer(1, 1, 1, 9999);
        b.lineSpacing = p.integer(2, 0, -9999, 9999);
        const char j = p.letter(3, 'L');
        b.justification = QByteArray("LCRJ").contains(j) ? j : 'L';
        b.hangingIndent = p.integer(4, 0, 0, 9999);
    } else if (n == "GB") {
        BoxSetup& b = field_.box;
        // Thickness is read first because it is the fallback and the lower bound for both sides:
        // ^GB100,1,4 becomes a bar 100 wide and max(1, 4) = 4 high.
        b.thickness = p.integer(2, 1, 1, kMaxDimension);
        b.width = std::max(p.integer(0, b.thickness, 1, kMaxDimension), b.thickness);
        b.height = std::max(p.integer(1, b.thickness, 1, kMaxDimension), b.thickness);
        b.white = p.letter(3, 'B') == 'W';
        b.rounding = p.integer(4, 0, 0, 8);
        hasGraphic_ = true;
    } else if (n == "BY") {
        moduleWidth_ = p.integer(0, moduleWidth_, 1, 10);
        // A ratio of 3.5 becomes 3.0, and one of 1.5 becomes 2.0.
        ratio_ = std::clamp(p.number(1, ratio_), 2.0, 3.0);
        barHeight_ = p.integer(2, barHeight_, 1, kMaxDimension);
    } else if (n == "BC") {
        barcode(BarcodeSetup::Code128, p, false);
    } else if (n == "BE") {
        barcode(BarcodeSetup::Ean13, p, false);
    } else if (n == "B2") {
        barcode(BarcodeSetup::Interleaved2of5, p, true);
    } else if (n == "BQ") {
        barcode(BarcodeSetup::Qr, p, false);
    } else if (n == "CI") {
        // Any value other than 28 switches back to Latin-1.
        utf8_ = p.integer(0, 0, 0, 255) == 28;
    } else if (n == "PW") {
        format.printWidth = p.integer(0, 0, 0, kMaxCoordinate);
    } else if (n == "LL") {
        format.labelLength = p.integer(0, 0, 0, kMaxCoordinate);
    } else if (n == "PQ") {
        format.copies = p.integer(0, 1, 1, 99999999);
    } else {
        unknown(c);
    }
    return true;
}

} // namespace

LabelFormat readFormat(const QByteArray& zpl, int dpi)
{
    FormatReader reader(dpi);
    CommandReader commands(zpl);
    Command c;
    // next() runs before delimiter() is asked, so a ^CD already counts for the command after it.
    while (commands.next(c) && reader.apply(c, commands.delimiter())) {
    }
    reader.finish();
    return std::move(reader.format);
}

} // namespace platform::zpl::detail
