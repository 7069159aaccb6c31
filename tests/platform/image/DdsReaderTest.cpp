/*
 * Tests DdsReader::Read on DDS files assembled in memory by MakeDds from a DdsHeaderFields and raw
 * level bytes. The Read helper wraps the reader's byte-pointer interface and optionally hands back
 * the error text, and Pixel cuts one pixel's bytes out of a level so whole pixels compare as
 * strings. Cases cover uncompressed BGRA, BGR and luminance data with mip levels, the three DXT
 * block formats and their alpha variants, and a list of malformed files, each of which must give
 * no image and a non-empty reason.
 */
#include "platform/image/DdsReader.h"
#include "tests/platform/image/DdsTestFiles.h"

#include <gtest/gtest.h>

namespace {

ImagePtr Read(const std::string& file, std::string* errorOut = nullptr)
{
    std::string error;
    ImagePtr image = DdsReader::Read(reinterpret_cast<const unsigned char*>(file.data()), file.size(), "t.dds", error);
    if (errorOut) {
        *errorOut = error;
    }
    return image;
}

std::string Pixel(const ImagePtr& image, int level, int x, int y)
{
    const int bpp = image->GetBytesPerPixel();
    // Rows are tightly packed, so the offset is (y * level width + x) * bytes per pixel; pixel (3,
    // 1) of a 4-wide RGBA level starts at (1 * 4 + 3) * 4 = 28.
    const unsigned char* p = image->GetData(level) + (y * image->GetWidth(level) + x) * bpp;
    return std::string(reinterpret_cast<const char*>(p), size_t(bpp));
}

} // namespace

TEST(DdsReader, ReadsUncompressedBgraWithEveryMipLevel)
{
    DdsHeaderFields f;
    f.width = 4;
    f.height = 2;
    f.mipCount = 3;
    std::string payload;
    for (int i = 0; i < 8; ++i) { // level 0: B G R A = i, 10, 20, 200
        payload += std::string{char(i), 10, 20, char(200)};
    }
    payload += std::string{1, 2, 3, 4} + std::string{5, 6, 7, 8}; // level 1: 2 x 1
    payload += std::string{9, 9, 9, 9};                             // level 2: 1 x 1
    ImagePtr image = Read(MakeDds(f, payload));
    ASSERT_TRUE(image);
    // The default masks put red in bits 16 to 23 and blue in bits 0 to 7, so each file pixel's B G
    // R A bytes come out as R G B A.
    EXPECT_EQ(image->GetFormat(), Image::RGBA8888);
    EXPECT_EQ(image->GetLevelCount(), 3);
    // Pixel (3, 1) is payload pixel 1 * 4 + 3 = 7, stored as 7, 10, 20, 200, hence 20, 10, 7, 200.
    EXPECT_EQ(Pixel(image, 0, 3, 1), (std::string{20, 10, 7, char(200)}));
    // The 2 x 1 level's second pixel, stored as 5, 6, 7, 8, comes out as 7, 6, 5, 8.
    EXPECT_EQ(Pixel(image, 1, 1, 0), (std::string{7, 6, 5, 8}));
    EXPECT_EQ(image->GetWidth(2), 1);
    EXPECT_EQ(Pixel(image, 2, 0, 0), (std::string{9, 9, 9, 9}));
}

TEST(DdsReader, ReadsRgbWithoutAlphaAndLuminance)
{
    DdsHeaderFields rgb;
    rgb.width = 1;
    rgb.height = 1;
    // 0x40 lacks the alpha bit of the default 0x41, and with no alpha mask each pixel is three
    // bytes.
    rgb.pixelFlags = 0x40;
    rgb.bitCount = 24;
    rgb.masks[3] = 0;
    ImagePtr image = Read(MakeDds(rgb, std::string{30, 20, 10}));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetFormat(), Image::RGB888);
    // Stored as 30, 20, 10 in blue, green, red order, so red is 10.
    EXPECT_EQ(Pixel(image, 0, 0, 0), (std::string{10, 20, 30}));

    DdsHeaderFields grey = rgb;
    // The luminance flag with an 8-bit mask gives one grey byte per pixel.
    grey.pixelFlags = 0x20000;
    grey.bitCount = 8;
    grey.masks[0] = 0xff;
    grey.masks[1] = grey.masks[2] = 0;
    image = Read(MakeDds(grey, std::string{77}));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetFormat(), Image::L8);
    EXPECT_EQ(Pixel(image, 0, 0, 0), std::string{77});
}

