#include "platform/engine/WideText.h"

#include "runtime/TextConversion.h"

namespace EngineText {

String WideToUtf8(const std::wstring& text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (wchar_t wc : text) {
        unsigned long c = static_cast<unsigned long>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = '?';
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (c >> 18));
            bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return String(std::move(bytes));
}

bool WideToAscii(const std::wstring& text, String& output)
{
    std::string bytes;
    for (wchar_t wc : text) {
        if (wc < 0 || wc >= 0x80) {
            output = String();
            return false;
        }
        bytes += static_cast<char>(wc);
    }
    output = String(std::move(bytes));
    return true;
}

std::wstring Utf8ToWide(const String& text)
{
    std::wstring wide;
    Utf8ToUtf16(wide, text.c_str());
    return wide;
}

}
