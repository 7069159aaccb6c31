/*
 * Tests for `WritePng` and `PngWriter` that write pictures into a temporary folder and check them
 * in two ways. libpng's simplified reader decodes the pixels back, and the file bytes are walked
 * chunk by chunk so CRCs, chunk order, header bytes and the inflated, still filtered rows can be
 * checked directly. `ReadPng`, `BigEndianAt` and `InflateImageData` all work on what
 * `ReadFileBytes` returns. Further cases cover a symlink planted beside the target and the new
 * file's mode. They also cover one `PngWriter` reused across differing pictures, compared byte for
 * byte with `WritePng`, and refused arguments that leave no file behind.
 */
#include "platform/image/PngWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

// `colourType` stays -1 until `ReadPng` has read a header, so a failed read is visible in it.
struct PngInfo {
    int width = 0, height = 0, colourType = -1;
    std::vector<unsigned char> pixels;
};

// Opens the file, records the header's size and format, then asks libpng to convert to `format`
// while decoding. Returns false if the file cannot be opened or decoding fails.
bool ReadPng(const std::string& path, PngInfo& out, png_uint_32 format = PNG_FORMAT_RGB)
{
    png_image image;
    // The simplified API needs the `png_image` zeroed with only its version set before
    // `begin_read`; leftover stack bytes would be taken as options.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    out.width = int(image.width);
    out.height = int(image.height);
    out.colourType = image.format == PNG_FORMAT_RGB ? 2 : int(image.format);
    // The requested format is set before `PNG_IMAGE_SIZE`, so the buffer matches the converted
    // layout. For example, 5x3 RGB gives 45 bytes; a row stride of 0 means rows are packed.
    image.format = format;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
}

// PNG stores chunk lengths and CRCs as four big-endian bytes. There is no bounds check, so callers
// keep `at + 12` within the file.
uint32_t BigEndianAt(const std::string& file, size_t at)
{
    return png_get_uint_32(reinterpret_cast<png_const_bytep>(file.data() + at));
}

// The raw, still filtered rows of the file's image data: each begins with its filter byte.
std::vector<unsigned char> InflateImageData(const std::string& file, size_t capacity = 1 << 16)
{
    // The walk skips the 8-byte signature. Each chunk is 4 length bytes, 4 type bytes, the data
    // and a 4-byte CRC, hence the step of `12 + length`. IDAT data is joined because one zlib
    // stream may be split across several chunks.
    std::string compressed;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = BigEndianAt(file, at);
        if (file.compare(at + 4, 4, "IDAT") == 0) {
            compressed += file.substr(at + 8, length);
        }
        at += 12 + length;
    }
    // `capacity` caps the inflated size. A larger stream makes `uncompress` fail and, like a
    // corrupt stream, yields an empty vector.
    std::vector<unsigned char> raw(capacity);
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK) {
        return {};
    }
    // Shrinks to the bytes actually inflated, so callers can compare against the expected row
    // total.
    raw.resize(rawSize);
    return raw;
}

} // namespace

