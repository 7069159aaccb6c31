/*
 * Keeps an image of float RGBA channels in row-major order, draws antialiased shapes, grain and
 * bitmap text into it, and exports it as bytes. Each shape works out a coverage fraction per pixel
 * and hands it to Blend, which composites source-over and ignores pixels off the canvas; Set and
 * Fill overwrite instead. Rectangles use exact area overlap, ellipses and rings use a distance
 * ramp about one pixel wide, and polygons and lines use scanline sampling. Text is drawn as one
 * FillRect per lit dot. The export functions clamp each channel to 0..1 and round it to a byte.
 */
#include "tools/content/Canvas.h"

#include "platform/foundation/math/Math.h"
#include "platform/utility/Random.h"

#include <algorithm>
#include <cmath>

namespace {

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 0.5 * 255 + 0.5 = 128.
unsigned char ToByte(float v)
{
    return static_cast<unsigned char>(Clamp01(v) * 255.0f + 0.5f);
}

// 5 x 7 glyphs, one row per byte, the leftmost dot in bit 4.
struct Glyph {
    char c;
    unsigned char rows[7];
};

// Only uppercase letters, digits and the punctuation listed here have glyphs.
const Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}}, {'\'', {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},
};

// Folds lowercase to uppercase and searches the table linearly. Any other character yields null,
// which Text leaves as a blank cell.
const Glyph* FindGlyph(char c)
{
    if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
    }
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.c == c) {
            return &glyph;
        }
    }
    return nullptr;
}

// A smooth value in [-1, 1] at (x, y) over a lattice of random values that wraps every
// period cells.
float ValueNoise(const std::vector<float>& lattice, int period, float x, float y)
{
    const int x0 = static_cast<int>(Math::Floor(x)), y0 = static_cast<int>(Math::Floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    auto at = [&](int i, int j) {
        // The double modulo also wraps negative indices: with period 4, -1 becomes ((-1 % 4) + 4)
        // % 4 = 3.
        i = ((i % period) + period) % period;
        j = ((j % period) + period) % period;
        return lattice[size_t(j) * size_t(period) + size_t(i)];
    };
    // The smoothstep weights 3t² - 2t³ have zero slope at the cell corners, so the blend of the
    // four corner values shows no creases, and the result stays between those corner values.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = at(x0, y0) * (1 - sx) + at(x0 + 1, y0) * sx;
    const float bottom = at(x0, y0 + 1) * (1 - sx) + at(x0 + 1, y0 + 1) * sx;
    return top * (1 - sy) + bottom * sy;
}

} // namespace

// The pixel count is formed in size_t so that large dimensions do not overflow int. Every pixel
// starts as fill.
Canvas::Canvas(int width, int height, const ColorRGBA& fill)
    : mWidth(width), mHeight(height), mPixels(size_t(width) * size_t(height), fill)
{
}

// Coordinates outside the canvas read the nearest edge pixel, whereas Set and Blend ignore them.
ColorRGBA Canvas::Get(int x, int y) const
{
    x = std::clamp(x, 0, mWidth - 1);
    y = std::clamp(y, 0, mHeight - 1);
    return mPixels[size_t(y) * size_t(mWidth) + size_t(x)];
}

void Canvas::Set(int x, int y, const ColorRGBA& colour)
{
    if (x >= 0 && y >= 0 && x < mWidth && y < mHeight) {
        mPixels[size_t(y) * size_t(mWidth) + size_t(x)] = colour;
    }
}

