#include "platform/image/ImageDecoder.h"

#include "platform/image/DdsReader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG
#define STBI_MAX_DIMENSIONS 32768
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb_image.h>
#pragma GCC diagnostic pop

static_assert(STBI_MAX_DIMENSIONS == Image::kMaxSize);

namespace {

// stb_image writes one entry past its Huffman size table when a table declares more than 256
// codes, and decodes a scan with whatever memory stands in a table the file never defined (reading
// far outside its arrays). Walk the JPEG's segments first - also those between the scans of a
// progressive file - and refuse such a table, or a scan that uses a table not defined before it,
// before the decoder sees them.
bool JpegHuffmanTablesSound(const unsigned char* data, size_t size)
{
    bool defined[2][4] = {}; // [DC or AC][table id]
    bool progressive = false;
    // The decoder takes any number of fill bytes before the start-of-image marker.
    size_t at = 0;
    while (at < size && data[at] == 0xFF)
        ++at;
    if (at == 0 || at >= size || data[at] != 0xD8)
        return true; // not a JPEG: nothing to check
    ++at;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) {
            ++at; // entropy-coded data
            continue;
        }
        unsigned char marker = data[at + 1];
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2; // stuffed byte, restart marker, TEM: no length
            continue;
        }
        if (marker == 0xD9)
            return true;
        size_t length = (size_t(data[at + 2]) << 8) | data[at + 3];
        if (marker == 0xC4) {
            // Read the tables as the decoder does: by their own counts, not bounded by the
            // segment's length, with zeros past the end of the file.
            long remaining = long(length) - 2;
            size_t p = at + 4;
            while (remaining > 0) {
                if (p < size && (data[p] >> 4) < 2 && (data[p] & 15) < 4)
                    defined[data[p] >> 4][data[p] & 15] = true; // other classes and ids the decoder refuses
                size_t codes = 0;
                for (size_t i = p + 1; i <= p + 16 && i < size; ++i)
                    codes += data[i];
                if (codes > 256)
                    return false;
                p += 17 + codes;
                remaining -= long(17 + codes);
            }
            if (remaining != 0)
                return true; // the decoder refuses the segment itself
            at = p;
            continue;
        }
        if (length < 2 || at + 2 + length > size)
            return true; // the decoder refuses it, or stops there
        if (marker == 0xC2)
            progressive = true;
        if (marker == 0xDA) {
            // A baseline scan reads both tables of each component; a progressive one the DC table in
            // a first DC scan, the AC table in an AC scan, and none when it refines DC.
            const size_t components = at + 4 < size ? data[at + 4] : 0;
            const size_t spectralStart = at + 5 + 2 * components, approximation = spectralStart + 2;
            if (approximation >= at + 2 + length)
                return true; // the decoder refuses the scan header
            const bool ac = !progressive || data[spectralStart] != 0;
            const bool dc = !progressive || (data[spectralStart] == 0 && (data[approximation] >> 4) == 0);
            for (size_t i = 0; i < components; ++i) {
                const unsigned char tables = data[at + 6 + 2 * i];
                if ((dc && ((tables >> 4) > 3 || !defined[0][tables >> 4])) || (ac && ((tables & 15) > 3 || !defined[1][tables & 15])))
                    return false;
            }
        }
        at += 2 + length;
    }
    return true;
}

