#pragma once

#include "platform/foundation/math/ColorRGBA.h"

#include <cstdint>
#include <string>
#include <vector>

// A picture being painted by code: RGBA in floats from 0 to 1, rows from the top. Everything it
// draws depends only on its arguments (no clock, no libm), so the same calls give the same bytes
// on every machine. Shapes are blended over what is there with their colour's alpha, their edges
// smoothed over about one pixel.
class Canvas {
public:
    Canvas(int width, int height, const ColorRGBA& fill = ColorRGBA(0, 0, 0, 0));

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    ColorRGBA Get(int x, int y) const;
    void Set(int x, int y, const ColorRGBA& colour);
    // Blends colour over the pixel with coverage (0 to 1) times the colour's alpha.
    void Blend(int x, int y, const ColorRGBA& colour, float coverage = 1.0f);

    void Fill(const ColorRGBA& colour);
    // From top to bottom, from one colour to the other.
    void VerticalGradient(const ColorRGBA& top, const ColorRGBA& bottom);
    // The rectangle [x0, x1) x [y0, y1) in pixels (fractions give soft edges).
    void FillRect(float x0, float y0, float x1, float y1, const ColorRGBA& colour);
    void FillEllipse(float cx, float cy, float rx, float ry, const ColorRGBA& colour);
    void FillCircle(float cx, float cy, float r, const ColorRGBA& colour) { FillEllipse(cx, cy, r, r, colour); }
    // A ring between the two radii.
    void FillRing(float cx, float cy, float inner, float outer, const ColorRGBA& colour);
    // A polygon (even-odd rule), 4 x 4 samples per pixel at its edges.
    void FillPolygon(const std::vector<float>& xy, const ColorRGBA& colour);
    // A line of the given width.
    void Line(float x0, float y0, float x1, float y1, float width, const ColorRGBA& colour);
    // Each pixel's colour times (1 + amount x noise), noise in [-1, 1] from smooth value noise of
    // the given cell size that wraps at the picture's edges (so the picture tiles).
    void Grain(float amount, int cellSize, uint64_t seed);

    // Text in the built-in 5 x 7 capital letters, digits and a few signs, each dot scale pixels
    // square; (x, y) the top left corner, or the centre of the line with centred set.
    void Text(float x, float y, float scale, const std::string& text, const ColorRGBA& colour, bool centred = false);
    // The width of a text at a scale, in pixels.
    static float TextWidth(const std::string& text, float scale);

    // 8-bit pixels: RGB, RGBA, or one channel (0 red ... 3 alpha).
    std::vector<unsigned char> ToRGB() const;
    std::vector<unsigned char> ToRGBA() const;
    std::vector<unsigned char> ToChannel(int channel) const;

private:
    int mWidth;
    int mHeight;
    std::vector<ColorRGBA> mPixels;
};
