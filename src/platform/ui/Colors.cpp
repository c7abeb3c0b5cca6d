/*
 * Converts colours between RGB and hue, luminance and saturation in whole numbers, adding half the
 * divisor where a quotient is to be rounded. Changing the luminance runs a colour through both
 * conversions, so hue and saturation carry over, give or take rounding. No state is kept between
 * calls.
 */
#include "Colors.h"

#include <algorithm>

namespace platform {

namespace {
constexpr int HLSMAX = 240;
constexpr int RGBMAX = 255;
// Greys get this hue (160); the way back ignores it because their saturation is 0.
constexpr int UNDEFINED_HUE = HLSMAX * 2 / 3;

int hueToRgb(int n1, int n2, int hue)
{
    // One wrap is enough: a hue in 0..240 shifted by a third gives -80..320.
    if (hue < 0)
        hue += HLSMAX;
    if (hue > HLSMAX)
        hue -= HLSMAX;
    if (hue < HLSMAX / 6)
        return n1 + (((n2 - n1) * hue + (HLSMAX / 12)) / (HLSMAX / 6));
    if (hue < HLSMAX / 2)
        return n2;
    if (hue < (HLSMAX * 2) / 3)
        return n1 + (((n2 - n1) * (((HLSMAX * 2) / 3) - hue) + (HLSMAX / 12)) / (HLSMAX / 6));
    return n1;
}
} // namespace

Hls colorRgbToHls(const QColor& color)
{
    const int r = color.red(), g = color.green(), b = color.blue();
    const int cMax = std::max({r, g, b}), cMin = std::min({r, g, b});
    Hls hls;
    hls.luminance = ((cMax + cMin) * HLSMAX + RGBMAX) / (2 * RGBMAX);
    if (cMax == cMin) {
        hls.saturation = 0;
        hls.hue = UNDEFINED_HUE;
        return hls;
    }
    // Neither divisor can be zero, as equal channels have already returned.
    if (hls.luminance <= HLSMAX / 2)
        hls.saturation = ((cMax - cMin) * HLSMAX + (cMax + cMin) / 2) / (cMax + cMin);
    else
        hls.saturation = ((cMax - cMin) * HLSMAX + (2 * RGBMAX - cMax - cMin) / 2) / (2 * RGBMAX - cMax - cMin);
    const int rDelta = ((cMax - r) * (HLSMAX / 6) + (cMax - cMin) / 2) / (cMax - cMin);
    const int gDelta = ((cMax - g) * (HLSMAX / 6) + (cMax - cMin) / 2) / (cMax - cMin);
    const int bDelta = ((cMax - b) * (HLSMAX / 6) + (cMax - cMin) / 2) / (cMax - cMin);
    if (r == cMax)
        hls.hue = bDelta - gDelta;
    else if (g == cMax)
        hls.hue = (HLSMAX / 3) + rDelta - bDelta;
    else
        hls.hue = ((2 * HLSMAX) / 3) + gDelta - rDelta;
    // Reds leaning to blue come out negative: (255, 0, 128) gives 20 - 40 = -20, wrapped to 220.
    if (hls.hue < 0)
        hls.hue += HLSMAX;
    if (hls.hue > HLSMAX)
        hls.hue -= HLSMAX;
    return hls;
}

QColor colorHlsToRgb(const Hls& hls)
{
    const int l = hls.luminance, s = hls.saturation, h = hls.hue;
    if (s == 0) {
        // A luminance above 240 would overshoot: 255 gives 270, cut to 255.
        const int v = std::clamp((l * RGBMAX) / HLSMAX, 0, 255);
        return QColor(v, v, v);
    }
    const int magic2 = l <= HLSMAX / 2 ? (l * (HLSMAX + s) + (HLSMAX / 2)) / HLSMAX
                                       : l + s - ((l * s) + (HLSMAX / 2)) / HLSMAX;
    // The low and high channel levels lie evenly around the luminance: 120 at full saturation
    // gives 0 and 240.
    const int magic1 = 2 * l - magic2;
    const int r = (hueToRgb(magic1, magic2, h + (HLSMAX / 3)) * RGBMAX + (HLSMAX / 2)) / HLSMAX;
    const int g = (hueToRgb(magic1, magic2, h) * RGBMAX + (HLSMAX / 2)) / HLSMAX;
    const int b = (hueToRgb(magic1, magic2, h - (HLSMAX / 3)) * RGBMAX + (HLSMAX / 2)) / HLSMAX;
    return QColor(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}

QColor AjustaLuminosidade(const QColor& color, int percent)
{
    Hls hls = colorRgbToHls(color);
    hls.luminance = std::clamp(percent, 0, 100) * 255 / 100;
    // Hls holds no alpha, so the result is opaque.
    return colorHlsToRgb(hls);
}

QColor colorFromBgr(int bgr)
{
    // Bits above the low 24 are dropped.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

} // namespace platform
