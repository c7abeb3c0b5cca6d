#pragma once
// Colour helpers with the Windows arithmetic: hue, luminance and saturation on the
// 0..240 scale (ColorRGBToHLS / ColorHLSToRGB), and the luminance adjustment the
// grids use to tint a column from its header colour.

#include <QColor>

namespace platform {

struct Hls
{
    int hue = 0;
    int luminance = 0;
    int saturation = 0;
};

Hls colorRgbToHls(const QColor& color);
QColor colorHlsToRgb(const Hls& hls);

// The colour with the same hue and saturation and the luminance set to the whole part of
// percent × 255 / 100 (percent limited to 0..100): 85 gives 216, 90 gives 229.
QColor AjustaLuminosidade(const QColor& color, int percent);

// A colour written as the classic integer $00BBGGRR (e.g. 15593713 = red 241, green 240, blue 237).
QColor colorFromBgr(int bgr);

} // namespace platform
