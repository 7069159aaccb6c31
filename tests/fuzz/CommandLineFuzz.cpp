// Command lines and text conversions from arbitrary bytes: nothing may read out of bounds.
#include "runtime/Command.h"
#include "runtime/TextConversion.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // the parsers take zero-terminated text
    Command command(text.c_str());
    String value;
    int number = 0;
    command.String("language", value);
    command.Integer("edition", number);
    command.Boolean("check");
    while (command.Filename(value) > 0) {
    }
    std::wstring wide;
    Utf8ToUtf16(wide, text.c_str());
    AsciiToUtf16(wide, text.c_str());
    return 0;
}
