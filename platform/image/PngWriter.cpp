#include "platform/image/PngWriter.h"

#include "runtime/Log.h"
#include "runtime/TemporaryFile.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A picture is cut into at most this many bands of rows, which WritePng deflates at once on
// threads of their own. The count does not depend on the machine, so the same picture always
// gives the same file.
constexpr int kMaxBands = 8;
constexpr int kMinBandRows = 64;
// The largest filtered image (rows with their filter bytes) written.
constexpr uint64_t kMaxImageBytes = uint64_t(1) << 31;
// Image data goes out in chunks of at most this many bytes.
constexpr size_t kChunkBytes = size_t(1) << 20;

} // namespace

// One band of rows, SUB filtered and deflated as a piece of the picture's one zlib stream: a
// band that is not the last ends on a byte boundary (sync flush), so the pieces join. Its buffers
// and its zlib stream are kept for the next picture; a stream that is reset gives the same bytes
// as a new one.
struct PngWriter::Band {
    int firstRow = 0, rowCount = 0;
    bool last = false;
    std::vector<unsigned char> raw, deflated;
    uLong adler = 0, rawBytes = 0;
    bool ok = false;
    z_stream z{};
    int level = -1; // of the stream; -1 before it is made

    ~Band()
    {
        if (level >= 0)
            deflateEnd(&z);
    }

    bool ResetStream(int newLevel)
    {
        if (level == newLevel)
            return deflateReset(&z) == Z_OK;
        if (level >= 0)
            deflateEnd(&z);
        z = z_stream{};
        level = -1;
        if (deflateInit2(&z, newLevel, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
            return false;
        level = newLevel;
        return true;
    }

    void Deflate(const unsigned char* pixels, size_t stride, int channels, int compressionLevel)
    {
        ok = false;
        raw.resize(size_t(rowCount) * (stride + 1));
        unsigned char* out = raw.data();
        for (int y = firstRow; y < firstRow + rowCount; ++y) {
            const unsigned char* row = pixels + size_t(y) * stride;
            *out++ = 1; // SUB: each byte less the one of the pixel to its left
            std::memcpy(out, row, size_t(channels));
            for (size_t i = size_t(channels); i < stride; ++i)
                out[i] = static_cast<unsigned char>(row[i] - row[i - size_t(channels)]);
            out += stride;
        }
        // WritePng keeps the picture below 4 GiB, so one call of each takes a whole band.
        rawBytes = uLong(raw.size());
        adler = adler32(adler32(0, nullptr, 0), raw.data(), uInt(raw.size()));
        if (!ResetStream(compressionLevel))
            return;
        // The bound is for a finished stream; a sync flush adds an empty block of 5 bytes.
        deflated.resize(deflateBound(&z, rawBytes) + 16);
        z.next_in = raw.data();
        z.avail_in = uInt(raw.size());
        z.next_out = deflated.data();
        z.avail_out = uInt(deflated.size());
        const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        ok = z.avail_in == 0 && (last ? result == Z_STREAM_END : result == Z_OK);
        deflated.resize(size_t(z.total_out));
    }
};

namespace {

// libpng writes the file around the deflated image data: the signature, the header, the data in
// IDAT chunks of at most kChunkBytes and the end, each chunk with its CRC. It reports errors by
// longjmp, so this frame holds no C++ objects.
bool WriteFile(FILE* file, int width, int height, int channels, const unsigned char* stream, size_t size)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    const int colourType = channels == 1 ? PNG_COLOR_TYPE_GRAY : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    static const png_byte idat[5] = "IDAT", iend[5] = "IEND";
    for (size_t at = 0; at < size; at += kChunkBytes) {
        png_write_chunk(png, idat, stream + at, std::min(kChunkBytes, size - at));
    }
    png_write_chunk(png, iend, nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

PngWriter::PngWriter(bool bandsOnThreads)
    : mBandsOnThreads(bandsOnThreads), mpBands(std::make_unique<Band[]>(kMaxBands))
{
}

PngWriter::~PngWriter() = default;

bool PngWriter::WriteStream(FILE* file, int width, int height, int channels, const unsigned char* pixels, int level)
{
    const size_t stride = size_t(width) * size_t(channels);
    const int bandCount = std::clamp(height / kMinBandRows, 1, kMaxBands);
    Band* bands = mpBands.get();
    for (int i = 0; i < bandCount; ++i) {
        bands[i].firstRow = int(int64_t(height) * i / bandCount);
        bands[i].rowCount = int(int64_t(height) * (i + 1) / bandCount) - bands[i].firstRow;
        bands[i].last = i == bandCount - 1;
    }
    std::vector<std::thread> helpers;
    for (int i = 1; i < bandCount; ++i) {
        if (mBandsOnThreads) {
            try {
                helpers.emplace_back([&, i] { bands[i].Deflate(pixels, stride, channels, level); });
                continue;
            } catch (const std::system_error&) {
                // no thread to be had: here
            }
        }
        bands[i].Deflate(pixels, stride, channels, level);
    }
    bands[0].Deflate(pixels, stride, channels, level);
    for (std::thread& helper : helpers)
        helper.join();

    // The zlib stream: a wrapper of a 32 KiB window, the level class and the check that makes the
    // two bytes a multiple of 31; the bands; the adler32 of all the filtered rows.
    const unsigned levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned char wrapper[2] = {0x78, static_cast<unsigned char>(levelClass << 6)};
    wrapper[1] = static_cast<unsigned char>(wrapper[1] + 31 - (wrapper[0] * 256u + wrapper[1]) % 31);
    size_t size = sizeof wrapper + 4;
    for (int i = 0; i < bandCount; ++i) {
        if (!bands[i].ok)
            return false;
        size += bands[i].deflated.size();
    }
    mStream.clear();
    mStream.reserve(size);
    mStream.insert(mStream.end(), wrapper, wrapper + sizeof wrapper);
    uLong adler = 0;
    for (int i = 0; i < bandCount; ++i) {
        mStream.insert(mStream.end(), bands[i].deflated.begin(), bands[i].deflated.end());
        adler = i == 0 ? bands[i].adler : adler32_combine(adler, bands[i].adler, z_off_t(bands[i].rawBytes));
    }
    png_byte check[4];
    png_save_uint_32(check, png_uint_32(adler));
    mStream.insert(mStream.end(), check, check + sizeof check);
    return WriteFile(file, width, height, channels, mStream.data(), mStream.size());
}

bool WritePng(const String& path, int width, int height, int channels, const unsigned char* pixels, int compressionLevel)
{
    PngWriter writer(true);
    return writer.Write(path, width, height, channels, pixels, compressionLevel);
}

bool PngWriter::Write(const String& path, int width, int height, int channels, const unsigned char* pixels,
                      int compressionLevel)
{
    if (width < 1 || height < 1 || !pixels || (channels != 1 && channels != 3 && channels != 4) ||
        compressionLevel < 0 || compressionLevel > 9 ||
        uint64_t(height) * (uint64_t(width) * uint64_t(channels) + 1) > kMaxImageBytes) {
        LogError("could not write image %s: bad picture", path.c_str());
        return false;
    }
    TemporaryFile file(path.Std());
    FILE* stream = file.GetStream();
    if (!stream || !WriteStream(stream, width, height, channels, pixels, compressionLevel) || !file.Commit(false)) {
        LogError("could not write image %s", path.c_str());
        return false;
    }
    return true;
}
