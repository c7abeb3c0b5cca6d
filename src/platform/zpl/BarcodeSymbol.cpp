#include "BarcodeSymbol.h"

#include "FieldData.h"

#include <zint.h>

#include <memory>

namespace platform::zpl::detail {

namespace {

struct ZintDeleter
{
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using ZintSymbol = std::unique_ptr<zint_symbol, ZintDeleter>;

bool moduleSet(const zint_symbol& s, int row, int column)
{
    return (s.encoded_data[row][column >> 3] >> (column & 7)) & 1;
}

ZintSymbol encode(int symbology, const QByteArray& data, int option1 = -1, int inputMode = DATA_MODE)
{
    ZintSymbol s(ZBarcode_Create());
    if (!s || data.isEmpty())
        return {};
    s->symbology = symbology;
    s->input_mode = inputMode; // by default the field's bytes as they are
    if (option1 >= 0)
        s->option_1 = option1;
    const int result = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                                       int(data.size()));
    if (result >= ZINT_ERROR || s->width <= 0 || s->rows <= 0)
        return {};
    return s;
}

// A linear code's bars: each run of set modules becomes one bar. Interleaved 2 of 5
// comes from zint as narrow = 1 and wide = 3 modules; its wide elements take the ratio.
void linearBars(const zint_symbol& s, const BarcodeSetup& setup, bool wideByRatio, BarcodeSymbol& out)
{
    const int narrow = setup.moduleWidth;
    const int wide = qRound(setup.ratio * narrow);
    int x = 0;
    for (int column = 0; column < s.width;) {
        const bool set = moduleSet(s, 0, column);
        int run = 1;
        while (column + run < s.width && moduleSet(s, 0, column + run) == set)
            ++run;
        const int dots = wideByRatio && run == 3 ? wide : run * narrow;
        if (set)
            out.bars.append(QRect(x, 0, dots, setup.height));
        x += dots;
        column += run;
    }
    out.size = QSize(x, setup.height);
}

void matrixModules(const zint_symbol& s, int size, BarcodeSymbol& out)
{
    for (int row = 0; row < s.rows; ++row) {
        for (int column = 0; column < s.width;) {
            int run = 0;
            while (column + run < s.width && moduleSet(s, row, column + run))
                ++run;
            if (run > 0)
                out.bars.append(QRect(column * size, row * size, run * size, size));
            column += run + (run == 0 ? 1 : 0);
        }
    }
    out.size = QSize(s.width * size, s.rows * size);
}

QByteArray digitsOf(const QByteArray& data)
{
    QByteArray digits;
    for (const char c : data) {
        if (c >= '0' && c <= '9')
            digits.append(c);
    }
    return digits;
}

// Mod 10 with weights 3 and 1 from the right, as ^B2 adds it.
char mod10CheckDigit(const QByteArray& digits)
{
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i)
        sum += (digits[digits.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return char('0' + (10 - sum % 10) % 10);
}

int zintErrorCorrection(char level)
{
    switch (level) {
    case 'L': return 1;
    case 'M': return 2;
    case 'H': return 4;
    default: return 3;
    }
}

// GS1-128 (^BC mode D): application identifiers in parentheses, spaces only for the eye.
// The printer adds the check digit of an SSCC (00) or GTIN (01, 02) given without one.
struct Gs1Data
{
    QByteArray encoded; // the identifiers in parentheses, as zint reads them
    QString readable;
};

Gs1Data gs1Data(const QByteArray& data)
{
    QByteArray text = code128Text(data);
    text.replace(' ', QByteArray());
    if (!text.startsWith('('))
        text = "(" + text.left(2) + ")" + text.mid(2); // one identifier, as the data gives it
    QByteArray out;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype close = text.indexOf(')', at);
        const qsizetype next = close < 0 ? -1 : text.indexOf('(', close);
        if (text[at] != '(' || close < 0)
            return {};
        const QByteArray ai = text.mid(at + 1, close - at - 1);
        QByteArray value = text.mid(close + 1, (next < 0 ? text.size() : next) - close - 1);
        const qsizetype length = ai == "00" ? 18 : ai == "01" || ai == "02" ? 14 : 0;
        if (length && value.size() == length - 1 && digitsOf(value) == value)
            value.append(mod10CheckDigit(value));
        out += "(" + ai + ")" + value;
        at = next < 0 ? text.size() : next;
    }
    return {out, QString::fromLatin1(out)};
}

} // namespace

QByteArray code128Text(const QByteArray& data)
{
    QByteArray out;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] == '>' && i + 1 < data.size()) {
            const char code = data[i + 1];
            if (code == '>') {
                out.append('>');
                ++i;
                continue;
            }
            if (QByteArray("0123456789:;").contains(code)) {
                ++i; // start, shift, FNC and subset codes carry no data
                continue;
            }
        }
        out.append(data[i]);
    }
    return out;
}

