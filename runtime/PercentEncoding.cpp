/*
 * Percent-encodes text byte by byte: unreserved bytes are copied as they are, and every other byte
 * becomes '%' followed by two upper-case hex digits.
 */
#include "runtime/PercentEncoding.h"

namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

} // namespace

std::string PercentEncode(std::string_view text)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            // A space (0x20) gives '2' from 0x20 >> 4 and '0' from 0x20 & 15, which makes "%20".
            encoded += kDigits[byte >> 4];
            encoded += kDigits[byte & 15];
        }
    }
    return encoded;
}
