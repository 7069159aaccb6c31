/*
 * Paints GUI elements with the GL renderer, and every primitive ends in Quad, which turns a
 * top-left pixel rectangle into two clip-space triangles drawn without a depth test and with alpha
 * blending. Screen-space rectangles are scaled by the frame width on both axes, so one unit spans
 * the full width and heights follow the aspect. Text lines are rendered by the font into textures
 * and cached in mLines by text and pixel size. Graphics are loaded once into mGraphics, keyed by
 * file. Models are drawn by the scene renderer inside a viewport and scissor cut to the element,
 * after which the full-frame viewport is restored.
 */
#include "platform/gui/GlGuiPainter.h"

#include "platform/engine/KroSystem.h"
#include "platform/gui/GuiFont.h"
#include "platform/gui/GuiSystem.h"
#include "platform/image/ImageLoader.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/SceneRenderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {
// Lines rendered once are kept; past this many the cache starts again, so that changing texts
// (a running clock) cannot grow it without bound.
constexpr size_t kMaxCachedLines = 512;
}

GlGuiPainter::GlGuiPainter(GlRenderer& renderer, GuiFont& font, GuiSystem& system, SceneRenderer* scenes)
    : mRenderer(renderer), mFont(font), mSystem(system), mpScenes(scenes)
{
}

GlGuiPainter::~GlGuiPainter() = default;

void GlGuiPainter::Quad(float x0, float y0, float x1, float y1, const GlTexture* texture, const ColorRGBA& color)
{
    const float w = float(mRenderer.GetWidth()), h = float(mRenderer.GetHeight());
    // Pixel x 0 maps to -1 and w maps to +1, while y is flipped so that the top pixel row becomes
    // +1; for example, w = 800 and x = 200 give 200 / 800 * 2 - 1 = -0.5.
    auto clipX = [&](float x) { return x / w * 2 - 1; };
    auto clipY = [&](float y) { return 1 - y / h * 2; };
    const GlVertex tl{clipX(x0), clipY(y0), 0, 0, 0, color.r, color.g, color.b, color.a};
    const GlVertex tr{clipX(x1), clipY(y0), 0, 1, 0, color.r, color.g, color.b, color.a};
    const GlVertex bl{clipX(x0), clipY(y1), 0, 0, 1, color.r, color.g, color.b, color.a};
    const GlVertex br{clipX(x1), clipY(y1), 0, 1, 1, color.r, color.g, color.b, color.a};
    // Two triangles sharing the bl–tr diagonal make up the rectangle, and the six vertices match
    // the count passed to DrawTriangles.
    const GlVertex vertices[] = {bl, br, tr, bl, tr, tl};
    GlDrawState state;
    // With no depth test, GUI quads land over the 3D scene in drawing order, and blending lets
    // colour alpha and the transparent parts of a texture show what lies beneath.
    state.depthTest = false;
    state.alphaBlend = true;
    mRenderer.DrawTriangles(vertices, 6, texture, nullptr, state);
}

void GlGuiPainter::FillRect(const GuiRect& rect, const ColorRGBA& color)
{
    // Both axes are scaled by the width, and the edges are rounded to whole pixels so that
    // neighbouring rectangles meet without gaps or blurred seams.
    const float scale = float(mRenderer.GetWidth());
    Quad(std::round(rect.x * scale), std::round(rect.y * scale), std::round((rect.x + rect.width) * scale),
         std::round((rect.y + rect.height) * scale), nullptr, color);
}

void GlGuiPainter::OutlineRect(const GuiRect& rect, const ColorRGBA& color)
{
    const float scale = float(mRenderer.GetWidth());
    const float x0 = std::round(rect.x * scale), y0 = std::round(rect.y * scale);
    const float x1 = std::round((rect.x + rect.width) * scale), y1 = std::round((rect.y + rect.height) * scale);
    // Four one-pixel bars lie just inside the rounded rectangle: top, bottom, left and right.
    Quad(x0, y0, x1, y0 + 1, nullptr, color);
    Quad(x0, y1 - 1, x1, y1, nullptr, color);
    Quad(x0, y0, x0 + 1, y1, nullptr, color);
    Quad(x1 - 1, y0, x1, y1, nullptr, color);
}

void GlGuiPainter::DrawImage(const GuiRect& rect, const String& graphic, const ColorRGBA& tint)
{
    // The graphic name resolves through the GUI system to a file, and a name with no file draws
    // nothing.
    const String file = mSystem.GetGraphicFile(graphic);
    if (file.IsEmpty())
        return;
    auto found = mGraphics.find(file.Std());
    if (found == mGraphics.end()) {
        // This reader is handed to ImageLoader; it reads the whole file through the engine's file
        // IO, limited to kMaxResourceBytes, and copies it into the byte vector, returning false
        // when the read fails.
        const ResourceReader reader = [](const String& name, std::vector<unsigned char>& bytes) {
            std::string contents;
            if (!KroSystem::GetFileIO().ReadFile(name, contents, kMaxResourceBytes))
                return false;
            bytes.assign(contents.begin(), contents.end());
            return true;
        };
        ImagePtr image = ImageLoader::Load(reader, file);
        // A graphic that does not load is remembered as missing, so it is not read every frame.
        found = mGraphics.emplace(file.Std(), image ? GlTexture::Create(mRenderer, *image) : nullptr).first;
    }
    // A null texture marks a graphic that failed to load earlier.
    if (!found->second)
        return;
    const float scale = float(mRenderer.GetWidth());
    // Unlike FillRect, the image's corners are not rounded to pixels.
    Quad(rect.x * scale, rect.y * scale, (rect.x + rect.width) * scale, (rect.y + rect.height) * scale,
         found->second.get(), tint);
}

