#pragma once

#include "platform/render/Display.h"
#include "platform/render/GlRenderer.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

// Small drawing helpers for the pixel tests: rectangles in clip coordinates and pixel access to a
// read-back frame (RGBA rows from the top).
inline std::array<GlVertex, 6> Rectangle(float x0, float y0, float x1, float y1, float z,
                                         float r, float g, float b, float a = 1.0f)
{
    // (x0, y0) is the bottom left in clip coordinates; texture v = 0 lies at the top edge.
    const GlVertex bl{x0, y0, z, 0, 1, r, g, b, a}, br{x1, y0, z, 1, 1, r, g, b, a};
    const GlVertex tl{x0, y1, z, 0, 0, r, g, b, a}, tr{x1, y1, z, 1, 0, r, g, b, a};
    return {bl, br, tr, bl, tr, tl};
}

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// Each channel within tolerance.
inline bool Near(Rgba a, Rgba b, int tolerance = 1)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

inline Rgba PixelAt(const std::vector<unsigned char>& frame, int width, int x, int y)
{
    const unsigned char* p = frame.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// True when every pixel of the region [x0, x1) x [y0, y1) has the colour.
inline bool RegionIs(const std::vector<unsigned char>& frame, int width, int x0, int y0, int x1, int y1, Rgba colour)
{
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (!(PixelAt(frame, width, x, y) == colour)) {
                return false;
            }
        }
    }
    return true;
}

// A headless display of width x height and its renderer; the renderer is empty when either
// could not be made.
struct OffscreenTarget {
    std::unique_ptr<Display> display;
    std::unique_ptr<GlRenderer> renderer;
};

inline OffscreenTarget OpenOffscreen(int width, int height, const char* title = "test")
{
    DisplayMode mode;
    mode.width = width;
    mode.height = height;
    OffscreenTarget target;
    target.display = Display::Open(mode, title);
    if (target.display)
        target.renderer = GlRenderer::Create(*target.display);
    return target;
}
