#pragma once

#include <cstdint>
#include <string>

// Builds DDS files for the tests: the signature, a 124-byte header and the given level bytes.
struct DdsHeaderFields {
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t mipCount = 0; // 0: no mip-map count flag
    uint32_t pixelFlags = 0x41; // RGB with alpha
    uint32_t fourCC = 0;
    uint32_t bitCount = 32;
    uint32_t masks[4] = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
    uint32_t caps2 = 0;
};

inline void AppendU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out += char((v >> (8 * i)) & 0xff);
    }
}

inline std::string MakeDds(const DdsHeaderFields& f, const std::string& payload)
{
    std::string out = "DDS ";
    AppendU32(out, 124);
    AppendU32(out, 0x1007 | (f.mipCount ? 0x20000u : 0u));
    AppendU32(out, f.height);
    AppendU32(out, f.width);
    AppendU32(out, 0);
    AppendU32(out, 0);
    AppendU32(out, f.mipCount);
    for (int i = 0; i < 11; ++i) {
        AppendU32(out, 0);
    }
    AppendU32(out, 32);
    AppendU32(out, f.pixelFlags);
    AppendU32(out, f.fourCC);
    AppendU32(out, f.bitCount);
    for (uint32_t m : f.masks) {
        AppendU32(out, m);
    }
    AppendU32(out, 0x1000);
    AppendU32(out, f.caps2);
    AppendU32(out, 0);
    AppendU32(out, 0);
    AppendU32(out, 0);
    return out + payload;
}

inline uint32_t DdsFourCC(const char* code)
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// A DXT colour block of one 5:6:5 colour for all 16 pixels (index 0 everywhere).
inline std::string SolidColourBlock(uint16_t colour565, uint16_t other565 = 0)
{
    std::string block;
    block += char(colour565 & 0xff);
    block += char(colour565 >> 8);
    block += char(other565 & 0xff);
    block += char(other565 >> 8);
    block += std::string(4, '\0');
    return block;
}
