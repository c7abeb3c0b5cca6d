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

// The printer's scalable font is a bold condensed sans. Its capitals are about 0.74 of the
// field's height and stand with their tops on the ^FO line; a letter advances 0.86 of the
// field's width times its advance in a Helvetica-metric bold face (Liberation Sans Bold).
// Glyphs are drawn with a narrow face of that family, stretched to those advances.
constexpr qreal kCapHeight = 0.74;
constexpr qreal kAdvance = 0.86;

const BitmapCell* bitmapCell(char name)
{
    for (const BitmapCell& c : kBitmapCells) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

enum class Face { Mono, Narrow, Reference };

QFont baseFont(Face face)
{
    QFont f;
    switch (face) {
    case Face::Mono:
        f.setFamilies({QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
        break;
    case Face::Narrow:
        f.setFamilies({QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("Liberation Sans Narrow"),
                       QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans")});
        break;
    case Face::Reference:
        f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        break;
    }
    f.setStyleHint(face == Face::Mono ? QFont::Monospace : QFont::SansSerif);
    f.setBold(face != Face::Mono);
    f.setStyleStrategy(QFont::NoAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// How the narrow face's advances compare with the reference face's, and its capitals'
// height per pixel of size: measured once, on the faces this machine has.
struct NarrowFace
{
    qreal widthRatio = 1;
    qreal capPerPixel = 0.7;
};

const NarrowFace& narrowFace()
{
    static const NarrowFace face = [] {
        QFont narrow = baseFont(Face::Narrow);
        QFont reference = baseFont(Face::Reference);
        narrow.setPixelSize(1000);
        reference.setPixelSize(1000);
        const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789");
        const QFontMetricsF n(narrow);
        const QFontMetricsF r(reference);
        NarrowFace f;
        if (r.horizontalAdvance(sample) > 0)
            f.widthRatio = n.horizontalAdvance(sample) / r.horizontalAdvance(sample);
        // The outline of a flat capital, not the font's declared cap height: the ink is what
        // must land on the printer's dots.
        const qreal capital = n.tightBoundingRect(QStringLiteral("H")).height();
        if (capital > 0)
            f.capPerPixel = capital / 1000;
        return f;
    }();
    return face;
}

// A font whose ascent plus descent fills a cell of the given height.
PrinterFont fitToCell(qreal cellHeight)
{
    PrinterFont pf;
    pf.font = baseFont(Face::Mono);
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

// Font 0 at a field height and width: capitals kCapHeight of the height, their tops at the
// cell's top (the baseline at the capitals' height); advances as the printer's.
PrinterFont scalable(qreal height, qreal width)
{
    const NarrowFace& face = narrowFace();
    PrinterFont pf;
    pf.font = baseFont(Face::Narrow);
    const qreal capHeight = kCapHeight * height;
    const int pixels = std::max(1, qRound(capHeight / face.capPerPixel));
    pf.font.setPixelSize(pixels);
    pf.metrics = QFontMetricsF(pf.font);
    pf.cellHeight = height;
    pf.ascent = capHeight;
    pf.scaleX = kAdvance * width / (pixels * face.widthRatio);
    pf.scaleY = capHeight / (pixels * face.capPerPixel);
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
        PrinterFont pf = fitToCell(cell->height * high);
        const qreal advance = cell->width * wide * 1.2; // the cell plus the gap between letters
        pf.scaleX = advance / pf.metrics.horizontalAdvance(QLatin1Char('M'));
        return pf;
    }
    const int height = setup.height > 0 ? setup.height : setup.width > 0 ? setup.width : kScalableDefaultHeight;
    return scalable(height, setup.width > 0 ? setup.width : height);
}

} // namespace platform::zpl::detail
