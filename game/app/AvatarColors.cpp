/*
 * Turns a hue into a fully saturated colour, and reads the equipment colour of a ski tuning from a
 * colour chart image. Both functions replace inputs that are out of range, and the chart is
 * checked with IsUsableEquipChart before any pixel is read.
 */
#include "game/app/AvatarColors.h"

#include "platform/foundation/math/Math.h"
#include "platform/image/Image.h"

#include <cmath>

ColorRGBA HueToColor(float hue, float alpha)
{
    float h = std::isfinite(hue) ? hue : 0.0f;
    if (h < 0.0f)
        h = std::fmod(h, Math::TWO_PI) + Math::TWO_PI;
    if (h >= Math::TWO_PI)
        h = 0.0f;
    // Each sector spans pi/3: hue pi/2 gives x 1.5, sector 1, f 0.5 and colour (0.5, 1, 0).
    const float x = h * 3.0f / Math::PI;
    // The float just below 2 pi gives x = 6: it belongs to the last sector with fraction 1.
    int sector = static_cast<int>(x);
    if (sector > 5)
        sector = 5;
    const float f = x - static_cast<float>(sector);
    switch (sector) {
    case 0: return {1.0f, f, 0.0f, alpha};
    case 1: return {1.0f - f, 1.0f, 0.0f, alpha};
    case 2: return {0.0f, 1.0f, f, alpha};
    case 3: return {0.0f, 1.0f - f, 1.0f, alpha};
    case 4: return {f, 0.0f, 1.0f, alpha};
    default: return {1.0f, 0.0f, 1.0f - f, alpha};
    }
}

bool IsUsableEquipChart(const Image* chart)
{
    return chart && chart->IsValid() && chart->GetData(0) && chart->GetBytesPerPixel() >= 3;
}

ColorRGBA ReadEquipColor(const Image* chart, const SkiTuning& tuning)
{
    SkiTuning t = tuning;
    if (t.grip == 0 && t.carve == 0 && t.speed == 0)
        t.carve = 100;
    for (int value : {t.grip, t.carve, t.speed}) {
        if (value < 0 || value > 100)
            return ColorRGBA::Black();
    }
    if (!IsUsableEquipChart(chart))
        return ColorRGBA::White();
    const int width = chart->GetWidth() > 0 ? chart->GetWidth() : 1;
    const int height = chart->GetHeight() > 0 ? chart->GetHeight() : 1;
    // The values are checked to lie in 0 to 100, so x stays within 0 to width - 1 and y within 0
    // to height - 1. Example: a 256 x 128 chart with carve 50, speed 50 and grip 50 reads pixel
    // (127, 63).
    const int x = static_cast<int>(static_cast<float>((t.carve - t.speed + 100) * (width - 1)) / 200.0f);
    const int y = static_cast<int>(static_cast<float>((100 - t.grip) * (height - 1)) / 100.0f);
    const int bytesPerPixel = chart->GetBytesPerPixel();
    const unsigned char* pixel = chart->GetData(0) + (static_cast<size_t>(y) * static_cast<size_t>(width) +
                                                     static_cast<size_t>(x)) * static_cast<size_t>(bytesPerPixel);
    return {pixel[0] / 255.0f, pixel[1] / 255.0f, pixel[2] / 255.0f, 1.0f};
}
