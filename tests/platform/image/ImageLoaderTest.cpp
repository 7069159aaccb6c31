/*
 * Tests the image code end to end: ImageLoader::Load reading PNG, JPEG and DDS files through a
 * ResourceReader over a temporary folder, Image's level bookkeeping, and DecodeImage's refusals of
 * damaged PNG and JPEG bytes. Test pictures are written with WritePng and with stb_image_write,
 * whose implementation this file compiles with static linkage and one warning silenced around the
 * header. Damaged inputs are made by patching fields of a valid file at offsets taken from the PNG
 * and JPEG layouts, and each refusal is checked against its exact error text.
 */
#include "platform/image/ImageDecoder.h"
#include "platform/image/ImageLoader.h"
#include "platform/image/PngWriter.h"
#include "tests/platform/image/DdsTestFiles.h"
#include "tests/support/TempDir.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// A 16 x 8 picture: left half red, right half blue.
std::vector<unsigned char> HalfRedHalfBlue()
{
    // Three bytes per pixel in rows of 16; channel 0 is set for x < 8 and channel 2 from x = 8, so
    // the halves meet between columns 7 and 8.
    std::vector<unsigned char> rgb(16 * 8 * 3, 0);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            rgb[(y * 16 + x) * 3 + (x < 8 ? 0 : 2)] = 255;
        }
    }
    return rgb;
}

void WriteJpeg(const std::string& path, const std::vector<unsigned char>& rgb, int w, int h)
{
    // Writes three-channel JPEG at quality 95.
    ASSERT_TRUE(stbi_write_jpg(path.c_str(), w, h, 3, rgb.data(), 95));
}

} // namespace

