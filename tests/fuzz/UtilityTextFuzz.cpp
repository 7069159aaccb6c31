// Base64, tokens and wide-text conversions from arbitrary bytes: nothing may read out of bounds,
// and every accepted Base64 text is the one the encoder writes for its bytes.
#include "platform/utility/Base64.h"
#include "platform/utility/Tokenize.h"
#include "platform/utility/Utf16Conversion.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> bytes;
    if (Base64ToBin(text, bytes) && BinToBase64(bytes).View() != text)
        std::abort();
    if (BinToBase64(data, size).GetLength() != static_cast<int>((size + 2) / 3 * 4))
        std::abort();

    TArray<String> parts;
    Tokenize(parts, String(text), ',', size % 2 == 0, '"');
    std::wstring wide;
    for (size_t i = 0; i + 1 < size; i += 2)
        wide += static_cast<wchar_t>(data[i] | (data[i + 1] << 8) | ((data[i] & 1) ? 0x110000 * (data[i + 1] >> 7) : 0));
    TArray<std::wstring> wideParts;
    Tokenize(wideParts, wide, L',', size % 3 == 0, L'"');
    String narrow;
    Utf16ToUtf8(narrow, wide);
    Utf16ToAscii(narrow, wide);
    std::wstring replaced = wide;
    if (size > 2)
        ReplaceToken(replaced, std::wstring_view(wide).substr(0, 1), std::wstring_view(wide).substr(0, 2));
    return 0;
}
