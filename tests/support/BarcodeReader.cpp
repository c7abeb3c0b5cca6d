/*
 * Packs a picture into bare grey rows, hands them to ZBar and lists each symbol the scan reports
 * as name, colon, data. A null picture, a failed scan and a scan without symbols all give an empty
 * list. The scanner and image handles are freed by their unique_ptr deleters.
 */
#include "BarcodeReader.h"

#include <zbar.h>

#include <memory>

// Compiled as C++, the reader's C interface lives in namespace zbar.
using namespace zbar;

namespace testsupport {

QStringList decodeBarcodes(const QImage& image)
{
    if (image.isNull())
        return {};
    // The reader takes 8-bit grey rows without padding.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pixels;
    pixels.reserve(qsizetype(grey.width()) * grey.height());
    // Qt pads scan lines to a multiple of four bytes, so only width bytes are copied: a 5-pixel
    // row takes 8 bytes in the image and 5 here.
    for (int y = 0; y < grey.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());

    std::unique_ptr<zbar_image_scanner_t, void (*)(zbar_image_scanner_t*)> scanner(zbar_image_scanner_create(),
                                                                                  zbar_image_scanner_destroy);
    zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    std::unique_ptr<zbar_image_t, void (*)(zbar_image_t*)> zimage(zbar_image_create(), zbar_image_destroy);
    zbar_image_set_format(zimage.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage.get(), unsigned(grey.width()), unsigned(grey.height()));
    // Without a cleanup handler ZBar does not free the buffer; pixels must outlive the scan.
    zbar_image_set_data(zimage.get(), pixels.constData(), unsigned(pixels.size()), nullptr);

    QStringList found;
    if (zbar_scan_image(scanner.get(), zimage.get()) <= 0)
        return found;
    for (const zbar_symbol_t* s = zbar_image_first_symbol(zimage.get()); s; s = zbar_symbol_next(s)) {
        const QByteArray data(zbar_symbol_get_data(s), int(zbar_symbol_get_data_length(s)));
        found.append(QString::fromLatin1(zbar_get_symbol_name(zbar_symbol_get_type(s))) + QLatin1Char(':') +
                     QString::fromUtf8(data));
    }
    return found;
}

} // namespace testsupport
