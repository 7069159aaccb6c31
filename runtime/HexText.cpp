/*
 * Encodes bytes as text by indexing a digit table with each byte's upper and lower four bits; byte
 * 0xA7 becomes "a7".
 */
#include "runtime/HexText.h"

#include <string>

String BinToHex(const void* data, size_t length)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string text(length * 2, '0');
    for (size_t i = 0; i < length; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0x0f];
    }
    return String(std::move(text));
}