TEST(ImageLoader, LoadsPngAndJpegThroughTheReader)
{
    TempDir dir;
    const auto rgb = HalfRedHalfBlue();
    ASSERT_TRUE(WritePng(dir.File("a.png").c_str(), 16, 8, 3, rgb.data()));
    std::filesystem::create_directory(dir.Path() / "textures");
    WriteJpeg(dir.File("textures/b.jpg"), rgb, 16, 8);
    // The reader looks names up relative to the temporary folder.
    ResourceReader reader = PlainFileReader(dir.Path().string().c_str());

    ImagePtr png = ImageLoader::Load(reader, "a.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->GetFormat(), Image::RGB888);
    EXPECT_EQ(png->GetName(), "a.png");
    // PNG is lossless, so the decoded bytes equal the source exactly.
    EXPECT_EQ(std::vector<unsigned char>(png->GetData(), png->GetData() + png->GetDataSize()), rgb);

    // Backslashes separate folders as slashes do; JPEG is lossy, so colours are compared roughly.
    ImagePtr jpeg = ImageLoader::Load(reader, "textures\\b.jpg");
    ASSERT_TRUE(jpeg);
    ASSERT_EQ(jpeg->GetWidth(), 16);
    ASSERT_EQ(jpeg->GetHeight(), 8);
    // Samples row 4 at columns 2 and 13, several pixels away from the colour edge at column 8,
    // where compression smears the two colours together.
    const unsigned char* left = jpeg->GetData() + (4 * 16 + 2) * 3;
    const unsigned char* right = jpeg->GetData() + (4 * 16 + 13) * 3;
    EXPECT_GT(left[0], 230);
    EXPECT_LT(left[2], 25);
    EXPECT_GT(right[2], 230);
    EXPECT_LT(right[0], 25);
}

TEST(ImageLoader, CombinesAnAlphaFileAndBuildsMipLevels)
{
    TempDir dir;
    DdsHeaderFields f;
    f.width = 2;
    f.height = 2;
    // Two levels: the 2 x 2 base and a 1 x 1.
    f.mipCount = 2;
    f.pixelFlags = 0x40;
    f.bitCount = 24;
    f.masks[3] = 0;
    // BGR: every pixel (r, g, b) = (100, 50, 0), the 1 x 1 level anything.
    WriteFileBytes(dir.File("c.dds"), MakeDds(f, std::string{0, 50, 100, 0, 50, 100, 0, 50, 100, 0, 50, 100, 1, 2, 3}));
    const unsigned char alpha[4] = {0, 100, 200, 250};
    // A one-channel PNG of the same 2 x 2 size supplies the alpha values.
    ASSERT_TRUE(WritePng(dir.File("a.png").c_str(), 2, 2, 1, alpha));
    // The second name is the alpha file; its grey values become the fourth channel of the DDS
    // colours.
    ImagePtr image = ImageLoader::Load(PlainFileReader(dir.Path().string().c_str()), "c.dds", "a.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetFormat(), Image::RGBA8888);
    ASSERT_EQ(image->GetLevelCount(), 2);
    const unsigned char* p = image->GetData(0);
    // Stored BGR 0, 50, 100 reads as RGB 100, 50, 0, and alpha comes from the PNG in pixel order,
    // 0 and then 100.
    EXPECT_EQ(std::vector<unsigned char>(p, p + 8), (std::vector<unsigned char>{100, 50, 0, 0, 100, 50, 0, 100}));
    const unsigned char* small = image->GetData(1);
    // The 1 x 1 level is rebuilt from level 0 rather than taken from the file's 1, 2, 3: alpha (0
    // + 100 + 200 + 250) / 4 = 137.5 rounds to 138.
    EXPECT_EQ(std::vector<unsigned char>(small, small + 4), (std::vector<unsigned char>{100, 50, 0, 138}));
}

TEST(ImageLoader, MissingCorruptOrMismatchedFilesGiveNoImage)
{
    TempDir dir;
    const auto rgb = HalfRedHalfBlue();
    ASSERT_TRUE(WritePng(dir.File("c.png").c_str(), 16, 8, 3, rgb.data()));
    ASSERT_TRUE(WritePng(dir.File("small.png").c_str(), 8, 8, 3, rgb.data()));
    std::string corrupt = ReadFileBytes(dir.File("c.png"));
    // Half of a valid PNG, so its data stops partway.
    corrupt.resize(corrupt.size() / 2);
    WriteFileBytes(dir.File("half.png"), corrupt);
    // Begins like a JPEG but holds nothing decodable after that.
    WriteFileBytes(dir.File("junk.jpg"), "\xff\xd8\xff garbage");
    ResourceReader reader = PlainFileReader(dir.Path().string().c_str());
    EXPECT_FALSE(ImageLoader::Load(reader, "missing.png"));
    EXPECT_FALSE(ImageLoader::Load(reader, "half.png"));
    EXPECT_FALSE(ImageLoader::Load(reader, "junk.jpg"));
    // An alpha file of 8 x 8 against the 16 x 8 colour image fails the whole load, as does a
    // missing alpha file.
    EXPECT_FALSE(ImageLoader::Load(reader, "c.png", "small.png"));
    EXPECT_FALSE(ImageLoader::Load(reader, "c.png", "missing.png"));
    // A default-constructed reader finds no files.
    EXPECT_FALSE(ImageLoader::Load(ResourceReader(), "c.png"));
}

TEST(Image, LevelsHalveDownToOnePixelAndSetDataChecksSizes)
{
    // Asking for far more levels than exist yields only the full chain.
    Image image(Image::RGBA8888, 8, 2, 0x7FFFFFFF);
    ASSERT_EQ(image.GetLevelCount(), 4);
    // Each side halves and stops at 1: the height reaches 1 after one step and stays there while
    // the width goes on down to 1.
    const int expected[4][2] = {{8, 2}, {4, 1}, {2, 1}, {1, 1}};
    for (int level = 0; level < 4; ++level) {
        EXPECT_EQ(image.GetWidth(level), expected[level][0]);
        EXPECT_EQ(image.GetHeight(level), expected[level][1]);
    }
    // Level 1 is 4 x 1 RGBA and takes exactly 4 * 1 * 4 = 16 bytes, so 15 are refused.
    EXPECT_FALSE(image.SetData(1, std::vector<unsigned char>(15)));
    EXPECT_TRUE(image.SetData(1, std::vector<unsigned char>(16, 7)));
    EXPECT_EQ(image.GetData(1)[15], 7);
    // Level 4 does not exist: nothing can be set there and GetData gives nullptr.
    EXPECT_FALSE(image.SetData(4, std::vector<unsigned char>(4)));
    EXPECT_EQ(image.GetData(4), nullptr);
    // A zero side, a bare number as format and a width one past kMaxSize each make the image
    // invalid.
    EXPECT_FALSE(Image(Image::RGB888, 0, 4, 1).IsValid());
    EXPECT_FALSE(Image(7, 4, 4, 1).IsValid());
    EXPECT_FALSE(Image(Image::L8, Image::kMaxSize + 1, 1, 1).IsValid());
}

TEST(ImageDecoder, APngChunkLongerThanTheFileIsRefusedBeforeDecoding)
{
    TempDir dir;
    const std::vector<unsigned char> rgb = HalfRedHalfBlue();
    ASSERT_TRUE(WritePng(dir.File("good.png").c_str(), 16, 8, 3, rgb.data()));
    std::string bytes = ReadFileBytes(dir.File("good.png"));
    std::string error;
    auto data = [&] { return reinterpret_cast<const unsigned char*>(bytes.data()); };
    ASSERT_TRUE(DecodeImage(data(), bytes.size(), "good.png", error)) << error;

    // The image data claims just under 2 GiB: what the decoder would have set aside for it.
    const size_t idat = bytes.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    // The four bytes before the chunk type are its big-endian length field.
    bytes.replace(idat - 4, 4, std::string("\x7F\xFF\xFF\xF0", 4));
    EXPECT_FALSE(DecodeImage(data(), bytes.size(), "claims.png", error));
    EXPECT_EQ(error, "PNG chunk longer than the file");
    // A file cut off inside its image data is refused the same way.
    std::string cut = ReadFileBytes(dir.File("good.png"));
    // Ten bytes past the chunk type keeps only six bytes of the image data.
    cut.resize(idat + 10);
    EXPECT_FALSE(DecodeImage(reinterpret_cast<const unsigned char*>(cut.data()), cut.size(), "cut.png", error));
    EXPECT_EQ(error, "PNG chunk longer than the file");
}

TEST(ImageDecoder, AJpegHuffmanTableOfMoreThan256CodesIsRefused)
{
    TempDir dir;
    WriteJpeg(dir.File("good.jpg"), HalfRedHalfBlue(), 16, 8);
    std::string bytes = ReadFileBytes(dir.File("good.jpg"));
    std::string error;
    auto data = [&] { return reinterpret_cast<const unsigned char*>(bytes.data()); };
    ASSERT_TRUE(DecodeImage(data(), bytes.size(), "good.jpg", error)) << error;

    // After the two marker bytes come a two-byte length and a class and id byte, so offsets 5 to
    // 20 are the sixteen counts of codes per length.
    size_t table = bytes.find("\xFF\xC4");
    ASSERT_NE(table, std::string::npos);
    for (size_t i = table + 5; i < table + 21; ++i)
        bytes[i] = 17; // 16 x 17 = 272 codes
    EXPECT_FALSE(DecodeImage(data(), bytes.size(), "bad.jpg", error));
    EXPECT_EQ(error, "bad JPEG Huffman table");
}

TEST(ImageDecoder, AJpegScanUsingATableTheFileNeverDefinedIsRefused)
{
    TempDir dir;
    WriteJpeg(dir.File("good.jpg"), HalfRedHalfBlue(), 16, 8);
    const std::string good = ReadFileBytes(dir.File("good.jpg"));
    const size_t scan = good.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    // Offset 4 past the scan marker, after the marker and its two-byte length, is the number of
    // components in the scan.
    ASSERT_GE(good[scan + 4], 1) << "components in the scan";
    // The first component's tables: DC table 3, then AC table 3; the file defines tables 0 and 1.
    for (const unsigned char tables : {0x30, 0x03}) {
        std::string bytes = good;
        // Offset 6 is the first component's table byte, with the DC table in the high nibble and
        // the AC table in the low one.
        bytes[scan + 6] = static_cast<char>(tables);
        std::string error;
        EXPECT_FALSE(DecodeImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), "bad.jpg", error))
            << int(tables);
        EXPECT_EQ(error, "bad JPEG Huffman table");
    }
}

