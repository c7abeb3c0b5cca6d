#pragma once
// The printer's fonts drawn with the fonts of this machine. Font 0, the scalable one, is
// a bold sans (Liberation Sans, else DejaVu Sans); the bitmap fonts (A–H, P–V) are a
// monospace font at their cell sizes, magnified by whole steps as the printer does. Any
// other letter (a downloaded font) is drawn as font 0. A font's height is the height of
// its character cell: accents and descenders stay inside it.

#include "LabelFormat.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>

namespace platform::zpl::detail {

struct PrinterFont
{
    QFont font;           // pixel size set, no antialiasing
    qreal scaleX = 1;     // horizontal stretch applied when drawing
    qreal cellHeight = 0; // dots
    qreal ascent = 0;     // baseline, from the top of the cell
    QFontMetricsF metrics{QFont()};

    qreal width(const QString& text) const;
};

PrinterFont printerFont(const FontSetup& setup);

} // namespace platform::zpl::detail