TEST(DdsReader, DecodesDxtBlocks)
{
    struct Case {
        const char* fourCC;
        std::string alphaPart;
        unsigned char expectedAlpha;
    };
    const Case cases[] = {
        {"DXT1", "", 255},
        {"DXT3", std::string(8, char(0x77)), 0x77},                       // 4-bit alpha 7 -> 119
        {"DXT5", std::string{char(90), char(10)} + std::string(6, '\0'), 90}, // every index 0: alpha0
    };
    for (const Case& c : cases) {
        DdsHeaderFields f;
        f.width = 6; // two blocks wide, the second only half used
        f.height = 4;
        // The fourCC flag makes the reader take the format from fourCC instead of the masks.
        f.pixelFlags = 0x4;
        f.fourCC = DdsFourCC(c.fourCC);
        // Pure red (5:6:5 0xF800) in the first block, pure blue (0x001F) in the second.
        const std::string payload = c.alphaPart + SolidColourBlock(0xF800) + c.alphaPart + SolidColourBlock(0x001F);
        ImagePtr image = Read(MakeDds(f, payload));
        ASSERT_TRUE(image) << c.fourCC;
        EXPECT_EQ(image->GetFormat(), Image::RGBA8888);
        // Pure red 0xF800 expands to 255, 0, 0; both first colours exceed the second colour 0, so
        // DXT1 stays in its opaque four-colour mode and gives alpha 255.
        EXPECT_EQ(Pixel(image, 0, 0, 0), (std::string{char(255), 0, 0, char(c.expectedAlpha)})) << c.fourCC;
        // Pixel (5, 3) is column 1 of the second block, the last column the 6-pixel width uses.
        EXPECT_EQ(Pixel(image, 0, 5, 3), (std::string{0, 0, char(255), char(c.expectedAlpha)})) << c.fourCC;
    }
}

TEST(DdsReader, Dxt1TransparentIndexWhenFirstColourIsNotGreater)
{
    DdsHeaderFields f;
    f.pixelFlags = 0x4;
    f.fourCC = DdsFourCC("DXT1");
    // Colour 0 (0x0000) is not greater than colour 1 (0xFFFF), which puts DXT1 into its
    // three-colour mode where index 3 means transparent black.
    std::string block = SolidColourBlock(0x0000, 0xFFFF);
    block[4] = block[5] = block[6] = block[7] = char(0xff); // index 3 everywhere: transparent black
    ImagePtr image = Read(MakeDds(f, block));
    ASSERT_TRUE(image);
    // The default 4 x 4 size makes this one block, so every pixel is all zeros.
    EXPECT_EQ(Pixel(image, 0, 2, 2), std::string(4, '\0'));
}

TEST(DdsReader, RefusesBadFilesWithAReason)
{
    DdsHeaderFields big;
    big.width = 40000;
    DdsHeaderFields zero;
    zero.height = 0;
    DdsHeaderFields cube;
    // 0x200 is the cube-map flag; six faces of payload are supplied so only the flag can cause the
    // refusal.
    cube.caps2 = 0x200;
    DdsHeaderFields dx10;
    dx10.pixelFlags = 0x4;
    dx10.fourCC = DdsFourCC("DX10");
    DdsHeaderFields mask;
    mask.bitCount = 16;
    DdsHeaderFields manyLevels;
    manyLevels.mipCount = 3; // 4x4 needs 64 + 16 + 4 bytes
    DdsHeaderFields oddBits;
    oddBits.bitCount = 12;
    struct Case {
        const char* what;
        std::string file;
    };
    // A valid default file: 4 x 4 pixels of 32 bits need 64 bytes, and the truncation cases cut it
    // short.
    const std::string full = MakeDds(DdsHeaderFields{}, std::string(64, 'x'));
    // The short header stops inside the 4 signature and 124 header bytes, the bad header size puts
    // 100 where 124 belongs, the mask case declares 16 bits while the alpha mask uses bits 24 to
    // 31, and the mip case supplies 80 of the 84 bytes its three levels need.
    const Case cases[] = {
        {"short header", full.substr(0, 100)},
        {"truncated pixels", full.substr(0, full.size() - 1)},
        {"bad header size", "DDS " + std::string(1, char(100)) + full.substr(5)},
        {"too large", MakeDds(big, "")},
        {"zero height", MakeDds(zero, std::string(64, 'x'))},
        {"cube map", MakeDds(cube, std::string(64 * 6, 'x'))},
        {"dx10", MakeDds(dx10, std::string(64, 'x'))},
        {"mask beyond bit count", MakeDds(mask, std::string(32, 'x'))},
        {"missing mip levels", MakeDds(manyLevels, std::string(64 + 16, 'x'))},
        {"odd bit count", MakeDds(oddBits, std::string(64, 'x'))},
        {"not dds", "PNG not at all"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Read(c.file, &error)) << c.what;
        // Every refusal must also fill in the reason.
        EXPECT_FALSE(error.empty()) << c.what;
    }
}