// Composites source-over with straight, not premultiplied, colour. Coverage scales the source
// alpha, the result alpha is a + dst.a * (1 - a), and each channel is the alpha-weighted sum
// divided by that alpha. Half coverage of an opaque colour over an opaque pixel gives outA = 1 and
// an even mix; over a transparent pixel outA equals a and the source colour is kept.
void Canvas::Blend(int x, int y, const ColorRGBA& colour, float coverage)
{
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) {
        return;
    }
    const float a = Clamp01(coverage) * colour.a;
    if (a <= 0.0f) {
        return;
    }
    ColorRGBA& p = mPixels[size_t(y) * size_t(mWidth) + size_t(x)];
    const float outA = a + p.a * (1 - a);
    // Guards the division below.
    if (outA <= 0.0f) {
        return;
    }
    p.r = (colour.r * a + p.r * p.a * (1 - a)) / outA;
    p.g = (colour.g * a + p.g * p.a * (1 - a)) / outA;
    p.b = (colour.b * a + p.b * p.a * (1 - a)) / outA;
    p.a = outA;
}

void Canvas::Fill(const ColorRGBA& colour)
{
    std::fill(mPixels.begin(), mPixels.end(), colour);
}

void Canvas::VerticalGradient(const ColorRGBA& top, const ColorRGBA& bottom)
{
    for (int y = 0; y < mHeight; ++y) {
        // t runs from 0 on the top row to 1 on the bottom row; a one-row canvas gets the top
        // colour.
        const float t = mHeight > 1 ? float(y) / float(mHeight - 1) : 0.0f;
        const ColorRGBA c(top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                          top.b + (bottom.b - top.b) * t, top.a + (bottom.a - top.a) * t);
        for (int x = 0; x < mWidth; ++x) {
            Set(x, y, c);
        }
    }
}

// Coverage is the pixel's area inside the rectangle, the x overlap times the y overlap. For x0 =
// 1.25 and x1 = 3.5, pixels 1, 2 and 3 get 0.75, 1 and 0.5.
void Canvas::FillRect(float x0, float y0, float x1, float y1, const ColorRGBA& colour)
{
    const int ix0 = std::max(0, int(Math::Floor(x0))), iy0 = std::max(0, int(Math::Floor(y0)));
    const int ix1 = std::min(mWidth, int(Math::Ceil(x1))), iy1 = std::min(mHeight, int(Math::Ceil(y1)));
    for (int y = iy0; y < iy1; ++y) {
        const float cy = Clamp01(std::min(float(y + 1), y1) - std::max(float(y), y0));
        for (int x = ix0; x < ix1; ++x) {
            const float cx = Clamp01(std::min(float(x + 1), x1) - std::max(float(x), x0));
            Blend(x, y, colour, cx * cy);
        }
    }
}

void Canvas::FillEllipse(float cx, float cy, float rx, float ry, const ColorRGBA& colour)
{
    if (rx <= 0.0f || ry <= 0.0f) {
        return;
    }
    // The box is widened by a pixel on each side so the antialiased rim fits inside it.
    const int x0 = std::max(0, int(Math::Floor(cx - rx - 1))), x1 = std::min(mWidth, int(Math::Ceil(cx + rx + 1)));
    const int y0 = std::max(0, int(Math::Floor(cy - ry - 1))), y1 = std::min(mHeight, int(Math::Ceil(cy + ry + 1)));
    const float r = std::min(rx, ry);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const float dx = (float(x) + 0.5f - cx) / rx, dy = (float(y) + 0.5f - cy) / ry;
            // Distance outside the rim in pixels, roughly.
            const float d = (Math::Sqrt(dx * dx + dy * dy) - 1.0f) * r;
            // The coverage 0.5 - d is 1 half a pixel inside the rim, 0.5 on the rim and 0 half a
            // pixel outside. Scaling by the smaller radius keeps the ramp about a pixel wide in
            // the narrower direction.
            Blend(x, y, colour, Clamp01(0.5f - d));
        }
    }
}

void Canvas::FillRing(float cx, float cy, float inner, float outer, const ColorRGBA& colour)
{
    const int x0 = std::max(0, int(Math::Floor(cx - outer - 1))), x1 = std::min(mWidth, int(Math::Ceil(cx + outer + 1)));
    const int y0 = std::max(0, int(Math::Floor(cy - outer - 1))), y1 = std::min(mHeight, int(Math::Ceil(cy + outer + 1)));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            const float d = Math::Sqrt(dx * dx + dy * dy);
            // Multiplies an outer and an inner edge ramp, each one pixel wide. A pixel centre at
            // distance d is fully covered when d lies between inner + 0.5 and outer - 0.5.
            Blend(x, y, colour, Clamp01(0.5f + outer - d) * Clamp01(0.5f + d - inner));
        }
    }
}

