/*
 * Plain colour values with unclamped float channels. A default ColorRGB is black, and a default
 * ColorRGBA is opaque black because alpha starts at 1.
 */
#pragma once

// Colours with float channels, nominally in [0, 1]: red, green, blue (and alpha, 1 = opaque).
class ColorRGB {
public:
    constexpr ColorRGB() = default;
    constexpr ColorRGB(float r, float g, float b) : r(r), g(g), b(b) {}

    friend bool operator==(const ColorRGB& a, const ColorRGB& b) = default;

    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

class ColorRGBA {
public:
    constexpr ColorRGBA() = default;
    constexpr ColorRGBA(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}

    // The defaulted equality compares every channel exactly, so -0 equals 0 and a NaN channel
    // makes two colours unequal.
    friend bool operator==(const ColorRGBA& x, const ColorRGBA& y) = default;

    static constexpr ColorRGBA White() { return {1, 1, 1, 1}; }
    static constexpr ColorRGBA Black() { return {0, 0, 0, 1}; }

    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};
