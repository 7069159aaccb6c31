#include "platform/image/PngWriter.h"

#include "runtime/Log.h"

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

// A picture is cut into at most this many bands of rows, deflated at once on their own threads
// (a TV image has to be written before the next one is ready). The count does not depend on
// the machine, so the same picture always gives the same file.
constexpr int kMaxBands = 4;
constexpr int kMinBandRows = 64;
// The largest filtered image (rows with their filter bytes) written.
constexpr uint64_t kMaxImageBytes = uint64_t(1) << 31;
// Image data goes out in chunks of at most this many bytes.
constexpr size_t kChunkBytes = size_t(1) << 20;

// One band of rows, SUB filtered and deflated as a piece of the picture's one zlib stream: a
// band that is not the last ends on a byte boundary (sync flush), so the pieces join.
struct Band {
    int firstRow = 0, rowCount = 0;
    bool last = false;
    std::vector<unsigned char> deflated;
    uLong adler = 0, rawBytes = 0;
    bool ok = false;
};

void DeflateBand(const unsigned char* pixels, size_t stride, int channels, int level, Band& band)
{
    std::vector<unsigned char> raw(size_t(band.rowCount) * (stride + 1));
    unsigned char* out = raw.data();
    for (int y = band.firstRow; y < band.firstRow + band.rowCount; ++y) {
        const unsigned char* row = pixels + size_t(y) * stride;
        *out++ = 1; // SUB: each byte less the one of the pixel to its left
        std::memcpy(out, row, size_t(channels));
        for (size_t i = size_t(channels); i < stride; ++i)
            out[i] = static_cast<unsigned char>(row[i] - row[i - size_t(channels)]);
        out += stride;
    }
    // WritePng keeps the picture below 4 GiB, so one call of each takes a whole band.
    band.rawBytes = uLong(raw.size());
    band.adler = adler32(adler32(0, nullptr, 0), raw.data(), uInt(raw.size()));
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
        return;
    // The bound is for a finished stream; a sync flush adds an empty block of 5 bytes.
    band.deflated.resize(deflateBound(&z, band.rawBytes) + 16);
    z.next_in = raw.data();
    z.avail_in = uInt(raw.size());
    z.next_out = band.deflated.data();
    z.avail_out = uInt(band.deflated.size());
    const int result = deflate(&z, band.last ? Z_FINISH : Z_SYNC_FLUSH);
    band.ok = z.avail_in == 0 && (band.last ? result == Z_STREAM_END : result == Z_OK);
    band.deflated.resize(size_t(z.total_out));
    deflateEnd(&z);
}

void PutBigEndian(unsigned char* at, uint32_t value)
{
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

bool WriteChunk(FILE* file, const char type[4], const unsigned char* data, size_t size)
{
    unsigned char head[8], tail[4];
    PutBigEndian(head, uint32_t(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
    crc = crc32(crc, data, uInt(size));
    PutBigEndian(tail, uint32_t(crc));
    return std::fwrite(head, 1, 8, file) == 8 && (size == 0 || std::fwrite(data, 1, size, file) == size) &&
           std::fwrite(tail, 1, 4, file) == 4;
}

// Cuts the image data into IDAT chunks of at most kChunkBytes.
class ImageDataWriter {
public:
    explicit ImageDataWriter(FILE* file) : mFile(file) { mChunk.reserve(kChunkBytes); }
    void Append(const unsigned char* data, size_t size)
    {
        while (size > 0 && mOk) {
            const size_t piece = std::min(size, kChunkBytes - mChunk.size());
            mChunk.insert(mChunk.end(), data, data + piece);
            data += piece;
            size -= piece;
            if (mChunk.size() == kChunkBytes)
                Emit();
        }
    }
    bool Finish()
    {
        if (!mChunk.empty())
            Emit();
        return mOk;
    }

private:
    void Emit()
    {
        mOk = mOk && WriteChunk(mFile, "IDAT", mChunk.data(), mChunk.size());
        mChunk.clear();
    }
    FILE* mFile;
    std::vector<unsigned char> mChunk;
    bool mOk = true;
};

bool WriteStream(FILE* file, int width, int height, int channels, const unsigned char* pixels, int level)
{
    const size_t stride = size_t(width) * size_t(channels);
    const int bandCount = std::clamp(height / kMinBandRows, 1, kMaxBands);
    std::vector<Band> bands(static_cast<size_t>(bandCount));
    for (int i = 0; i < bandCount; ++i) {
        bands[size_t(i)].firstRow = int(int64_t(height) * i / bandCount);
        bands[size_t(i)].rowCount = int(int64_t(height) * (i + 1) / bandCount) - bands[size_t(i)].firstRow;
        bands[size_t(i)].last = i == bandCount - 1;
    }
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < bands.size(); ++i) {
        try {
            helpers.emplace_back(DeflateBand, pixels, stride, channels, level, std::ref(bands[i]));
        } catch (const std::system_error&) {
            DeflateBand(pixels, stride, channels, level, bands[i]); // no thread to be had: here
        }
    }
    DeflateBand(pixels, stride, channels, level, bands[0]);
    for (std::thread& helper : helpers)
        helper.join();

    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char header[13];
    PutBigEndian(header, uint32_t(width));
    PutBigEndian(header + 4, uint32_t(height));
    header[8] = 8; // bits per sample
    header[9] = static_cast<unsigned char>(channels == 1 ? 0 : channels == 3 ? 2 : 6);
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filtering, no interlace
    if (std::fwrite(signature, 1, 8, file) != 8 || !WriteChunk(file, "IHDR", header, sizeof header))
        return false;

    // The zlib wrapper: a 32 KiB window, the level class, and the check that makes the two
    // bytes a multiple of 31.
    const unsigned levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned char wrapper[2] = {0x78, static_cast<unsigned char>(levelClass << 6)};
    wrapper[1] = static_cast<unsigned char>(wrapper[1] + 31 - (wrapper[0] * 256u + wrapper[1]) % 31);
    ImageDataWriter data(file);
    data.Append(wrapper, 2);
    uLong adler = 0;
    for (size_t i = 0; i < bands.size(); ++i) {
        if (!bands[i].ok)
            return false;
        data.Append(bands[i].deflated.data(), bands[i].deflated.size());
        adler = i == 0 ? bands[i].adler : adler32_combine(adler, bands[i].adler, z_off_t(bands[i].rawBytes));
    }
    unsigned char check[4];
    PutBigEndian(check, uint32_t(adler));
    data.Append(check, 4);
    return data.Finish() && WriteChunk(file, "IEND", nullptr, 0);
}

} // namespace

bool WritePng(const String& path, int width, int height, int channels, const unsigned char* pixels, int compressionLevel)
{
    if (width < 1 || height < 1 || !pixels || (channels != 1 && channels != 3 && channels != 4) ||
        compressionLevel < 0 || compressionLevel > 9 ||
        uint64_t(height) * (uint64_t(width) * uint64_t(channels) + 1) > kMaxImageBytes) {
        LogError("could not write image %s: bad picture", path.c_str());
        return false;
    }
    const std::string temporary = path.Std() + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        LogError("could not write image %s", path.c_str());
        return false;
    }
    bool ok = WriteStream(file, width, height, channels, pixels, compressionLevel);
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        LogError("could not write image %s", path.c_str());
        return false;
    }
    return true;
}
