/*
 * Converts between bytes and Base64. Each three bytes are packed into 24 bits and cut into four
 * 6-bit indices into kAlphabet. Decoding reverses this with SextetOf, filling a local vector that
 * is moved into the output only when every group was accepted.
 */
#include "platform/utility/Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a Base64 character, or -1.
int SextetOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

String BinToBase64(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::string text;
    // E.g. 4 bytes reserve (6 / 3) * 4 = 8 characters.
    text.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        uint32_t group = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    // rest is 0, 1 or 2. One byte yields two characters (its 8 bits plus 4 zero bits) and "==";
    // two bytes yield three characters and one "=".
    size_t rest = size - i;
    if (rest > 0) {
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (rest == 2)
            group |= uint32_t(bytes[i + 1]) << 8;
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return String(std::move(text));
}

bool Base64ToBin(std::string_view text, std::vector<uint8_t>& bytes)
{
    if (text.size() % 4 != 0)
        return false;
    std::vector<uint8_t> decoded;
    decoded.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        // Padding: "xx==" or "xxx=" in the last group only.
        int padding = 0;
        // Only the last group may be padded; a '=' elsewhere reaches SextetOf and is refused.
        if (last && text[i + 3] == '=')
            padding = text[i + 2] == '=' ? 2 : 1;
        uint32_t group = 0;
        for (int k = 0; k < 4; ++k) {
            int sextet = 0;
            // Padded places count as zero sextets, so the group keeps its 24-bit layout.
            if (k < 4 - padding) {
                sextet = SextetOf(text[i + static_cast<size_t>(k)]);
                if (sextet < 0)
                    return false;
            }
            group = (group << 6) | static_cast<uint32_t>(sextet);
        }
        decoded.push_back(static_cast<uint8_t>(group >> 16));
        if (padding < 2)
            decoded.push_back(static_cast<uint8_t>(group >> 8));
        if (padding < 1)
            decoded.push_back(static_cast<uint8_t>(group));
        // The bits the padding leaves over must be zero.
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0))
            return false;
    }
    bytes = std::move(decoded);
    return true;
}
