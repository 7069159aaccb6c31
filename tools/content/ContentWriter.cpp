/*
 * Turns generated objects, pixels, bytes and samples into files below the root folder. Each public
 * writer reaches Prepare, which joins the relative path to mRoot and makes the folders, and an
 * empty path from it means failure. JPEG and DDS data are built in memory and handed to
 * WriteBytes. WriteBytes and WriteOgg write through a TemporaryFile and commit it only after every
 * step has succeeded. Object streams and PNGs go through their own savers. A failure prints one
 * line on standard error and returns false.
 */
#include "tools/content/ContentWriter.h"

#include "platform/foundation/object/Stream.h"
#include "platform/image/PngWriter.h"
#include "runtime/TemporaryFile.h"

#include <sndfile.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <cstdio>
#include <system_error>

namespace {

// Output callback for stb_image_write: it appends each chunk the encoder emits to the vector
// passed as context, so the whole JPEG ends up in memory.
void AppendBytes(void* context, void* data, int size)
{
    auto* bytes = static_cast<std::vector<unsigned char>*>(context);
    const auto* begin = static_cast<const unsigned char*>(data);
    bytes->insert(bytes->end(), begin, begin + size);
}

// Appends the value as four bytes, least significant first: 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<unsigned char>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

} // namespace

std::filesystem::path ContentWriter::Prepare(const std::string& relative) const
{
    const std::filesystem::path file = mRoot / relative;
    std::error_code error;
    // The error_code overload reports failure instead of throwing, and a folder that already
    // exists is not an error.
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        std::fprintf(stderr, "could not make folder %s: %s\n", file.parent_path().c_str(), error.message().c_str());
        return {};
    }
    return file;
}

bool ContentWriter::WriteStream(const std::string& relative, const std::vector<const Du3::Object*>& top) const
{
    const std::filesystem::path file = Prepare(relative);
    if (file.empty()) {
        return false;
    }
    Du3::Stream stream;
    for (const Du3::Object* object : top) {
        stream.Insert(object);
    }
    if (!stream.Save(String(file.string()))) {
        std::fprintf(stderr, "could not write %s\n", file.c_str());
        return false;
    }
    return true;
}

bool ContentWriter::WritePicture(const std::string& relative, int width, int height, int channels,
                                 const std::vector<unsigned char>& pixels) const
{
    const std::filesystem::path file = Prepare(relative);
    if (file.empty()) {
        return false;
    }
    // A size mismatch is rejected before the encoder reads the buffer; for example, 4 x 2 RGB
    // pixels need exactly 24 bytes.
    if (pixels.size() != size_t(width) * size_t(height) * size_t(channels) ||
        !WritePng(String(file.string()), width, height, channels, pixels.data(), 9)) {
        std::fprintf(stderr, "could not write %s\n", file.c_str());
        return false;
    }
    return true;
}

bool ContentWriter::WriteBytes(const std::string& relative, const std::vector<unsigned char>& bytes) const
{
    const std::filesystem::path file = Prepare(relative);
    if (file.empty()) {
        return false;
    }
    TemporaryFile temporary(file.string());
    FILE* out = temporary.GetStream();
    // The temporary file is committed only when the stream opened and every byte was written; on
    // any failure the commit is skipped.
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || !temporary.Commit(false)) {
        std::fprintf(stderr, "could not write %s\n", file.c_str());
        return false;
    }
    return true;
}

bool ContentWriter::WriteJpeg(const std::string& relative, int width, int height, int channels,
                              const std::vector<unsigned char>& pixels, int quality) const
{
    std::vector<unsigned char> bytes;
    // Encoding happens in memory first, so a failed encode leaves no file and makes no folder.
    if ((channels != 1 && channels != 3) || pixels.size() != size_t(width) * size_t(height) * size_t(channels) ||
        !stbi_write_jpg_to_func(&AppendBytes, &bytes, width, height, channels, pixels.data(), quality)) {
        std::fprintf(stderr, "could not encode %s\n", relative.c_str());
        return false;
    }
    return WriteBytes(relative, bytes);
}

