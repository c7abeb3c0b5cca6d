#pragma once
// The printer's fonts drawn with the fonts of this machine. Font 0, the scalable one, is
// a bold narrow sans (Nimbus Sans Narrow, from the URW fonts) sized to the printer font's
// capitals and advances; the bitmap fonts (A–H, P–V) are a monospace font at their cell
// sizes, magnified by whole steps as the printer does, accents and descenders inside the
// cell. Any other letter (a downloaded font) is drawn as font 0.

#include "LabelFormat.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>

namespace platform::zpl::detail {

struct PrinterFont
{
    QFont font;           // pixel size set, no antialiasing
    qreal scaleX = 1;     // horizontal stretch applied when drawing
    qreal scaleY = 1;     // vertical stretch: font 0's capitals to the exact dot
    qreal cellHeight = 0; // dots
    qreal ascent = 0;     // baseline, from the top of the cell
    QFontMetricsF metrics{QFont()};

    qreal width(const QString& text) const;
};

PrinterFont printerFont(const FontSetup& setup);

} // namespace platform::zpl::detail
