#include "platform/image/ImageLoader.h"
#include "platform/image/PngWriter.h"
#include "platform/render/Display.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/GlShader.h"
#include "platform/render/GlTexture.h"
#include "tests/platform/image/DdsTestFiles.h"
#include "tests/platform/render/GlTestScene.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

namespace {

constexpr int kSize = 64;

class GlRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OffscreenTarget target = OpenOffscreen(kSize, kSize);
        display = std::move(target.display);
        renderer = std::move(target.renderer);
        ASSERT_TRUE(display);
        ASSERT_TRUE(renderer);
        ASSERT_TRUE(renderer->BeginScene());
    }

    template <size_t N>
    void Draw(const std::array<GlVertex, N>& vertices, const GlTexture* texture = nullptr,
              GlDrawState state = GlDrawState())
    {
        renderer->DrawTriangles(vertices.data(), int(N), texture, nullptr, state);
    }

    const std::vector<unsigned char>& Frame()
    {
        renderer->ReadFrame(frame);
        return frame;
    }

    std::unique_ptr<Display> display;
    std::unique_ptr<GlRenderer> renderer;
    std::vector<unsigned char> frame;
};

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

} // namespace

TEST_F(GlRendererTest, ClearFillsTheBackgroundAndTheDepthClearKeepsColour)
{
    EXPECT_TRUE(display->IsHeadless());
    EXPECT_GT(renderer->GetTextureUnitCount(), 2);
    renderer->SetBackgroundColor(1, 0, 0);
    renderer->ClearBuffers();
    EXPECT_TRUE(RegionIs(Frame(), kSize, 0, 0, kSize, kSize, kRed));

    // A near green rectangle on the left half; after clearing depth only, a farther blue one
    // over the whole frame still draws everywhere, and the colour clear did not happen.
    Draw(Rectangle(-1, -1, 0, 1, -0.5f, 0, 1, 0));
    renderer->ClearDepthStencil();
    Frame();
    EXPECT_TRUE(RegionIs(frame, kSize, 0, 0, kSize / 2, kSize, kGreen));
    EXPECT_TRUE(RegionIs(frame, kSize, kSize / 2, 0, kSize, kSize, kRed));
    Draw(Rectangle(-1, -1, 1, 0, 0.5f, 0, 0, 1)); // bottom half
    Frame();
    EXPECT_TRUE(RegionIs(frame, kSize, 0, kSize / 2, kSize, kSize, kBlue));
    EXPECT_TRUE(RegionIs(frame, kSize, 0, 0, kSize / 2, kSize / 2, kGreen));
}

TEST_F(GlRendererTest, DepthTestKeepsTheNearerSurfaceWhateverTheOrder)
{
    renderer->ClearBuffers();
    Draw(Rectangle(-1, -1, 1, 1, -0.2f, 1, 0, 0));  // near red, full frame
    Draw(Rectangle(-1, -1, 0, 1, 0.6f, 0, 1, 0));   // far green, left half: hidden
    Draw(Rectangle(0, -1, 1, 1, -0.6f, 0, 0, 1));   // nearer blue, right half: shown
    Frame();
    EXPECT_TRUE(RegionIs(frame, kSize, 0, 0, kSize / 2, kSize, kRed));
    EXPECT_TRUE(RegionIs(frame, kSize, kSize / 2, 0, kSize, kSize, kBlue));

    GlDrawState noDepth;
    noDepth.depthTest = false;
    Draw(Rectangle(-1, -1, 0, 1, 0.9f, 0, 1, 0), nullptr, noDepth);
    EXPECT_TRUE(RegionIs(Frame(), kSize, 0, 0, kSize / 2, kSize, kGreen));
}

TEST_F(GlRendererTest, TexturedRectangleShowsTheImageUpright)
{
    // 2 x 2 image: top row red, green; bottom row blue, white.
    Image image(Image::RGB888, 2, 2, 1, "quad");
    const std::vector<unsigned char> pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    ASSERT_TRUE(image.SetData(0, pixels));
    auto texture = GlTexture::Create(*renderer, image, GlTexture::Filter::Nearest, false);
    ASSERT_TRUE(texture);
    renderer->ClearBuffers();
    Draw(Rectangle(-1, -1, 1, 1, 0, 1, 1, 1), texture.get());
    Frame();
    const int h = kSize / 2;
    EXPECT_TRUE(RegionIs(frame, kSize, 0, 0, h, h, kRed));
    EXPECT_TRUE(RegionIs(frame, kSize, h, 0, kSize, h, kGreen));
    EXPECT_TRUE(RegionIs(frame, kSize, 0, h, h, kSize, kBlue));
    EXPECT_TRUE(RegionIs(frame, kSize, h, h, kSize, kSize, kWhite));

    // The vertex colour multiplies the texel.
    Draw(Rectangle(-1, -1, 1, 1, -0.5f, 0.5f, 1, 1), texture.get());
    EXPECT_EQ(PixelAt(Frame(), kSize, h + 4, h + 4), (Rgba{128, 255, 255, 255}));
}