bool ContentWriter::WriteDds(const std::string& relative, int width, int height,
                             const std::vector<unsigned char>& rgba) const
{
    if (width < 1 || height < 1 || rgba.size() != size_t(width) * size_t(height) * 4) {
        std::fprintf(stderr, "could not encode %s\n", relative.c_str());
        return false;
    }
    int levels = 1;
    // Counts the levels down to 1 x 1, each side halving but never dropping below 1. For example,
    // 256 x 64 gives 9 levels: 256 x 64, 128 x 32, ... 2 x 1, 1 x 1.
    for (int w = width, h = height; w > 1 || h > 1; w = std::max(1, w / 2), h = std::max(1, h / 2)) {
        ++levels;
    }
    std::vector<unsigned char> bytes = {'D', 'D', 'S', ' '};
    PutU32(bytes, 124);
    PutU32(bytes, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000 | 0x20000); // caps, height, width, pitch, format, mip count
    PutU32(bytes, uint32_t(height));
    PutU32(bytes, uint32_t(width));
    PutU32(bytes, uint32_t(width) * 4);
    PutU32(bytes, 0);
    PutU32(bytes, uint32_t(levels));
    for (int i = 0; i < 11; ++i) {
        PutU32(bytes, 0);
    }
    PutU32(bytes, 32);
    PutU32(bytes, 0x40 | 0x1); // RGB with alpha
    PutU32(bytes, 0);
    PutU32(bytes, 32);
    PutU32(bytes, 0x00FF0000);
    PutU32(bytes, 0x0000FF00);
    PutU32(bytes, 0x000000FF);
    PutU32(bytes, 0xFF000000);
    PutU32(bytes, 0x1000 | 0x400000 | 0x8); // texture, mip map, complex
    for (int i = 0; i < 4; ++i) {
        PutU32(bytes, 0);
    }
    // Each level is written as B, G, R, A to match the channel masks in the header, and the next
    // level is then box-filtered from this one.
    std::vector<unsigned char> level = rgba;
    int w = width, h = height;
    for (int l = 0; l < levels; ++l) {
        for (size_t p = 0; p < level.size(); p += 4) {
            bytes.insert(bytes.end(), {level[p + 2], level[p + 1], level[p], level[p + 3]});
        }
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        std::vector<unsigned char> next(size_t(nw) * size_t(nh) * 4);
        for (int y = 0; y < nh; ++y) {
            for (int x = 0; x < nw; ++x) {
                for (int c = 0; c < 4; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < 2; ++dy) {
                        for (int dx = 0; dx < 2; ++dx) {
                            // Source coordinates are clamped to the last column and row, so an odd
                            // side reuses its edge: halving 3 x 1 to 1 x 1 averages pixels 0, 1,
                            // 0, 1.
                            const int sx = std::min(w - 1, 2 * x + dx), sy = std::min(h - 1, 2 * y + dy);
                            sum += level[(size_t(sy) * size_t(w) + size_t(sx)) * 4 + size_t(c)];
                        }
                    }
                    // Adding 2 before dividing by 4 rounds to the nearest value: 1, 2, 2, 2 sum to
                    // 7 and give 9 / 4 = 2.
                    next[(size_t(y) * size_t(nw) + size_t(x)) * 4 + size_t(c)] = static_cast<unsigned char>((sum + 2) / 4);
                }
            }
        }
        level.swap(next);
        w = nw;
        h = nh;
    }
    return WriteBytes(relative, bytes);
}

bool ContentWriter::WriteOgg(const std::string& relative, int channels, int sampleRate,
                             const std::vector<float>& samples) const
{
    const std::filesystem::path file = Prepare(relative);
    if (file.empty()) {
        return false;
    }
    // The samples must divide into whole frames, so 5 samples in stereo are rejected.
    if ((channels != 1 && channels != 2) || samples.empty() || samples.size() % size_t(channels) != 0) {
        std::fprintf(stderr, "could not encode %s\n", relative.c_str());
        return false;
    }
    TemporaryFile temporary(file.string());
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    // SF_FALSE tells libsndfile not to close the descriptor in sf_close, so the TemporaryFile
    // keeps ownership of it.
    SNDFILE* sound = temporary.IsOpen() ? sf_open_fd(temporary.GetDescriptor(), SFM_WRITE, &info, SF_FALSE) : nullptr;
    if (!sound) {
        std::fprintf(stderr, "could not write %s: %s\n", file.c_str(), sf_strerror(nullptr));
        return false;
    }
    double quality = 0.6;
    sf_command(sound, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
    // A frame holds one sample per channel: 88200 interleaved stereo samples make 44100 frames.
    const sf_count_t frames = sf_count_t(samples.size() / size_t(channels));
    const bool written = sf_writef_float(sound, samples.data(), frames) == frames;
    // sf_close flushes the encoder's last data, so it has to finish before the temporary file is
    // committed.
    const bool closed = sf_close(sound) == 0;
    if (!written || !closed || !temporary.Commit(false)) {
        std::fprintf(stderr, "could not write %s\n", file.c_str());
        return false;
    }
    return true;
}