int GlGuiPainter::PixelSize(float fontSize) const
{
    // The font size is in screen space, a fraction of the width; for example, fontSize 0.03 at
    // width 800 gives lround(24.0) = 24 pixels.
    return static_cast<int>(std::lround(fontSize * float(mRenderer.GetWidth())));
}

void GlGuiPainter::DrawText(const GuiRect& rect, const std::wstring& line, float fontSize, int align,
                            const ColorRGBA& color)
{
    if (line.empty())
        return;
    const int pixels = PixelSize(fontSize);
    // The pixel size is part of the key, so a resize renders lines afresh at the new size, and the
    // old entries stay until the cache is cleared.
    const auto key = std::make_pair(line, pixels);
    auto found = mLines.find(key);
    if (found == mLines.end()) {
        // A full cache is dropped whole rather than losing one entry, and the line that triggered
        // the clear is rendered into the empty map.
        if (mLines.size() >= kMaxCachedLines)
            mLines.clear();
        Line made;
        // The font renders into the shared mPixels buffer, which is reused across lines. A failed
        // render or rejected data leaves the texture null, and that entry is cached too, so the
        // line is not retried every frame.
        if (mFont.Render(line, pixels, mPixels, made.width, made.height)) {
            Image image(Image::RGBA8888, made.width, made.height, 1, "text", true);
            if (image.SetData(0, mPixels))
                made.texture = GlTexture::Create(mRenderer, image, GlTexture::Filter::Nearest, false, false);
        }
        found = mLines.emplace(key, std::move(made)).first;
    }
    const Line& drawn = found->second;
    if (!drawn.texture)
        return;
    const float scale = float(mRenderer.GetWidth());
    float x = std::round(rect.x * scale);
    const float width = rect.width * scale;
    // An align of 1 centres the line and 2 sets it right, while any other value leaves it at the
    // left; for example, a left edge at 100, width 200 and a 50-pixel line give centred x =
    // round(100 + 75) = 175, or right x = 250.
    if (align == 1)
        x = std::round(rect.x * scale + (width - float(drawn.width)) / 2);
    else if (align == 2)
        x = std::round(rect.x * scale + width - float(drawn.width));
    const float y = std::round(rect.y * scale);
    Quad(x, y, x + float(drawn.width), y + float(drawn.height), drawn.texture.get(), color);
}

float GlGuiPainter::MeasureText(const std::wstring& line, float fontSize)
{
    // The font's pixel width divided by the frame width gives screen space, the inverse of
    // PixelSize's scaling.
    return float(mFont.Measure(line, PixelSize(fontSize))) / float(mRenderer.GetWidth());
}

void GlGuiPainter::DrawModel(const GuiRect& rect, Du3::Spatial& scene, Du3::Camera& camera)
{
    if (!mpScenes)
        return;
    // The element's pixels, clipped to the frame; GL counts rows from the bottom.
    const float scale = float(mRenderer.GetWidth());
    const int width = mRenderer.GetWidth(), height = mRenderer.GetHeight();
    const int x0 = std::max(0, int(std::lround(rect.x * scale)));
    const int y0 = std::max(0, int(std::lround(rect.y * scale)));
    const int x1 = std::min(width, int(std::lround((rect.x + rect.width) * scale)));
    const int y1 = std::min(height, int(std::lround((rect.y + rect.height) * scale)));
    // An element that is empty or wholly outside the frame draws nothing.
    if (x1 <= x0 || y1 <= y0)
        return;
    // The full rectangle is the view even where the frame clips it, so the picture keeps its
    // proportions; the scissor keeps every pixel outside untouched.
    const int fullX = int(std::lround(rect.x * scale)), fullTop = int(std::lround(rect.y * scale));
    const int fullWidth = int(std::lround(rect.width * scale)), fullHeight = int(std::lround(rect.height * scale));
    glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom, so the top edge y1 becomes height - y1; for example, height
    // 600, y0 = 100 and y1 = 300 give a scissor that starts at row 300 and spans 200 rows.
    glScissor(x0, height - y1, x1 - x0, y1 - y0);
    glViewport(fullX, height - (fullTop + fullHeight), fullWidth, fullHeight);
    // Depth writes are enabled before the clear because glClear honours the depth mask, and the
    // scissor confines the clear to the element, so nothing from the scene behind hides the model.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    // The element's camera replaces the scene renderer's camera only for this draw, and the
    // previous camera is put back afterwards.
    Du3::Pointer<Du3::Camera> previous = mpScenes->GetCamera();
    mpScenes->SetCamera(&camera);
    mpScenes->DrawScene(&scene);
    mpScenes->SetCamera(previous);
    // Later Quad calls map clip space over the whole frame, so the full-frame viewport must be
    // restored here.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
}
