#include "PrinterFont.h"

#include <QFontMetricsF>
#include <algorithm>

namespace platform::zpl::detail {

namespace {

struct BitmapCell
{
    char name;
    int height;
    int width;
};

// Cell sizes of the printer's bitmap fonts, in dots.
constexpr BitmapCell kBitmapCells[] = {
    {'A', 9, 5},   {'B', 11, 7},  {'C', 18, 10}, {'D', 18, 10}, {'E', 28, 15}, {'F', 26, 13},
    {'G', 60, 40}, {'H', 21, 13}, {'P', 20, 18}, {'Q', 28, 24}, {'R', 35, 31}, {'S', 40, 35},
    {'T', 48, 42}, {'U', 59, 53}, {'V', 80, 71},
};

constexpr int kScalableDefaultHeight = 15;
constexpr int kMaxMagnification = 10;

const BitmapCell* bitmapCell(char name)
{
    for (const BitmapCell& c : kBitmapCells) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

QFont baseFont(bool monospace)
{
    QFont f;
    if (monospace)
        f.setFamilies({QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
    else
        f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    f.setStyleHint(monospace ? QFont::Monospace : QFont::SansSerif);
    f.setBold(!monospace);
    f.setStyleStrategy(QFont::NoAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// A font whose ascent plus descent fills a cell of the given height.
PrinterFont fitToCell(bool monospace, qreal cellHeight)
{
    PrinterFont pf;
    pf.font = baseFont(monospace);
    pf.font.setPixelSize(100);
    const QFontMetricsF reference(pf.font);
    const qreal fill = reference.ascent() + reference.descent();
    pf.font.setPixelSize(std::max(1, qRound(100 * cellHeight / fill)));
    pf.metrics = QFontMetricsF(pf.font);
    const QFontMetricsF& m = pf.metrics;
    pf.cellHeight = cellHeight;
    pf.ascent = m.ascent() + (cellHeight - m.ascent() - m.descent()) / 2;
    return pf;
}

} // namespace

qreal PrinterFont::width(const QString& text) const
{
    return metrics.horizontalAdvance(text) * scaleX;
}

PrinterFont printerFont(const FontSetup& setup)
{
    if (const BitmapCell* cell = bitmapCell(setup.name)) {
        // Whole magnifications; a size given in one direction only scales both.
        auto steps = [](int asked, int base) { return std::clamp(asked / base, 1, kMaxMagnification); };
        const int up = setup.height > 0 ? steps(setup.height, cell->height) : 0;
        const int across = setup.width > 0 ? steps(setup.width, cell->width) : 0;
        const int high = up ? up : across ? across : 1;
        const int wide = across ? across : high;
        PrinterFont pf = fitToCell(true, cell->height * high);
        const qreal advance = cell->width * wide * 1.2; // the cell plus the gap between letters
        pf.scaleX = advance / pf.metrics.horizontalAdvance(QLatin1Char('M'));
        return pf;
    }
    const int height = setup.height > 0 ? setup.height : setup.width > 0 ? setup.width : kScalableDefaultHeight;
    PrinterFont pf = fitToCell(false, height);
    if (setup.width > 0)
        pf.scaleX = qreal(setup.width) / height;
    return pf;
}

} // namespace platform::zpl::detail
