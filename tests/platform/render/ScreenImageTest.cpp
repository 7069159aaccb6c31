#include "platform/render/ScreenImage.h"

#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/image/PngWriter.h"
#include "tests/platform/render/OffscreenSceneTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace Du3;

namespace {

constexpr int kWidth = OffscreenSceneTest::kSize, kHeight = OffscreenSceneTest::kSize;
constexpr Rgba kBackground{0, 0, 255, 255};
constexpr Rgba kOrange{250, 130, 10, 255};

// The picture's pixel at x, y: gradients in red and green and a one-pixel checker in blue, so
// that a picture shifted by a fraction of a pixel or a seam between slices shows.
Rgba PicturePixel(int x, int y)
{
    return {x * 4, y * 4, ((x ^ y) & 1) ? 200 : 40, 255};
}

// A square [-1, 1] x [-1, 1] in its plane of one colour (unlit, untextured).
Pointer<TriMesh> ColouredSquare(const ColorRGBA& colour)
{
    auto* vertices = new Vector3Array({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
    Pointer<TriMesh> mesh = new TriMesh(vertices, new IntArray({0, 1, 2, 0, 2, 3}));
    Paint(*mesh, colour);
    return mesh;
}

// The offscreen fixture with two pictures in its folder: "menu.png", PicturePixel over the
// whole screen, and "orange.png", 8 x 8 of one colour.
class ScreenImageTest : public OffscreenSceneTest {
protected:
    void SetUp() override
    {
        OffscreenSceneTest::SetUp();
        std::vector<unsigned char> pixels;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Rgba p = PicturePixel(x, y);
                pixels.insert(pixels.end(), {(unsigned char)p.r, (unsigned char)p.g, (unsigned char)p.b});
            }
        }
        ASSERT_TRUE(WritePng(dir.File("menu.png").c_str(), kWidth, kHeight, 3, pixels.data()));
        std::vector<unsigned char> solid(8 * 8 * 3);
        for (size_t i = 0; i < solid.size(); i += 3) {
            solid[i] = kOrange.r;
            solid[i + 1] = kOrange.g;
            solid[i + 2] = kOrange.b;
        }
        ASSERT_TRUE(WritePng(dir.File("orange.png").c_str(), 8, 8, 3, solid.data()));
    }

    // The full-screen picture of menu.png as the menu and the loading screen make it.
    std::unique_ptr<ScreenImage> MenuImage(int sliceSize = 16)
    {
        auto* definition = new SlicedFileImageDefinition("menu.png", kWidth, kHeight);
        return std::make_unique<ScreenImage>(definition, 0, 0, float(kWidth), float(kHeight), float(kWidth),
                                             float(kHeight), sliceSize);
    }

    const std::vector<unsigned char>& RenderImage(ScreenImage& image)
    {
        EXPECT_TRUE(renderer->BeginScene());
        renderer->SetBackgroundColor(0, 0, 1, 1);
        renderer->ClearBuffers();
        image.Draw();
        renderer->EndScene();
        renderer->ReadFrame(frame);
        return frame;
    }

    // The number of pixels whose colour is not within 1 of the expected one.
    template <class Expected>
    int CountOff(Expected expected) const
    {
        int off = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                off += Near(At(x, y), expected(x, y)) ? 0 : 1;
        return off;
    }
};

TEST_F(ScreenImageTest, SlicedPictureCoversTheScreenTexelForPixel)
{
    std::unique_ptr<ScreenImage> image = MenuImage();
    // 64 x 64 in slices of 16: four across, four down.
    ASSERT_EQ(image->GetSliceTextures().size(), 16u);
    image->Bind(*scene);
    EXPECT_EQ(scene->GetTextureManager().GetTextureQuantity(), 16);
    scene->GetTextureManager().Update();
    const std::vector<unsigned char> first = RenderImage(*image);
    EXPECT_EQ(CountOff([](int x, int y) { return PicturePixel(x, y); }), 0);
    EXPECT_EQ(RenderImage(*image), first);

    // One slice for the whole picture draws the same pixels.
    std::unique_ptr<ScreenImage> whole = MenuImage(ScreenImage::kWholePicture);
    EXPECT_EQ(whole->GetSliceTextures().size(), 1u);
    whole->Bind(*scene);
    EXPECT_EQ(RenderImage(*whole), first);
}

TEST_F(ScreenImageTest, ReplacingThePictureFileByTextureNameChangesEverySlice)
{
    std::unique_ptr<ScreenImage> image = MenuImage();
    image->Bind(*scene);
    KroTextureManager& manager = scene->GetTextureManager();
    manager.Update();
    RenderImage(*image);
    EXPECT_EQ(CountOff([](int x, int y) { return PicturePixel(x, y); }), 0);
    // As the game's texture replacements do: every texture of the name gets the new file.
    for (int i = 0; i < manager.GetTextureQuantity(); ++i) {
        Texture* texture = manager.GetTexture(i);
        if (texture->GetName() == String("menu.png"))
            DynamicCast<FileImageDefinition>(texture->GetImageDefinition())->SetImageFileName("orange.png");
    }
    manager.Update();
    RenderImage(*image);
    EXPECT_TRUE(RegionIs(frame, kWidth, 0, 0, kWidth, kHeight, kOrange));
}

TEST_F(ScreenImageTest, AlphaFadesThePictureOverWhatLiesBelow)
{
    std::unique_ptr<ScreenImage> image = MenuImage();
    image->Bind(*scene);
    for (float alpha : {0.0f, 0.5f, 1.0f}) {
        image->SetAlpha(alpha);
        RenderImage(*image);
        auto mixed = [alpha](int x, int y) {
            const Rgba p = PicturePixel(x, y);
            auto mix = [alpha](int picture, int below) { return int(std::lround(picture * alpha + below * (1 - alpha))); };
            // The frame's alpha is blended by the same factors (the picture's alpha is the
            // faded one).
            return Rgba{mix(p.r, kBackground.r), mix(p.g, kBackground.g), mix(p.b, kBackground.b),
                        mix(int(std::lround(255 * alpha)), 255)};
        };
        EXPECT_EQ(CountOff(mixed), 0) << "alpha " << alpha;
    }
    image->SetAlpha(0);
    RenderImage(*image);
    EXPECT_TRUE(RegionIs(frame, kWidth, 0, 0, kWidth, kHeight, kBackground));
    // Out of range and not-a-number alphas are clamped.
    image->SetAlpha(3);
    EXPECT_EQ(image->GetAlpha(), 1.0f);
    image->SetAlpha(std::nanf(""));
    EXPECT_EQ(image->GetAlpha(), 0.0f);
}

TEST_F(ScreenImageTest, RectangleOfTheReferenceScreenKeepsItsPlace)
{
    // The top right quarter of a 128 x 96 reference screen, an 8 x 8 picture shown at 32 x 24.
    auto* definition = new SlicedFileImageDefinition("orange.png", 32, 24);
    ScreenImage image(definition, 64, 0, 64, 48, 128, 96, 256);
    image.Bind(*scene);
    RenderImage(image);
    EXPECT_TRUE(RegionIs(frame, kWidth, 32, 0, 64, 32, kOrange));
    EXPECT_TRUE(RegionIs(frame, kWidth, 0, 0, 32, kHeight, kBackground));
    EXPECT_TRUE(RegionIs(frame, kWidth, 32, 32, 64, kHeight, kBackground));
}

TEST_F(ScreenImageTest, HostedSceneIsDrawnOverThePicture)
{
    // The loading screen's animation: a scene without depth test or writing, scaled by 0.06 and
    // moved near the top right corner, showing one frame at a time.
    std::unique_ptr<ScreenImage> image = MenuImage();
    Pointer<Node> animation = new Node;
    auto* depth = new ZBufferState;
    depth->Enabled = false;
    depth->Writable = false;
    animation->SetGlobalState(depth);
    animation->SetLocalScale(0.06f);
    animation->SetLocalTranslate(Vector3(0.905f, 0.87f, 0));
    Pointer<TriMesh> frames[2] = {ColouredSquare(ColorRGBA(1, 0, 0, 1)), ColouredSquare(ColorRGBA(0, 1, 0, 1))};
    for (const Pointer<TriMesh>& shown : frames)
        animation->AttachChild(shown);
    frames[1]->SetCulled(true);
    image->GetNode()->AttachChild(animation);
    // A second scene with the default states (depth tested and written) in the lower left part.
    Pointer<TriMesh> marker = ColouredSquare(ColorRGBA(1, 1, 1, 1));
    marker->SetLocalScale(0.1f);
    marker->SetLocalTranslate(Vector3(0.25f, 0.25f, 0));
    image->GetNode()->AttachChild(marker);
    image->Bind(*scene);
    image->Update(1.0);

    // The frame spans x 0.845..0.965 and y 0.81..0.93 of the picture: pixels 54..61 across and,
    // from the top, 4..11. The marker spans 0.15..0.35: pixels 10..21 across, 42..53 down.
    RenderImage(*image);
    EXPECT_TRUE(RegionIs(frame, kWidth, 55, 5, 61, 11, Rgba{255, 0, 0, 255}));
    EXPECT_TRUE(RegionIs(frame, kWidth, 10, 42, 22, 54, Rgba{255, 255, 255, 255}));
    // Everywhere else the picture is untouched.
    EXPECT_EQ(CountOff([](int x, int y) {
                  const bool nearFrame = x >= 53 && x <= 62 && y >= 3 && y <= 12;
                  const bool nearMarker = x >= 8 && x <= 24 && y >= 40 && y <= 56;
                  return nearFrame || nearMarker ? Rgba{-99, -99, -99, -99} : PicturePixel(x, y);
              }),
              (10 * 10) + (17 * 17));
    frames[0]->SetCulled(true);
    frames[1]->SetCulled(false);
    RenderImage(*image);
    EXPECT_TRUE(RegionIs(frame, kWidth, 55, 5, 61, 11, Rgba{0, 255, 0, 255}));
    // Fading the picture leaves the scene as it is.
    image->SetAlpha(0);
    RenderImage(*image);
    EXPECT_TRUE(RegionIs(frame, kWidth, 55, 5, 61, 11, Rgba{0, 255, 0, 255}));
    EXPECT_EQ(At(30, 20), kBackground);
}

TEST_F(ScreenImageTest, MissingPictureIsLoggedOnceAndNothingBreaks)
{
    auto* definition = new SlicedFileImageDefinition("gui/missing.jpg", kWidth, kHeight);
    ScreenImage image(definition, 0, 0, float(kWidth), float(kHeight), float(kWidth), float(kHeight), 16);
    image.Bind(*scene);
    scene->GetTextureManager().Update();
    RenderImage(image);
    int errors = 0;
    for (const std::wstring& line : log.Lines())
        errors += line.find(L"missing.jpg") != std::wstring::npos ? 1 : 0;
    EXPECT_EQ(errors, 1);
    // Without a definition there is no picture at all.
    ScreenImage empty(nullptr, 0, 0, 0, 0, 0, 0, 16);
    empty.Bind(*scene);
    RenderImage(empty);
    EXPECT_TRUE(RegionIs(frame, kWidth, 0, 0, kWidth, kHeight, kBackground));
}

TEST_F(ScreenImageTest, ImageTakesItsTexturesOutOfTheRendererWhenDestroyed)
{
    KroTextureManager& manager = scene->GetTextureManager();
    std::unique_ptr<ScreenImage> image = MenuImage();
    Pointer<TriMesh> hosted = ColouredSquare(ColorRGBA(1, 1, 1, 1));
    auto* effect = new Effect;
    Pointer<Texture> own = new Texture(new FileImageDefinition("orange.png"));
    effect->SetTexture(0, own);
    hosted->SetEffect(effect);
    image->GetNode()->AttachChild(hosted);
    image->Bind(*scene);
    EXPECT_EQ(manager.GetTextureQuantity(), 17);
    EXPECT_EQ(manager.GetTexture("MENU.PNG"), image->GetSliceTextures()[0]);
    image.reset();
    // The attached scene's texture may be shared and stays.
    ASSERT_EQ(manager.GetTextureQuantity(), 1);
    EXPECT_EQ(manager.GetTexture(0), own);
}

} // namespace
