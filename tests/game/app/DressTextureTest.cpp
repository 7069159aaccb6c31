/*
 * Tests DressTextureDefinition::CreateImage, which builds an RGBA8888 image from the material's
 * diffuse colour as base, a detail image on top, an optional blend map that mixes in the detail
 * colour, and an optional shirt image, with alpha taken from the material's diffuse alpha. Uniform
 * builds one-level source images of a single repeated pixel, At reads one pixel of the result, and
 * Definition wires the layers into a definition. The cases compare pixels with hand-computed
 * values, check every mip level, and cover mismatched sizes, a missing or unusable detail image
 * and a missing material.
 */
#include "game/app/DressTextureDefinition.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// An image of one level whose every pixel holds the bytes.
ImagePtr Uniform(int format, int width, int height, std::vector<unsigned char> pixel, const char* name = "source")
{
    // One level only, so any further levels in the result must come from CreateImage itself.
    auto image = std::make_shared<Image>(format, width, height, 1, name);
    std::vector<unsigned char> bytes;
    for (int i = 0; i < width * height; ++i)
        bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    // SetData is expected to accept the bytes, so `pixel` must hold as many bytes as the format
    // uses per pixel: 3 for RGB888, 4 for RGBA8888, 1 for L8.
    EXPECT_TRUE(image->SetData(0, bytes));
    return image;
}

using Pixel = std::array<int, 4>;