TEST(PngWriter, EveryChunkCarriesItsCrcAndTheFileEndsWithIend)
{
    // One band, several bands, and image data of more than one IDAT chunk (noise hardly shrinks).
    struct Case {
        int width, height;
    };
    TempDir dir;
    for (const Case c : {Case{1, 1}, Case{131, 301}, Case{700, 600}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // Deterministic noise: a linear congruential step, keeping the top byte of the state each
        // time.
        std::vector<unsigned char> rgb(size_t(c.width * c.height * 3));
        uint32_t state = 99;
        for (unsigned char& value : rgb) {
            state = state * 1664525u + 1013904223u;
            value = static_cast<unsigned char>(state >> 24);
        }
        const std::string path = dir.File("crc.png");
        ASSERT_TRUE(WritePng(path.c_str(), c.width, c.height, 3, rgb.data()));
        const std::string file = ReadFileBytes(path);
        // Every PNG starts with this fixed 8-byte signature.
        ASSERT_EQ(file.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
        std::vector<std::string> types;
        size_t at = 8;
        while (at + 12 <= file.size()) {
            const uint32_t length = BigEndianAt(file, at);
            // The declared length must leave room for the CRC before anything past it is read; a
            // bad length stops this case instead of reading beyond the file.
            ASSERT_LE(size_t(length), file.size() - at - 12);
            const auto* typeAndData = reinterpret_cast<const Bytef*>(file.data() + at + 4);
            // A chunk's CRC covers its type and data but not its length field, hence 4 + length
            // bytes starting at the type.
            EXPECT_EQ(uint32_t(crc32(0, typeAndData, uInt(4 + length))), BigEndianAt(file, at + 8 + length))
                << "chunk " << types.size() << " " << file.substr(at + 4, 4);
            types.push_back(file.substr(at + 4, 4));
            at += 12 + length;
        }
        // The walk must land exactly on the end: no trailing bytes and no chunk cut short.
        EXPECT_EQ(at, file.size());
        ASSERT_GE(types.size(), 3u);
        EXPECT_EQ(types.front(), "IHDR");
        EXPECT_EQ(types.back(), "IEND");
        // 700x600 RGB noise inflates to 600 rows of 2101 bytes and hardly compresses, so at least
        // IHDR, two IDAT chunks and IEND are expected.
        if (c.width == 700) {
            EXPECT_GE(types.size(), 4u) << "the image data spans two IDAT chunks";
        }
    }
}

TEST(PngWriter, WritesRgbThatLibpngReadsBackWithSubFilteredRows)
{
    TempDir dir;
    const int w = 5, h = 3;
    std::vector<unsigned char> rgb(w * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = static_cast<unsigned char>(i * 37 + 11);
    }
    const std::string path = dir.File("frame.png");
    ASSERT_TRUE(WritePng(path.c_str(), w, h, 3, rgb.data()));
    PngInfo info;
    ASSERT_TRUE(ReadPng(path, info));
    EXPECT_EQ(info.width, w);
    EXPECT_EQ(info.height, h);
    EXPECT_EQ(info.pixels, rgb);

    const std::string file = ReadFileBytes(path);
    ASSERT_GT(file.size(), 33u);
    // Offsets come from the header layout: 8 signature bytes plus 8 for IHDR's length and type,
    // plus 4 each for width and height, puts bit depth at 24 and colour type at 25.
    EXPECT_EQ(file[25], 2) << "colour type RGB";
    EXPECT_EQ(file[24], 8) << "bit depth";
    const std::vector<unsigned char> raw = InflateImageData(file);
    // Each row is one filter byte plus 5 * 3 pixel bytes, so 3 rows give 48 bytes.
    ASSERT_EQ(raw.size(), size_t(h * (1 + w * 3)));
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(raw[size_t(y * (1 + w * 3))], PNG_FILTER_VALUE_SUB) << "row " << y;
    }
    // Only the picture remains; no temporary file is left in the folder.
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"frame.png"});
}

// A link planted under the name a writer with a fixed temporary name would use is not written
// through; the picture gets the mode a new file gets (the umask's), as before.
TEST(PngWriter, WritesNothingThroughALinkBesideTheTarget)
{
    TempDir dir;
    WriteFileBytes(dir.File("victim.txt"), "keep me");
    // The link points at `victim.txt`, so writing through it would overwrite that file.
    std::filesystem::create_symlink("victim.txt", dir.File("frame.png.tmp"));
    const unsigned char grey[16 * 16] = {};
    ASSERT_TRUE(WritePng(dir.File("frame.png").c_str(), 16, 16, 1, grey));
    EXPECT_EQ(ReadFileBytes(dir.File("victim.txt")), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("frame.png.tmp")));
    // The planted link is neither removed nor replaced.
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"frame.png", "frame.png.tmp", "victim.txt"}));
    // The umask can only be read by setting it, so it is restored at once.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat info {};
    ASSERT_EQ(stat(dir.File("frame.png").c_str(), &info), 0);
    // For example, a mask of 022 gives 0644.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(PngWriter, LargePicturesInEveryChannelCountReadBackExactly)
{
    // Tall enough to be deflated in several bands, which must join into one valid stream.
    struct Case {
        int channels;
        png_uint_32 format;
        int colourType;
    };
    // Colour types 0, 2 and 6 are what byte 25 of the header must hold for 1, 3 and 4 channels.
    const Case cases[] = {{1, PNG_FORMAT_GRAY, 0}, {3, PNG_FORMAT_RGB, 2}, {4, PNG_FORMAT_RGBA, 6}};
    TempDir dir;
    const int w = 131, h = 301;
    for (const Case& c : cases) {
        std::vector<unsigned char> pixels(size_t(w * h * c.channels));
        uint32_t state = 12345;
        for (size_t i = 0; i < pixels.size(); ++i) {
            state = state * 1103515245u + 12345u;
            // Smooth runs with noise, so that both matches and literals occur.
            pixels[i] = static_cast<unsigned char>((i / 7) % 200 + (state >> 29));
        }
        const std::string path = dir.File("large" + std::to_string(c.channels) + ".png");
        ASSERT_TRUE(WritePng(path.c_str(), w, h, c.channels, pixels.data()));
        PngInfo info;
        ASSERT_TRUE(ReadPng(path, info, c.format)) << c.channels;
        EXPECT_EQ(info.width, w);
        EXPECT_EQ(info.height, h);
        EXPECT_EQ(info.pixels, pixels) << c.channels;
        const std::string file = ReadFileBytes(path);
        EXPECT_EQ(file[25], c.colourType);
        const size_t rowBytes = size_t(1 + w * c.channels);
        // The extra byte of capacity lets a stream one byte too long inflate and fail the size
        // check, rather than fail inside `uncompress`.
        const std::vector<unsigned char> raw = InflateImageData(file, rowBytes * h + 1);
        ASSERT_EQ(raw.size(), rowBytes * h) << c.channels;
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(raw[y * rowBytes], PNG_FILTER_VALUE_SUB) << "row " << y;
    }
}