TEST_F(GlRendererTest, AlphaBlendingMixesWithWhatIsThere)
{
    renderer->SetBackgroundColor(0, 0, 1);
    renderer->ClearBuffers();
    GlDrawState blend;
    blend.alphaBlend = true;
    Draw(Rectangle(-1, -1, 1, 1, 0, 1, 0, 0, 0.25f), nullptr, blend);
    const Rgba mixed = PixelAt(Frame(), kSize, 10, 10);
    EXPECT_NEAR(mixed.r, 64, 1);
    EXPECT_EQ(mixed.g, 0);
    EXPECT_NEAR(mixed.b, 191, 1);
}

TEST_F(GlRendererTest, TheImagesOwnMipLevelsAreUploaded)
{
    // Level 0 red, level 1 green, the rest blue: drawn at half size, level 1 is what shows.
    Image image(Image::RGB888, 2 * kSize, 2 * kSize, 0x7FFFFFFF, "levels");
    for (int level = 0; level < image.GetLevelCount(); ++level) {
        unsigned char* p = image.GetData(level);
        for (size_t i = 0; i < image.GetDataSize(level); i += 3) {
            p[i + (level == 0 ? 0 : level == 1 ? 1 : 2)] = 255;
        }
    }
    auto texture = GlTexture::Create(*renderer, image, GlTexture::Filter::Nearest, true);
    ASSERT_TRUE(texture);
    renderer->ClearBuffers();
    Draw(Rectangle(-1, -1, 1, 1, 0, 1, 1, 1), texture.get());
    EXPECT_TRUE(RegionIs(Frame(), kSize, 0, 0, kSize, kSize, kGreen));
    Draw(Rectangle(-1, -1, 1, 1, -0.5f, 1, 1, 1), GlTexture::Create(*renderer, image, GlTexture::Filter::Nearest, false).get());
    EXPECT_TRUE(RegionIs(Frame(), kSize, 0, 0, kSize, kSize, kRed)) << "without mip-mapping level 0 shows";
}