// stb_image grows its buffer of a PNG's image data by each IDAT chunk's stated length before it
// reads the chunk, so eight bytes claiming 2 GiB cost 2 GiB. A chunk cannot be longer than what is
// left of the file: refuse the file before the decoder sees such a claim.
bool PngChunksFit(const unsigned char* data, size_t size)
{
    if (size < 8 || std::memcmp(data, "\x89PNG\r\n\x1A\n", 8) != 0)
        return true; // not a PNG: nothing to check
    size_t at = 8;
    while (at + 8 <= size) {
        const size_t length = size_t(data[at]) << 24 | size_t(data[at + 1]) << 16 | size_t(data[at + 2]) << 8 | data[at + 3];
        if (length > size - at - 8)
            return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0)
            return true;
        at += 8 + length + 4; // the CRC, which may be cut off at the end of the file
    }
    return true; // the decoder refuses a file that ends inside a chunk header
}

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsPng(const unsigned char* data, size_t size)
{
    return size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

bool IsJpeg(const unsigned char* data, size_t size)
{
    return size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

unsigned long ReadBig(const unsigned char* p, int bytes)
{
    unsigned long value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

// The picture's size as its header states it (PNG: the first chunk, IHDR; JPEG: the first frame
// header), read before stb_image sees the file, which tells a size beyond its limits only as "not
// of any known type". False when the header is not there.
bool StatedSize(const unsigned char* data, size_t size, unsigned long& width, unsigned long& height)
{
    if (IsPng(data, size)) {
        if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0)
            return false;
        width = ReadBig(data + 16, 4);
        height = ReadBig(data + 20, 4);
        return true;
    }
    if (!IsJpeg(data, size))
        return false;
    for (size_t at = 2; at + 4 <= size;) {
        if (data[at] != 0xFF)
            return false;
        const unsigned char marker = data[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // Frame headers: C0 to CF but for the tables (C4, C8 "JPG", CC).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (at + 9 > size)
                return false;
            height = ReadBig(data + at + 5, 2);
            width = ReadBig(data + at + 7, 2);
            return true;
        }
        if (marker == 0xDA || marker == 0xD9)
            return false;
        at += 2 + ReadBig(data + at + 2, 2);
    }
    return false;
}

// Whether a PNG's chunks lead to its end chunk, or a JPEG's segments and scans to its end marker,
// within the bytes there are: a file cut off does not.
bool ReachesItsEnd(const unsigned char* data, size_t size)
{
    if (IsPng(data, size)) {
        for (size_t at = sizeof kPngSignature; at + 8 <= size; at += 12 + ReadBig(data + at, 4)) {
            if (std::memcmp(data + at + 4, "IEND", 4) == 0)
                return true;
        }
        return false;
    }
    bool inScan = false;
    for (size_t at = 2; at + 2 <= size;) {
        if (data[at] != 0xFF || (inScan && (data[at + 1] == 0x00 || (data[at + 1] >= 0xD0 && data[at + 1] <= 0xD7)))) {
            ++at; // entropy-coded data, a stuffed byte or a restart marker
            continue;
        }
        const unsigned char marker = data[at + 1];
        if (marker == 0xD9)
            return true;
        if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (at + 4 > size)
            return false;
        inScan = marker == 0xDA;
        at += 2 + ReadBig(data + at + 2, 2);
    }
    return false;
}

// Why stb_image refused the file: its own reason, unless the file is cut off (stb_image then
// reports whatever the last of its format tests said, "Not a PNG" for a JPEG).
std::string FailureReason(const unsigned char* data, size_t size, const char* decoderReason)
{
    if ((IsPng(data, size) || IsJpeg(data, size)) && !ReachesItsEnd(data, size))
        return IsPng(data, size) ? "truncated PNG" : "truncated JPEG";
    return decoderReason ? decoderReason : "image does not decode";
}

} // namespace

ImagePtr DecodeImage(const unsigned char* data, size_t size, const String& name, std::string& error,
                     long long maxPixels)
{
    if (DdsReader::IsDds(data, size)) {
        return DdsReader::Read(data, size, name, error);
    }
    if (size == 0 || size > size_t(INT_MAX)) {
        error = "empty or oversized image file";
        return nullptr;
    }
    if (!JpegHuffmanTablesSound(data, size)) {
        error = "bad JPEG Huffman table";
        return nullptr;
    }
    if (!PngChunksFit(data, size)) {
        error = "PNG chunk longer than the file";
        return nullptr;
    }
    const auto sizeInRange = [maxPixels](unsigned long width, unsigned long height) {
        return width >= 1 && height >= 1 && width <= unsigned(Image::kMaxSize) && height <= unsigned(Image::kMaxSize) &&
               static_cast<long long>(width * height) <= std::min(maxPixels, Image::kMaxDecodedPixels);
    };
    unsigned long statedWidth = 0, statedHeight = 0;
    if (StatedSize(data, size, statedWidth, statedHeight) && !sizeInRange(statedWidth, statedHeight)) {
        error = "image size out of range";
        return nullptr;
    }
    const int length = static_cast<int>(size);
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        error = FailureReason(data, size, stbi_failure_reason());
        return nullptr;
    }
    if (!sizeInRange(static_cast<unsigned long>(width), static_cast<unsigned long>(height))) {
        error = "image size out of range";
        return nullptr;
    }
    const int wanted = channels == 2 ? 4 : channels;
    int gotWidth = 0, gotHeight = 0, gotChannels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(data, length, &gotWidth, &gotHeight, &gotChannels, wanted), stbi_image_free);
    if (!pixels || gotWidth != width || gotHeight != height) {
        error = FailureReason(data, size, stbi_failure_reason());
        return nullptr;
    }
    const int format = wanted == 1 ? Image::L8 : wanted == 3 ? Image::RGB888 : Image::RGBA8888;
    auto image = std::make_shared<Image>(format, width, height, 1, name);
    std::memcpy(image->GetData(0), pixels.get(), image->GetDataSize(0));
    return image;
}
