#pragma once

#include "platform/foundation/math/ColorRGBA.h"

class Image;

// The ski tuning a player chooses, each value 0 to 100.
struct SkiTuning {
    int grip = 0;
    int carve = 100;
    int speed = 0;
};

// The fully saturated colour of a hue in radians (0 red, 2 pi / 3 green, 4 pi / 3 blue) with the
// alpha. Hues come from ghost records: a negative hue is raised by whole turns into [0, 2 pi), a
// hue of 2 pi or more counts as 0, a hue that is not finite as 0.
ColorRGBA HueToColor(float hue, float alpha);

// The equipment colour of a tuning read from the colour chart: carve against speed across,
// grip down (grip 100 at the top). A tuning of all zeros counts as carve 100; a value outside
// 0 to 100 gives black. Without a usable chart (IsUsableEquipChart) the colour is white.
ColorRGBA ReadEquipColor(const Image* chart, const SkiTuning& tuning);

// True when the image can serve as the colour chart: pixel data of at least 3 bytes per pixel.
bool IsUsableEquipChart(const Image* chart);