TEST(PngWriter, AWriterWritesPictureAfterPictureIntoWritePngsFiles)
{
    // Its streams and buffers go from one picture to the next, across sizes, band counts,
    // channels and levels: none of the last picture may reach into the next file.
    struct Case {
        int width, height, channels, level;
    };
    // The sequence shrinks and grows the picture and changes channels and level. It then repeats
    // the first case after the largest one, so state left from a bigger picture would show up.
    const Case cases[] = {{131, 301, 3, 1}, {5, 3, 3, 1}, {700, 600, 4, 6}, {131, 301, 3, 1}, {64, 200, 1, 1}};
    TempDir dir;
    PngWriter writer;
    uint32_t state = 7;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "picture " << i);
        std::vector<unsigned char> pixels(size_t(c.width * c.height * c.channels));
        for (size_t b = 0; b < pixels.size(); ++b) {
            state = state * 1664525u + 1013904223u;
            // Adding `i * 9` makes each picture's bytes differ. The largest value is 149 + 15 + 36
            // = 200, so nothing wraps.
            pixels[b] = static_cast<unsigned char>((b / 5) % 150 + (state >> 28) + i * 9);
        }
        const std::string ours = dir.File("writer" + std::to_string(i) + ".png");
        const std::string reference = dir.File("reference" + std::to_string(i) + ".png");
        ASSERT_TRUE(writer.Write(ours.c_str(), c.width, c.height, c.channels, pixels.data(), c.level));
        ASSERT_TRUE(WritePng(reference.c_str(), c.width, c.height, c.channels, pixels.data(), c.level));
        // The reused writer must give the very bytes a fresh `WritePng` gives for the same input
        // and level.
        EXPECT_EQ(ReadFileBytes(ours), ReadFileBytes(reference));
    }
    const std::vector<unsigned char> black(16);
    EXPECT_FALSE(writer.Write(dir.File("no/such/folder/x.png").c_str(), 4, 4, 1, black.data()));
    const unsigned char grey[2 * 2] = {10, 20, 30, 40};
    ASSERT_TRUE(writer.Write(dir.File("after.png").c_str(), 2, 2, 1, grey)); // a failed write leaves it working
    PngInfo info;
    ASSERT_TRUE(ReadPng(dir.File("after.png"), info, PNG_FORMAT_GRAY));
    EXPECT_EQ(info.pixels, std::vector<unsigned char>(grey, grey + 4));
}

TEST(PngWriter, FailsCleanlyWhereItCannotWrite)
{
    TempDir dir;
    const unsigned char pixel[3] = {1, 2, 3};
    EXPECT_FALSE(WritePng(dir.File("no/such/folder/x.png").c_str(), 1, 1, 3, pixel));
    // Zero width is refused.
    EXPECT_FALSE(WritePng(dir.File("x.png").c_str(), 0, 1, 3, pixel));
    // Two channels are refused; the accepted counts here are 1, 3 and 4.
    EXPECT_FALSE(WritePng(dir.File("x.png").c_str(), 1, 1, 2, pixel));
    // More image data than a file holds is refused before anything is read.
    EXPECT_FALSE(WritePng(dir.File("x.png").c_str(), 1 << 16, 1 << 14, 3, pixel));
    // None of the refused calls left `x.png` behind.
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.png")));
}