void Canvas::FillPolygon(const std::vector<float>& xy, const ColorRGBA& colour)
{
    // xy holds interleaved x, y vertex pairs; fewer than three vertices draw nothing.
    const size_t n = xy.size() / 2;
    if (n < 3) {
        return;
    }
    float minY = xy[1], maxY = xy[1];
    for (size_t i = 0; i < n; ++i) {
        minY = std::min(minY, xy[2 * i + 1]);
        maxY = std::max(maxY, xy[2 * i + 1]);
    }
    // Four sample rows per pixel row; along each, the spans between the edges' crossings
    // (even-odd) add their exact horizontal overlap with every pixel.
    constexpr int kRows = 4;
    // The row range runs one past the ceiling of maxY and is clamped to the canvas.
    const int y0 = std::max(0, int(Math::Floor(minY))), y1 = std::min(mHeight, int(Math::Ceil(maxY)) + 1);
    std::vector<float> coverage(static_cast<size_t>(mWidth), 0.0f);
    std::vector<float> crossings;
    for (int y = y0; y < y1; ++y) {
        std::fill(coverage.begin(), coverage.end(), 0.0f);
        bool any = false;
        for (int r = 0; r < kRows; ++r) {
            // Sample rows sit at y + 0.125, 0.375, 0.625 and 0.875.
            const float py = float(y) + (float(r) + 0.5f) / float(kRows);
            crossings.clear();
            // j trails i and starts at the last vertex, so the closing edge is included. An edge
            // counts only when its ends lie on opposite sides of py, which skips horizontal edges
            // and keeps yj - yi nonzero in the division.
            for (size_t i = 0, j = n - 1; i < n; j = i++) {
                const float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
                if ((yi > py) != (yj > py)) {
                    crossings.push_back((xj - xi) * (py - yi) / (yj - yi) + xi);
                }
            }
            // Sorted crossings pair up as entering and leaving points under the even-odd rule; the
            // loop bound drops an odd leftover.
            std::sort(crossings.begin(), crossings.end());
            for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
                // Spans are clipped to the canvas. A span from 2.5 to 4 adds 0.5 / 4 to pixel 2
                // and 1 / 4 to pixel 3.
                const float a = std::max(0.0f, crossings[k]), b = std::min(float(mWidth), crossings[k + 1]);
                for (int x = int(Math::Floor(a)); x < int(Math::Ceil(b)) && x < mWidth; ++x) {
                    const float overlap = std::min(b, float(x + 1)) - std::max(a, float(x));
                    if (overlap > 0.0f) {
                        coverage[size_t(x)] += overlap / float(kRows);
                        any = true;
                    }
                }
            }
        }
        // Rows that no span touched skip the blend pass.
        if (!any) {
            continue;
        }
        for (int x = 0; x < mWidth; ++x) {
            if (coverage[size_t(x)] > 0.0f) {
                Blend(x, y, colour, coverage[size_t(x)]);
            }
        }
    }
}

// Draws the segment as a rectangle. Both endpoints are offset by half the width along the unit
// normal (-dy, dx) / length, which leaves square-cut ends. A zero-length segment draws nothing.
void Canvas::Line(float x0, float y0, float x1, float y1, float width, const ColorRGBA& colour)
{
    const float dx = x1 - x0, dy = y1 - y0;
    const float length = Math::Sqrt(dx * dx + dy * dy);
    if (length <= 0.0f) {
        return;
    }
    const float nx = -dy / length * width * 0.5f, ny = dx / length * width * 0.5f;
    FillPolygon({x0 + nx, y0 + ny, x1 + nx, y1 + ny, x1 - nx, y1 - ny, x0 - nx, y0 - ny}, colour);
}

