/*
 * Decodes a DirectDraw Surface held in memory into an Image. Read checks the 128-byte header,
 * chooses the output format and the block or pixel size, and sums the bytes of every mip level
 * before allocating anything. It then fills the levels in file order, largest first. Compressed
 * levels are expanded 4 x 4 block by block through DecodeBlock and DecodeColours, and uncompressed
 * ones pixel by pixel through ExtractChannel.
 */
#include "platform/image/DdsReader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kHeaderSize = 128; // signature and the 124-byte header
constexpr uint32_t kFlagMipMapCount = 0x20000;
constexpr uint32_t kPixelAlpha = 0x1;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRgb = 0x40;
constexpr uint32_t kPixelLuminance = 0x20000;
constexpr uint32_t kCaps2CubeOrVolume = 0x200 | 0x200000;

uint32_t ReadU32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// A channel of an uncompressed pixel, scaled to 8 bits (255 when the mask is empty and full is set).
uint8_t ExtractChannel(uint32_t pixel, uint32_t mask, bool full)
{
    if (mask == 0) {
        return full ? 255 : 0;
    }
    // The field is shifted down to bit 0 and rescaled with rounding: mask 0xF800 gives shift 11
    // and maxValue 31, so a field of 16 becomes (16 * 255 + 15) / 31 = 132.
    const int shift = std::countr_zero(mask);
    const uint32_t maxValue = mask >> shift;
    const uint32_t value = (pixel & mask) >> shift;
    return static_cast<uint8_t>((value * 255 + maxValue / 2) / maxValue);
}

// Builds a colour block's four-entry RGBA palette from its two 5:6:5 end colours. With c0 > c1, or
// when transparency is not allowed (DXT3, DXT5), entries 2 and 3 lie a third and two thirds of the
// way toward colour 1. Otherwise entry 2 is the midpoint and entry 3 is transparent black.
void DecodeColours(const unsigned char* block, uint8_t colours[4][4], bool allowTransparent)
{
    const uint16_t c0 = uint16_t(block[0] | block[1] << 8);
    const uint16_t c1 = uint16_t(block[2] | block[3] << 8);
    auto expand = [](uint16_t c, uint8_t* out) {
        out[0] = uint8_t(((c >> 11) & 31) * 255 / 31);
        out[1] = uint8_t(((c >> 5) & 63) * 255 / 63);
        out[2] = uint8_t((c & 31) * 255 / 31);
        out[3] = 255;
    };
    expand(c0, colours[0]);
    expand(c1, colours[1]);
    for (int k = 0; k < 3; ++k) {
        if (c0 > c1 || !allowTransparent) {
            // Red ends of 255 and 0 give entries 170 and 85.
            colours[2][k] = uint8_t((2 * colours[0][k] + colours[1][k]) / 3);
            colours[3][k] = uint8_t((colours[0][k] + 2 * colours[1][k]) / 3);
        } else {
            colours[2][k] = uint8_t((colours[0][k] + colours[1][k]) / 2);
            colours[3][k] = 0;
        }
    }
    colours[2][3] = 255;
    colours[3][3] = (c0 > c1 || !allowTransparent) ? 255 : 0;
}