Pixel At(const Image& image, int level = 0, int x = 0, int y = 0)
{
    // Assumes 4 bytes per pixel, so it is valid only on RGBA8888 images, which is what CreateImage
    // must produce. Example: pixel (1, 1) of a level 2 wide starts at byte (1 × 2 + 1) × 4 = 12.
    const unsigned char* p = image.GetData(level) + (size_t(y) * size_t(image.GetWidth(level)) + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Base colour (255, 127, 63) with alpha 153 from the material, detail colour (0, 255, 0).
Du3::Pointer<DressTextureDefinition> Definition(ImagePtr detail, ImagePtr blend = nullptr, ImagePtr shirt = nullptr)
{
    Du3::Pointer<DressTextureDefinition> definition = new DressTextureDefinition;
    auto* material = new Du3::MaterialState;
    // The alpha 0.6 gives 0.6 × 255 = 153, the alpha every case below expects.
    material->Diffuse = ColorRGBA(1.0f, 0.5f, 0.25f, 0.6f);
    definition->SetMaterial(material);
    definition->SetDetailColor(ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
    definition->SetDetailImage(std::move(detail));
    definition->SetBlendImage(std::move(blend));
    definition->SetShirtImage(std::move(shirt));
    return definition;
}

TEST(DressTextureTest, LayersComposeAsHandComputed)
{
    struct Case {
        const char* what;
        ImagePtr detail, blend, shirt;
        Pixel expected;
    };
    // Alpha 0 makes the detail contribute nothing, so its 9s never appear and each case isolates
    // the layer above it; without other layers the result is the base, 254, 126, 62.
    const ImagePtr clearDetail = Uniform(Image::RGBA8888, 2, 2, {9, 9, 9, 0});
    const Case cases[] = {
        {"a 24-bit detail image replaces everything below it", Uniform(Image::RGB888, 2, 2, {10, 20, 30}),
         Uniform(Image::L8, 2, 2, {128}), nullptr, {10, 20, 30, 153}},
        {"a 32-bit detail image blends by its alpha", Uniform(Image::RGBA8888, 2, 2, {100, 200, 50, 64}), nullptr,
         nullptr, {215, 144, 59, 153}},
        {"the blend map mixes in the detail colour", clearDetail, Uniform(Image::L8, 2, 2, {128}), nullptr,
         {125, 189, 30, 153}},
        {"the blend map reads the first byte of each pixel", clearDetail, Uniform(Image::RGB888, 2, 2, {128, 0, 255}),
         nullptr, {125, 189, 30, 153}},
        {"an opaque 32-bit shirt covers the rest", clearDetail, nullptr,
         Uniform(Image::RGBA8888, 2, 2, {200, 0, 100, 255}), {199, 0, 99, 153}},
        {"a 24-bit shirt replaces the rest", clearDetail, nullptr, Uniform(Image::RGB888, 2, 2, {1, 2, 3}),
         {1, 2, 3, 153}},
        {"without blend map or shirt a clear detail shows the base", clearDetail, nullptr, nullptr,
         {254, 126, 62, 153}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImagePtr image = Definition(c.detail, c.blend, c.shirt)->CreateImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetFormat(), Image::RGBA8888);
        // Both the first and the last pixel are checked, so a layer applied to only part of the
        // image fails.
        EXPECT_EQ(At(*image), c.expected);
        EXPECT_EQ(At(*image, 0, 1, 1), c.expected);
    }
}

TEST(DressTextureTest, EveryLevelDownToOnePixelIsComposed)
{
    // One-level sources (as a JPEG decodes): their levels are built on copies.
    ImagePtr detail = Uniform(Image::RGBA8888, 8, 2, {9, 9, 9, 0});
    ImagePtr blend = Uniform(Image::L8, 8, 2, {128});
    // The same blend value as in the 2×2 case, so every level must hold the same mixed pixel.
    ImagePtr image = Definition(detail, blend)->CreateImage();
    ASSERT_NE(image, nullptr);
    // Each level halves each side, never below 1: 8×2 → 4×1 → 2×1 → 1×1, four levels in all.
    const int sizes[][2] = {{8, 2}, {4, 1}, {2, 1}, {1, 1}};
    ASSERT_EQ(image->GetLevelCount(), 4);
    for (int level = 0; level < 4; ++level) {
        EXPECT_EQ(image->GetWidth(level), sizes[level][0]);
        EXPECT_EQ(image->GetHeight(level), sizes[level][1]);
        EXPECT_EQ(At(*image, level), (Pixel{125, 189, 30, 153})) << level;
    }
    // The sources keep their single level, so the levels are built on copies and the caller's
    // images are left unchanged.
    EXPECT_EQ(detail->GetLevelCount(), 1);
    EXPECT_EQ(blend->GetLevelCount(), 1);
}

TEST(DressTextureTest, TheGlassGetsItsMaterialAlpha)
{
    Du3::Pointer<DressTextureDefinition> definition = Definition(Uniform(Image::RGB888, 1, 1, {5, 5, 5}));
    // Changed after Definition, through GetMaterial, so CreateImage must read the material when it
    // runs.
    definition->GetMaterial()->Diffuse = ColorRGBA(0.2f, 0.2f, 0.2f, 0.3f);
    ImagePtr image = definition->CreateImage();
    ASSERT_NE(image, nullptr);
    // 0.3 × 255 = 76.5, which is stored as 76; the 24-bit detail replaces the colour but not the
    // alpha.
    EXPECT_EQ(At(*image)[3], 76);
}

TEST(DressTextureTest, LayersOfAnotherSizeAreLeftOutOnce)
{
    LogCapture log;
    const ImagePtr detail = Uniform(Image::RGBA8888, 8, 2, {9, 9, 9, 0}, "detail");
    Du3::Pointer<DressTextureDefinition> definition =
        Definition(detail, Uniform(Image::L8, 2, 8, {128}, "blend"), Uniform(Image::RGB888, 4, 4, {1, 2, 3}, "shirt"));
    // Two calls on one definition: the 2×8 blend map and the 4×4 shirt do not match the 8×2
    // detail, so both are dropped and the base shows through each time.
    for (int i = 0; i < 2; ++i) {
        ImagePtr image = definition->CreateImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(At(*image), (Pixel{254, 126, 62, 153}));
        // Level 3 is the 1×1 level of the 8×2 detail, so the dropped layers are also absent from
        // the smallest level.
        EXPECT_EQ(At(*image, 3), (Pixel{254, 126, 62, 153}));
    }
    int reports = 0;
    for (const std::wstring& line : log.Lines())
        reports += line.find(L"left out") != std::wstring::npos;
    // Across both calls and both mismatched layers, exactly one log line mentions leaving a layer
    // out.
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(log.Contains(L"blend image blend (2x8) does not match detail image detail (8x2)"));
}

TEST(DressTextureTest, WithoutAUsableDetailImageThereIsNoImage)
{
    LogCapture log;
    // Three ways to get no image: no detail image, a detail image of one-byte pixels, and a detail
    // image with zero width and height.
    EXPECT_EQ(Definition(nullptr)->CreateImage(), nullptr);
    EXPECT_EQ(Definition(Uniform(Image::L8, 2, 2, {7}, "grey"))->CreateImage(), nullptr);
    EXPECT_EQ(Definition(std::make_shared<Image>(Image::RGB888, 0, 0, 1))->CreateImage(), nullptr);
    EXPECT_TRUE(log.Contains(L"detail image grey has no pixels of 3 or 4 bytes"));

    // Without a material the base is the default diffuse colour.
    Du3::Pointer<DressTextureDefinition> definition = new DressTextureDefinition;
    definition->SetDetailImage(Uniform(Image::RGBA8888, 1, 1, {0, 0, 0, 0}));
    ImagePtr image = definition->CreateImage();
    ASSERT_NE(image, nullptr);
    // Black detail at alpha 0 leaves the base, here the default diffuse colour, which comes out as
    // 203 with full alpha 255.
    EXPECT_EQ(At(*image), (Pixel{203, 203, 203, 255}));
}

} // namespace
