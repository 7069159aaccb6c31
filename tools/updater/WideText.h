#pragma once

#include <string>
#include <string_view>

// A byte string as a wide string, each byte one character: the paths and names the updater's
// messages show, as they are.
inline std::wstring WideText(std::string_view text)
{
    std::wstring wide;
    for (char c : text)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}
