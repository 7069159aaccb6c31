/*
 * Converts wide text to narrow text one wchar_t at a time. Utf16ToAscii maps each unit to itself
 * or '?'. Utf16ToUtf8 joins surrogate pairs, replaces unusable units with U+FFFD and encodes each
 * result with AppendUtf8. Both build a local string, then replace the output.
 */
#include "platform/utility/Utf16Conversion.h"

#include <cstdint>
#include <string>

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& text, uint32_t c)
{
    // Each branch takes the code points that fit its byte count: 7 bits in one byte, 11 in two, 16
    // in three, the rest in four; callers pass at most U+10FFFF.
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

bool Utf16ToAscii(String& output, std::wstring_view input)
{
    std::string text;
    text.reserve(input.size());
    bool ascii = true;
    for (wchar_t unit : input) {
        uint32_t c = static_cast<uint32_t>(unit);
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            text += '?';
            ascii = false;
        }
    }
    output = String(std::move(text));
    return ascii;
}

bool Utf16ToUtf8(String& output, std::wstring_view input)
{
    std::string text;
    text.reserve(input.size());
    bool clean = true;
    for (size_t i = 0; i < input.size(); ++i) {
        uint32_t c = static_cast<uint32_t>(input[i]);
        if (IsHighSurrogate(c) && i + 1 < input.size() && IsLowSurrogate(static_cast<uint32_t>(input[i + 1]))) {
            uint32_t low = static_cast<uint32_t>(input[i + 1]);
            // E.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c) || c > 0x10FFFF) {
            c = kReplacement;
            clean = false;
        }
        AppendUtf8(text, c);
    }
    output = String(std::move(text));
    return clean;
}