// Decodes one 4 x 4 block into 16 RGBA pixels.
void DecodeBlock(uint32_t fourCC, const unsigned char* block, uint8_t out[16][4])
{
    uint8_t colours[4][4];
    // DXT3 and DXT5 put 8 bytes of alpha before the colour block, and only DXT1 may use the
    // transparent palette entry.
    const unsigned char* colourBlock = fourCC == FourCC('D', 'X', 'T', '1') ? block : block + 8;
    DecodeColours(colourBlock, colours, fourCC == FourCC('D', 'X', 'T', '1'));
    // Sixteen 2-bit indices, pixel 0 in the lowest bits, in row order: i % 4 is the column within
    // the block, i / 4 the row.
    const uint32_t indices = ReadU32(colourBlock + 4);
    for (int i = 0; i < 16; ++i) {
        std::memcpy(out[i], colours[(indices >> (2 * i)) & 3], 4);
    }
    if (fourCC == FourCC('D', 'X', 'T', '3')) {
        for (int i = 0; i < 16; ++i) {
            // Two pixels per byte, the even one in the low nibble; multiplying by 17 spreads 0..15
            // over 0..255 (8 gives 136).
            const int nibble = (block[i / 2] >> ((i % 2) * 4)) & 15;
            out[i][3] = uint8_t(nibble * 17);
        }
    } else if (fourCC == FourCC('D', 'X', 'T', '5')) {
        uint8_t alpha[8];
        alpha[0] = block[0];
        alpha[1] = block[1];
        // When the first end alpha is larger, six values are interpolated between them (255 and 0
        // give 218 at index 2). Otherwise four are interpolated, and indices 6 and 7 are fixed at
        // 0 and 255.
        if (alpha[0] > alpha[1]) {
            for (int k = 1; k < 7; ++k) {
                alpha[k + 1] = uint8_t(((7 - k) * alpha[0] + k * alpha[1]) / 7);
            }
        } else {
            for (int k = 1; k < 5; ++k) {
                alpha[k + 1] = uint8_t(((5 - k) * alpha[0] + k * alpha[1]) / 5);
            }
            alpha[6] = 0;
            alpha[7] = 255;
        }
        // The 48 bits of 3-bit indices are assembled little-endian, so pixel i's index starts at
        // bit 3 * i.
        uint64_t bits = 0;
        for (int k = 0; k < 6; ++k) {
            bits |= uint64_t(block[2 + k]) << (8 * k);
        }
        for (int i = 0; i < 16; ++i) {
            out[i][3] = alpha[(bits >> (3 * i)) & 7];
        }
    }
}

} // namespace

bool DdsReader::IsDds(const unsigned char* data, size_t size)
{
    return size >= 4 && std::memcmp(data, "DDS ", 4) == 0;
}

