#pragma once

#include "platform/gui/GuiTypes.h"
#include "runtime/String.h"

#include <string>

namespace Du3 {
class Camera;
class Spatial;
}

// What GUI elements draw with: filled and outlined rectangles, named graphics and lines of text,
// all in the GUI's screen space (see GuiRect). The GL painter draws through the renderer.
class GuiPainter {
public:
    virtual ~GuiPainter() = default;
    virtual void FillRect(const GuiRect& rect, const ColorRGBA& color) = 0;
    // A one-pixel outline just inside the rectangle.
    virtual void OutlineRect(const GuiRect& rect, const ColorRGBA& color) = 0;
    // A graphic named in the GUI description; nothing when the name is unknown.
    virtual void DrawImage(const GuiRect& rect, const String& graphic, const ColorRGBA& tint) = 0;
    // One line of text with its top at rect.y, aligned in rect (0 left, 1 centre, 2 right).
    virtual void DrawText(const GuiRect& rect, const std::wstring& line, float fontSize, int align,
                          const ColorRGBA& color) = 0;
    // The width of the line in screen space at that font size.
    virtual float MeasureText(const std::wstring& line, float fontSize) = 0;
    // A scene seen through the camera, inside the rectangle only, over a depth cleared there; the
    // caller has run its updates. Nothing without a scene renderer.
    virtual void DrawModel(const GuiRect& /*rect*/, Du3::Spatial& /*scene*/, Du3::Camera& /*camera*/) {}
};