// The scene-graph renderer sets render states in GL itself; the frame buffer has a stencil
// buffer, and DrawTriangles leaves the stencil state as the caller set it.
TEST_F(GlRendererTest, TheStencilLimitsADrawToTheStencilledRegion)
{
    renderer->SetBackgroundColor(0, 0, 1);
    renderer->ClearBuffers();
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    Draw(Rectangle(-0.5f, -0.5f, 0.5f, 0.5f, 0, 1, 1, 1)); // the middle quarter gets stencil 1
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilFunc(GL_EQUAL, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    Draw(Rectangle(-1, -1, 1, 1, -0.5f, 1, 0, 0));
    glDisable(GL_STENCIL_TEST);
    Frame();
    EXPECT_TRUE(RegionIs(frame, kSize, 16, 16, 48, 48, kRed));
    EXPECT_TRUE(RegionIs(frame, kSize, 0, 0, kSize, 16, kBlue));
    EXPECT_TRUE(RegionIs(frame, kSize, 0, 48, kSize, kSize, kBlue));
    EXPECT_TRUE(RegionIs(frame, kSize, 0, 16, 16, 48, kBlue));

    // A full clear resets the stencil: the same test now draws nothing.
    renderer->ClearBuffers();
    glEnable(GL_STENCIL_TEST);
    Draw(Rectangle(-1, -1, 1, 1, -0.5f, 1, 0, 0));
    glDisable(GL_STENCIL_TEST);
    EXPECT_TRUE(RegionIs(Frame(), kSize, 0, 0, kSize, kSize, kBlue));
}

TEST_F(GlRendererTest, DdsAndJpegTexturesAreDrawn)
{
    TempDir dir;
    DdsHeaderFields dxt;
    dxt.pixelFlags = 0x4;
    dxt.fourCC = DdsFourCC("DXT1");
    WriteFileBytes(dir.File("green.dds"), MakeDds(dxt, SolidColourBlock(0x07E0)));
    std::vector<unsigned char> orange(8 * 8 * 3);
    for (size_t i = 0; i < orange.size(); i += 3) {
        orange[i] = 255;
        orange[i + 1] = 128;
        orange[i + 2] = 0;
    }
    ASSERT_TRUE(stbi_write_jpg(dir.File("orange.jpg").c_str(), 8, 8, 3, orange.data(), 100));
    ResourceReader reader = PlainFileReader(dir.Path().string().c_str());
    ImagePtr dds = ImageLoader::Load(reader, "green.dds");
    ImagePtr jpeg = ImageLoader::Load(reader, "orange.jpg");
    ASSERT_TRUE(dds && jpeg);
    auto ddsTexture = GlTexture::Create(*renderer, *dds);
    auto jpegTexture = GlTexture::Create(*renderer, *jpeg);
    ASSERT_TRUE(ddsTexture && jpegTexture);
    renderer->ClearBuffers();
    Draw(Rectangle(-1, -1, 0, 1, 0, 1, 1, 1), ddsTexture.get());
    Draw(Rectangle(0, -1, 1, 1, 0, 1, 1, 1), jpegTexture.get());
    Frame();
    EXPECT_TRUE(RegionIs(frame, kSize, 0, 0, kSize / 2, kSize, kGreen));
    const Rgba right = PixelAt(frame, kSize, 48, 32);
    EXPECT_NEAR(right.r, 255, 3);
    EXPECT_NEAR(right.g, 128, 3);
    EXPECT_NEAR(right.b, 0, 3);
}

TEST_F(GlRendererTest, RefusesAnImageLargerThanTheRendererCanHold)
{
    const int tooWide = renderer->GetMaxTextureSize() + 1;
    ASSERT_LE(tooWide, Image::kMaxSize);
    TempDir dir;
    std::vector<unsigned char> row(size_t(tooWide), 200);
    ASSERT_TRUE(WritePng(dir.File("wide.png").c_str(), tooWide, 1, 1, row.data()));
    ImagePtr wide = ImageLoader::Load(PlainFileReader(dir.Path().string().c_str()), "wide.png");
    ASSERT_TRUE(wide);
    EXPECT_FALSE(GlTexture::Create(*renderer, *wide));
    Image fits(Image::L8, renderer->GetMaxTextureSize(), 1, 1);
    EXPECT_TRUE(GlTexture::Create(*renderer, fits));
}

TEST_F(GlRendererTest, AShaderThatDoesNotBuildIsLoggedWithTheReason)
{
    const char* vertex = "#version 330 core\nout vec2 shade;\nvoid main() { shade = vec2(0.0); gl_Position = vec4(0.0); }\n";
    const char* wrongType = "#version 330 core\nin vec3 shade;\nout vec4 result;\nvoid main() { result = vec4(shade, 1.0); }\n";
    const char* broken = "#version 330 core\nvoid main() { result = 1; }\n";
    LogCapture log;
    // The fragment reads its input as another type than the vertex writes: only linking fails.
    EXPECT_EQ(BuildGlProgram(vertex, wrongType, "mismatched"), 0u);
    ASSERT_EQ(log.Lines().size(), 1u);
    const std::wstring prefix = L"could not link the mismatched shader: ";
    const size_t at = log.Lines()[0].find(prefix);
    ASSERT_NE(at, std::wstring::npos) << std::string(log.Lines()[0].begin(), log.Lines()[0].end());
    EXPECT_GT(log.Lines()[0].size(), at + prefix.size()) << "the GL's reason follows";
    log.Clear();
    EXPECT_EQ(BuildGlProgram(vertex, broken, "broken"), 0u);
    EXPECT_TRUE(log.Contains(L"could not compile the broken shader: "));
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(GlRendererTest, ReadBackReusesItsBuffer)
{
    renderer->ClearBuffers();
    Frame();
    const unsigned char* first = frame.data();
    ASSERT_EQ(frame.size(), size_t(kSize * kSize * 4));
    Frame();
    EXPECT_EQ(frame.data(), first);
    renderer->Present(); // headless: nothing to show, but it must not disturb the frame
    EXPECT_EQ(frame, Frame());
}

TEST_F(GlRendererTest, AFrameBeingReadBackStaysAsItWasWhileTheNextIsDrawn)
{
    EXPECT_EQ(renderer->MapFrameRead(), nullptr); // no copy started
    const size_t bytes = size_t(kSize) * kSize * 4;
    // A frame red over its top half on a background colour.
    const auto drawFrame = [&](float r, float g, float b) {
        renderer->BeginScene();
        renderer->SetBackgroundColor(r, g, b);
        renderer->ClearBuffers();
        Draw(Rectangle(-1, 0, 1, 1, 0, 1, 0, 0));
        renderer->EndScene();
    };
    const auto rows = [&](const unsigned char* mapped) { return std::vector<unsigned char>(mapped, mapped + bytes); };
    // The mapped rows come in the GL's order, from the bottom: red rows last.
    const auto isFrame = [&](const std::vector<unsigned char>& pixels, Rgba background) {
        return RegionIs(pixels, kSize, 0, 0, kSize, kSize / 2, background) &&
               RegionIs(pixels, kSize, 0, kSize / 2, kSize, kSize, kRed);
    };
    drawFrame(0, 0, 1);
    renderer->StartFrameRead();
    // Until the next frame is drawn, the frame kept is the one shown; then the new one is.
    std::vector<unsigned char> shown;
    renderer->ReadFrame(shown, GlRenderer::RowOrder::BottomFirst);
    EXPECT_TRUE(isFrame(shown, kBlue));
    drawFrame(0, 1, 0);
    renderer->ReadFrame(shown, GlRenderer::RowOrder::BottomFirst);
    EXPECT_TRUE(isFrame(shown, kGreen));
    const unsigned char* first = renderer->MapFrameRead();
    ASSERT_NE(first, nullptr);
    const std::vector<unsigned char> blueFrame = rows(first);
    EXPECT_TRUE(isFrame(blueFrame, kBlue)) << "the frame drawn after the copy started is not in it";

    // The green frame is kept while the first is still mapped; the mapped rows do not change.
    renderer->StartFrameRead();
    drawFrame(1, 1, 1);
    glFinish();
    EXPECT_EQ(rows(first), blueFrame);
    const unsigned char* second = renderer->MapFrameRead();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(isFrame(rows(second), kGreen));
    renderer->ReleaseFrameRead();
    EXPECT_EQ(renderer->MapFrameRead(), nullptr); // each copy is mapped once

    // Frame after frame as the accumulation reads them (the one before mapped once the next is
    // drawn), each copy is its own frame, whichever buffer it was drawn in.
    for (int i = 0; i < 5; ++i) {
        const bool blue = i % 2 == 0;
        drawFrame(0, blue ? 0.0f : 1.0f, blue ? 1.0f : 0.0f);
        if (i > 0) {
            const unsigned char* mapped = renderer->MapFrameRead();
            ASSERT_NE(mapped, nullptr);
            EXPECT_TRUE(isFrame(rows(mapped), blue ? kGreen : kBlue)) << "copy " << i - 1;
        }
        renderer->StartFrameRead();
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace {

// Draws a fixed textured and blended scene into a fresh 96 x 48 display; reports whether the
// display had an SDL window.
void RenderFixedScene(std::vector<unsigned char>& out, bool& sdlWindow)
{
    DisplayMode mode;
    mode.width = 96;
    mode.height = 48;
    auto display = Display::Open(mode, "run");
    ASSERT_TRUE(display);
    sdlWindow = display->GetWindow() != nullptr;
    auto renderer = GlRenderer::Create(*display);
    ASSERT_TRUE(renderer);
    Image gradient(Image::RGBA8888, 16, 16, 0x7FFFFFFF);
    for (size_t i = 0; i < gradient.GetDataSize(0); ++i) {
        gradient.GetData(0)[i] = static_cast<unsigned char>(i * 7);
    }
    gradient.BuildMipLevels();
    auto texture = GlTexture::Create(*renderer, gradient);
    ASSERT_TRUE(texture);
    renderer->BeginScene();
    renderer->SetBackgroundColor(0.3f, 0.3f, 0.5f);
    renderer->ClearBuffers();
    const GlVertex triangles[] = {{-0.9f, -0.8f, 0.1f, 0, 2, 1, 1, 1, 1}, {0.7f, -0.3f, 0.1f, 3, 1, 1, 0.5f, 1, 1},
                                  {-0.2f, 0.9f, 0.1f, 0.5f, 0, 0.2f, 1, 1, 1}, {0.9f, 0.9f, -0.3f, 0, 0, 1, 0, 0, 0.5f},
                                  {-0.9f, 0.2f, 0.4f, 1, 1, 0, 1, 0, 0.5f}, {0.1f, -0.9f, -0.1f, 0, 1, 0, 0, 1, 0.5f}};
    GlDrawState blend;
    blend.alphaBlend = true;
    renderer->DrawTriangles(triangles, 3, texture.get());
    renderer->DrawTriangles(triangles + 3, 3, nullptr, nullptr, blend);
    renderer->EndScene();
    renderer->ReadFrame(out);
}

} // namespace

TEST(GlRendererRuns, TheSameSceneGivesIdenticalPixelsInTwoDisplays)
{
    std::vector<unsigned char> first, second;
    bool window = false;
    RenderFixedScene(first, window);
    RenderFixedScene(second, window);
    ASSERT_EQ(first.size(), size_t(96 * 48 * 4));
    EXPECT_EQ(first, second);
}

TEST(GlRendererRuns, SdlOffscreenAndEglSurfacelessGiveIdenticalPixels)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::vector<unsigned char> sdl, egl;
    bool window = false;
    RenderFixedScene(sdl, window);
    EXPECT_TRUE(window);
    // A video driver SDL does not have leaves only the EGL surfaceless path.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    RenderFixedScene(egl, window);
    EXPECT_FALSE(window);
    ASSERT_EQ(sdl.size(), egl.size());
    EXPECT_EQ(sdl, egl);
}