ImagePtr DdsReader::Read(const unsigned char* data, size_t size, const String& name, std::string& error)
{
    if (!IsDds(data, size) || size < kHeaderSize) {
        error = "not a DDS file";
        return nullptr;
    }
    const unsigned char* header = data + 4;
    // Offsets are relative to the end of the signature. The header size field must read 124 and
    // the pixel-format size field 32, which is the layout the offsets below assume.
    if (ReadU32(header) != 124 || ReadU32(header + 72) != 32) {
        error = "bad DDS header size";
        return nullptr;
    }
    const uint32_t flags = ReadU32(header + 4);
    const uint32_t height = ReadU32(header + 8);
    const uint32_t width = ReadU32(header + 12);
    // The mip count is read only when its flag is set, and a stated 0 becomes 1.
    const uint32_t mipCount = (flags & kFlagMipMapCount) ? std::max<uint32_t>(ReadU32(header + 24), 1) : 1;
    const uint32_t pixelFlags = ReadU32(header + 76);
    const uint32_t fourCC = ReadU32(header + 80);
    const uint32_t bitCount = ReadU32(header + 84);
    const uint32_t masks[4] = {ReadU32(header + 88), ReadU32(header + 92), ReadU32(header + 96), ReadU32(header + 100)};
    const uint32_t caps2 = ReadU32(header + 108);
    // 32768 x 32768 passes the side limits, but its 2^30 pixels exceed kMaxDecodedPixels.
    if (width < 1 || height < 1 || width > uint32_t(Image::kMaxSize) || height > uint32_t(Image::kMaxSize) ||
        static_cast<long long>(width) * height > Image::kMaxDecodedPixels) {
        error = "unsupported DDS size";
        return nullptr;
    }
    if (caps2 & kCaps2CubeOrVolume) {
        error = "DDS cube maps and volumes are not supported";
        return nullptr;
    }

    const bool compressed = (pixelFlags & kPixelFourCC) != 0;
    int format = Image::RGB888;
    size_t blockBytes = 0;
    uint32_t pixelBytes = 0;
    // Block formats always decode to RGBA8888, since each of them can carry transparency.
    if (compressed) {
        if (fourCC == FourCC('D', 'X', 'T', '1')) {
            blockBytes = 8;
        } else if (fourCC == FourCC('D', 'X', 'T', '3') || fourCC == FourCC('D', 'X', 'T', '5')) {
            blockBytes = 16;
        } else {
            error = "unsupported DDS compression";
            return nullptr;
        }
        format = Image::RGBA8888;
    } else {
        if ((pixelFlags & (kPixelRgb | kPixelLuminance)) == 0 || bitCount % 8 != 0 || bitCount < 8 || bitCount > 32) {
            error = "unsupported DDS pixel format";
            return nullptr;
        }
        pixelBytes = bitCount / 8;
        // Alpha needs both the flag and a non-zero mask. Luminance with alpha becomes RGBA8888,
        // with the grey copied into red, green and blue.
        const bool alpha = (pixelFlags & kPixelAlpha) && masks[3] != 0;
        if (pixelFlags & kPixelRgb) {
            format = alpha ? Image::RGBA8888 : Image::RGB888;
        } else {
            format = alpha ? Image::RGBA8888 : Image::L8;
        }
        for (int k = 0; k < 4; ++k) {
            // Each mask must fit within bitCount bits. 32-bit pixels are exempt because shifting a
            // 32-bit value by 32 is undefined.
            if (bitCount < 32 && (masks[k] >> bitCount) != 0) {
                error = "bad DDS channel mask";
                return nullptr;
            }
        }
    }

    // The stated count is capped at 64 before the cast, so a huge value cannot turn negative, and
    // then at the number of levels down to 1 x 1.
    const int levels = std::min<int>(static_cast<int>(std::min<uint32_t>(mipCount, 64)),
                                     Image::GetFullLevelCount(int(width), int(height)));
    // Every level's bytes must be present before the image is allocated.
    size_t needed = 0;
    for (int level = 0; level < levels; ++level) {
        const size_t w = std::max<uint32_t>(width >> level, 1), h = std::max<uint32_t>(height >> level, 1);
        // Blocks round each side up: a 5 x 3 DXT1 level needs 2 x 1 blocks, which is 16 bytes.
        needed += compressed ? ((w + 3) / 4) * ((h + 3) / 4) * blockBytes : w * h * pixelBytes;
    }
    if (needed > size - kHeaderSize) {
        error = "DDS file is truncated";
        return nullptr;
    }

    auto image = std::make_shared<Image>(format, int(width), int(height), levels, name);
    const unsigned char* source = data + kHeaderSize;
    const int bpp = image->GetBytesPerPixel();
    for (int level = 0; level < levels; ++level) {
        const int w = image->GetWidth(level), h = image->GetHeight(level);
        unsigned char* target = image->GetData(level);
        if (compressed) {
            const int blocksX = (w + 3) / 4, blocksY = (h + 3) / 4;
            uint8_t pixels[16][4];
            for (int by = 0; by < blocksY; ++by) {
                for (int bx = 0; bx < blocksX; ++bx) {
                    DecodeBlock(fourCC, source, pixels);
                    source += blockBytes;
                    for (int i = 0; i < 16; ++i) {
                        const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
                        // Edge blocks may reach past a side that is not a multiple of 4, and those
                        // pixels are dropped.
                        if (x < w && y < h) {
                            std::memcpy(target + (size_t(y) * size_t(w) + size_t(x)) * 4, pixels[i], 4);
                        }
                    }
                }
            }
        } else {
            // Pixels are packed with no row padding, each one pixelBytes little-endian bytes.
            for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
                uint32_t pixel = 0;
                for (uint32_t b = 0; b < pixelBytes; ++b) {
                    pixel |= uint32_t(source[b]) << (8 * b);
                }
                source += pixelBytes;
                unsigned char* out = target + i * size_t(bpp);
                if (format == Image::L8) {
                    out[0] = ExtractChannel(pixel, masks[0], false);
                } else {
                    const bool luminance = (pixelFlags & kPixelLuminance) != 0;
                    for (int k = 0; k < 3; ++k) {
                        out[k] = ExtractChannel(pixel, luminance ? masks[0] : masks[k], false);
                    }
                    if (bpp == 4) {
                        out[3] = ExtractChannel(pixel, masks[3], true);
                    }
                }
            }
        }
    }
    return image;
}
