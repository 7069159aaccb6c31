/*
 * Converts the engine's wide strings to and from String: UTF-8 through the runtime conversion
 * helpers, and a strict ASCII form that rejects the whole text.
 */
#include "platform/engine/WideText.h"

#include "runtime/TextConversion.h"

namespace EngineText {

String WideToUtf8(const std::wstring& text)
{
    return String(::WideToUtf8(text, U'?'));
}

bool WideToAscii(const std::wstring& text, String& output)
{
    std::string bytes;
    for (wchar_t wc : text) {
        // wchar_t may be signed, so negative values are rejected as well.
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