// Fills a period × period lattice with values from GetDouble mapped by x * 2 - 1, then samples it
// so the canvas spans exactly one period on each axis. For 512 × 256 and cellSize 32, the period
// is 16 and the cells are 32 × 16 pixels. Colour channels are scaled by 1 + amount * noise and
// clamped; alpha is left alone.
void Canvas::Grain(float amount, int cellSize, uint64_t seed)
{
    const int period = std::max(1, std::max(mWidth, mHeight) / std::max(1, cellSize));
    Random random(seed);
    std::vector<float> lattice(size_t(period) * size_t(period));
    for (float& v : lattice) {
        v = float(random.GetDouble() * 2.0 - 1.0);
    }
    const float sx = float(period) / float(mWidth), sy = float(period) / float(mHeight);
    for (int y = 0; y < mHeight; ++y) {
        for (int x = 0; x < mWidth; ++x) {
            const float n = ValueNoise(lattice, period, float(x) * sx, float(y) * sy);
            ColorRGBA& p = mPixels[size_t(y) * size_t(mWidth) + size_t(x)];
            const float f = 1.0f + amount * n;
            p.r = Clamp01(p.r * f);
            p.g = Clamp01(p.g * f);
            p.b = Clamp01(p.b * f);
        }
    }
}

// Allows six units per character, five dots and a one-dot gap, minus the gap after the last
// character: "AB" at scale 2 is (12 - 1) * 2 = 22.
float Canvas::TextWidth(const std::string& text, float scale)
{
    return text.empty() ? 0.0f : (float(text.size()) * 6.0f - 1.0f) * scale;
}

void Canvas::Text(float x, float y, float scale, const std::string& text, const ColorRGBA& colour, bool centred)
{
    // Centring moves the origin back by half the text width and up by half the 7-row glyph height.
    if (centred) {
        x -= TextWidth(text, scale) * 0.5f;
        y -= 3.5f * scale;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* glyph = FindGlyph(text[i]);
        if (!glyph) {
            continue;
        }
        // Each character advances six scaled units, whether or not it has a glyph.
        const float left = x + float(i) * 6.0f * scale;
        for (int row = 0; row < 7; ++row) {
            for (int column = 0; column < 5; ++column) {
                // Column 0 tests bit 4 (0x10), and column 4 tests bit 0.
                if (glyph->rows[row] & (0x10 >> column)) {
                    FillRect(left + float(column) * scale, y + float(row) * scale, left + float(column + 1) * scale,
                             y + float(row + 1) * scale, colour);
                }
            }
        }
    }
}

// Writes three bytes per pixel in pixel order and drops alpha.
std::vector<unsigned char> Canvas::ToRGB() const
{
    std::vector<unsigned char> bytes;
    bytes.reserve(mPixels.size() * 3);
    for (const ColorRGBA& p : mPixels) {
        bytes.insert(bytes.end(), {ToByte(p.r), ToByte(p.g), ToByte(p.b)});
    }
    return bytes;
}

// Writes four bytes per pixel: the straight channels followed by alpha.
std::vector<unsigned char> Canvas::ToRGBA() const
{
    std::vector<unsigned char> bytes;
    bytes.reserve(mPixels.size() * 4);
    for (const ColorRGBA& p : mPixels) {
        bytes.insert(bytes.end(), {ToByte(p.r), ToByte(p.g), ToByte(p.b), ToByte(p.a)});
    }
    return bytes;
}

std::vector<unsigned char> Canvas::ToChannel(int channel) const
{
    std::vector<unsigned char> bytes;
    bytes.reserve(mPixels.size());
    for (const ColorRGBA& p : mPixels) {
        // Channels 0, 1 and 2 pick red, green and blue; any other value picks alpha.
        bytes.push_back(ToByte(channel == 0 ? p.r : channel == 1 ? p.g : channel == 2 ? p.b : p.a));
    }
    return bytes;
}