// A refused picture is refused for its real reason, not for what the decoder's last format test
// said about it.
TEST(ImageDecoder, NamesWhyAPictureIsRefused)
{
    TempDir dir;
    const std::vector<unsigned char> rgb = HalfRedHalfBlue();
    ASSERT_TRUE(WritePng(dir.File("good.png").c_str(), 16, 8, 3, rgb.data()));
    WriteJpeg(dir.File("good.jpg"), rgb, 16, 8);
    const std::string png = ReadFileBytes(dir.File("good.png"));
    const std::string jpeg = ReadFileBytes(dir.File("good.jpg"));
    const size_t frame = jpeg.find("\xFF\xC0");
    const size_t scan = jpeg.find("\xFF\xDA");
    ASSERT_NE(frame, std::string::npos);
    ASSERT_NE(scan, std::string::npos);
    // IHDR's width and height sit big-endian at offsets 16 and 20, after the 8-byte signature and
    // the chunk's length and type.
    const auto pngOfSize = [&](uint32_t width, uint32_t height) {
        std::string bytes = png;
        for (int i = 0; i < 4; ++i) {
            bytes[size_t(16 + i)] = static_cast<char>(width >> (24 - 8 * i));
            bytes[size_t(20 + i)] = static_cast<char>(height >> (24 - 8 * i));
        }
        return bytes;
    };
    // Offsets 5 to 8 past the frame marker hold height and then width, each big-endian, after the
    // two-byte length and the precision byte.
    const auto jpegOfSize = [&](uint16_t width, uint16_t height) {
        std::string bytes = jpeg;
        bytes[frame + 5] = static_cast<char>(height >> 8);
        bytes[frame + 6] = static_cast<char>(height);
        bytes[frame + 7] = static_cast<char>(width >> 8);
        bytes[frame + 8] = static_cast<char>(width);
        return bytes;
    };
    struct Case {
        std::string bytes;
        const char* error;
    };
    // 32769 x 1 is refused though its area is small, so each side is limited on its own, and a
    // zero width counts as out of range too.
    const Case cases[] = {
        {pngOfSize(32768, 32768), "image size out of range"},
        {pngOfSize(1u << 31, 8), "image size out of range"},
        {pngOfSize(32769, 1), "image size out of range"},
        {pngOfSize(0, 8), "image size out of range"},
        {jpegOfSize(65535, 65535), "image size out of range"},
        {jpegOfSize(40000, 8), "image size out of range"},
        // Cut off in the headers, in the scan header, in the entropy-coded data, before the end.
        {jpeg.substr(0, frame + 4), "truncated JPEG"},
        {jpeg.substr(0, scan + 6), "truncated JPEG"},
        {jpeg.substr(0, (scan + jpeg.size()) / 2), "truncated JPEG"},
        {jpeg.substr(0, jpeg.size() - 2), "truncated JPEG"},
        {png.substr(0, 30), "truncated PNG"},
        {png.substr(0, png.size() - 6), "truncated PNG"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(DecodeImage(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), "x", error));
        EXPECT_EQ(error, c.error) << c.bytes.size();
    }
    // The largest size the game takes still goes to the decoder (which finds the data too short).
    const std::string largest = pngOfSize(8192, 8192);
    std::string error;
    EXPECT_FALSE(DecodeImage(reinterpret_cast<const unsigned char*>(largest.data()), largest.size(), "x", error));
    // Only the size check is ruled out as the reason; which later error is named is left open.
    EXPECT_NE(error, "image size out of range");
}
