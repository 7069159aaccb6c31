#pragma once

#include "platform/gui/GuiPainter.h"
#include "platform/render/GlTexture.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class GlRenderer;
class GuiFont;
class GuiSystem;
class SceneRenderer;

// The GUI's painter on the GL renderer: quads blended over the frame without depth, text lines
// rendered by the font into textures (kept for the lines drawn again), graphics loaded through
// the engine's file access on first use; models through the scene renderer over the same GL
// renderer, when there is one. Screen space maps to pixels by the display's width.
class GlGuiPainter : public GuiPainter {
public:
    GlGuiPainter(GlRenderer& renderer, GuiFont& font, GuiSystem& system, SceneRenderer* scenes = nullptr);
    ~GlGuiPainter() override;

    void FillRect(const GuiRect& rect, const ColorRGBA& color) override;
    void OutlineRect(const GuiRect& rect, const ColorRGBA& color) override;
    void DrawImage(const GuiRect& rect, const String& graphic, const ColorRGBA& tint) override;
    void DrawText(const GuiRect& rect, const std::wstring& line, float fontSize, int align,
                  const ColorRGBA& color) override;
    float MeasureText(const std::wstring& line, float fontSize) override;
    void DrawModel(const GuiRect& rect, Du3::Spatial& scene, Du3::Camera& camera) override;

private:
    struct Line {
        std::unique_ptr<GlTexture> texture;
        int width = 0, height = 0;
    };
    // Draws a pixel rectangle (from the top left) with a texture (or none).
    void Quad(float x0, float y0, float x1, float y1, const GlTexture* texture, const ColorRGBA& color);
    int PixelSize(float fontSize) const;

    GlRenderer& mRenderer;
    GuiFont& mFont;
    GuiSystem& mSystem;
    SceneRenderer* mpScenes;
    std::map<std::pair<std::wstring, int>, Line> mLines;
    std::map<std::string, std::unique_ptr<GlTexture>> mGraphics;
    std::vector<unsigned char> mPixels;
};
