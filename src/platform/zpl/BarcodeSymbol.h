#pragma once
// Bar codes encoded by zint and laid out in dots: the bars of a linear code at the module
// width and ratio of ^BY, the modules of a QR code at its magnification. What the data
// means to each command (Code 128 invocation codes, the EAN check digit, the QR data's
// error correction and mode prefix) is read here.

#include "LabelFormat.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

namespace platform::zpl::detail {

struct BarcodeSymbol
{
    bool ok = false;
    QString symbology; // "CODE128", "EAN13", "I25", "QRCODE"
    QByteArray data;   // what is encoded
    QString readable;  // the interpretation line
    QList<QRect> bars; // ink, with the symbol's top-left at (0, 0)
    QSize size;
};

BarcodeSymbol encodeBarcode(const Field& field);

// The data of a ^BQ field without its prefix ("QA,", "MM,A", "HM,B0005"), and the error
// correction level the prefix asks for (0 when it gives none).
QByteArray qrPayload(const QByteArray& data, char* errorCorrection);

// ^BC data in its own mode: invocation codes (">;", ">:", ">5" …) dropped, ">>" a '>'.
QByteArray code128Text(const QByteArray& data);

} // namespace platform::zpl::detail
