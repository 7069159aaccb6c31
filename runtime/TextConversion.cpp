/*
 * Converts between narrow byte strings and wide strings. Utf8ToUtf16 carries a partial code point
 * and a count of expected continuation bytes from byte to byte, while AsciiToUtf16 maps each byte
 * alone. WidenLogText tries UTF-8 first and falls back to the byte mapping. A null input gives an
 * empty result and success.
 */
#include "runtime/TextConversion.h"

#include <cstdint>

bool AsciiToUtf16(std::wstring& output, const char* input)
{
    output.clear();
    if (!input)
        return true;
    bool converted = true;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(input); *p; ++p) {
        unsigned char c = *p;
        switch (c) {
        // These seven bytes above 0x7F become the code unit of the same value; any other byte
        // above 0x7F becomes '?'.
        case 0xC4: case 0xD6: case 0xDC: case 0xDF: case 0xE4: case 0xF6: case 0xFC:
            output += static_cast<wchar_t>(c);
            break;
        default:
            if (c < 0x80) {
                output += static_cast<wchar_t>(c);
            } else {
                output += L'?';
                converted = false;
            }
        }
    }
    return converted;
}

bool Utf8ToUtf16(std::wstring& output, const char* input)
{
    output.clear();
    if (!input)
        return true;
    bool converted = true;
    unsigned value = 0;
    int pending = 0; // continuation bytes still expected
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(input); *p; ++p) {
        unsigned c = *p;
        if (pending > 0) {
            if ((c & 0xC0) != 0x80) {
                // The offending byte is used up with the broken sequence.
                output += L'?';
                converted = false;
                pending = 0;
                continue;
            }
            value = (value << 6) | (c & 0x3F);
            if (--pending == 0) {
                // Only values up to 0xFFFF outside the surrogate range fit one code unit, so every
                // four-byte sequence becomes '?'. Example: 0xC3 0xA9 gives 0x03, then (0x03 << 6)
                // | 0x29 = 0xE9.
                if (value > 0xFFFF || (value >= 0xD800 && value <= 0xDFFF)) {
                    output += L'?';
                    converted = false;
                } else {
                    output += static_cast<wchar_t>(value);
                }
            }
            continue;
        }
        if (c < 0x80) {
            output += static_cast<wchar_t>(c);
        } else if ((c & 0xE0) == 0xC0) {
            value = c & 0x1F;
            pending = 1;
        } else if ((c & 0xF0) == 0xE0) {
            value = c & 0x0F;
            pending = 2;
        } else if ((c & 0xF8) == 0xF0) {
            value = c & 0x07;
            pending = 3;
        } else {
            output += L'?';
            converted = false;
        }
    }
    return converted;
}

std::wstring WidenLogText(const char* input)
{
    std::wstring wide;
    // The fallback clears the output and starts over. Example: 0xE4 followed by 'x' fails as UTF-8
    // and comes out as code unit 0xE4 followed by 'x'.
    if (!Utf8ToUtf16(wide, input))
        AsciiToUtf16(wide, input);
    return wide;
}

std::string WideToUtf8(const std::wstring& text, char32_t replacement)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wide : text) {
        auto c = static_cast<uint32_t>(wide);
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            c = replacement;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Example: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