QByteArray qrPayload(const QByteArray& data, char* errorCorrection)
{
    *errorCorrection = 0;
    QByteArray rest = data;
    // Structured append ("D03048F,LA,…") names the symbol's place in a series first.
    if (rest.startsWith('D') && rest.indexOf(',') > 0 && rest.indexOf(',') <= 8)
        rest = rest.mid(rest.indexOf(',') + 1);
    if (rest.size() < 3 || !QByteArray("HQML").contains(rest[0]) || rest[2] != ',' ||
        (rest[1] != 'A' && rest[1] != 'M'))
        return data;
    *errorCorrection = rest[0];
    const bool manual = rest[1] == 'M';
    rest = rest.mid(3);
    if (!manual || rest.isEmpty())
        return rest;
    // Manual input names the character mode: N, A, K, or B with a four-digit byte count.
    if (rest[0] == 'B')
        return rest.mid(5);
    return QByteArray("NAK").contains(rest[0]) ? rest.mid(1) : rest;
}

BarcodeSymbol encodeBarcode(const Field& field)
{
    const BarcodeSetup& setup = field.barcode;
    BarcodeSymbol out;
    ZintSymbol s;
    switch (setup.type) {
    case BarcodeSetup::Code128: {
        out.symbology = QStringLiteral("CODE128");
        if (setup.mode == 'D') {
            const Gs1Data gs1 = gs1Data(field.data);
            s = encode(BARCODE_GS1_128, gs1.encoded, -1, GS1_MODE | GS1PARENS_MODE | GS1NOCHECK_MODE);
            out.data = gs1.encoded;
            out.readable = gs1.readable;
            break;
        }
        out.data = code128Text(field.data);
        // Without a start code the printer stays in subset B, which makes digits wider
        // than zint's own choice would.
        const bool subsetB = setup.mode == 'N' && !field.data.startsWith(">;") && !field.data.startsWith(">9");
        if (subsetB)
            s = encode(BARCODE_CODE128B, out.data);
        if (!s)
            s = encode(BARCODE_CODE128, out.data);
        out.readable = decodeText(out.data, field.utf8);
        break;
    }
    case BarcodeSetup::Ean13: {
        out.symbology = QStringLiteral("EAN13");
        QByteArray digits = digitsOf(field.data).left(12);
        digits = QByteArray(12 - digits.size(), '0') + digits;
        s = encode(BARCODE_EANX, digits);
        out.data = s ? QByteArray(reinterpret_cast<const char*>(s->text)) : digits;
        out.readable = QString::fromLatin1(out.data);
        break;
    }
    case BarcodeSetup::Interleaved2of5: {
        out.symbology = QStringLiteral("I25");
        QByteArray digits = digitsOf(field.data);
        if (setup.checkDigit && !digits.isEmpty())
            digits.append(mod10CheckDigit(digits));
        if (digits.size() % 2)
            digits.prepend('0');
        out.data = digits;
        out.readable = QString::fromLatin1(digits);
        s = encode(BARCODE_C25INTER, digits);
        break;
    }
    case BarcodeSetup::Qr: {
        out.symbology = QStringLiteral("QRCODE");
        char level = 0;
        out.data = qrPayload(field.data, &level);
        s = encode(BARCODE_QRCODE, out.data, zintErrorCorrection(level ? level : setup.errorCorrection));
        break;
    }
    }
    if (!s)
        return out;
    if (setup.type == BarcodeSetup::Qr)
        matrixModules(*s, setup.magnification, out);
    else
        linearBars(*s, setup, setup.type == BarcodeSetup::Interleaved2of5, out);
    out.ok = true;
    return out;
}

} // namespace platform::zpl::detail
