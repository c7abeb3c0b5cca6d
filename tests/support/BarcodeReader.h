#pragma once
// Reads the bar codes in a picture, as a scanner at the label would: every symbol found,
// as "SYMBOLOGY:data" with the reader's own names ("CODE-128", "EAN-13", "I2/5",
// "QR-Code"), in the order found. Tests use it to check that what a label preview draws
// really scans back to its data.

#include <QImage>
#include <QStringList>

namespace testsupport {

QStringList decodeBarcodes(const QImage& image);

} // namespace testsupport
