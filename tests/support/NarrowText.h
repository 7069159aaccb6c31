#pragma once

#include <string>

// Wide text as narrow text, one char for each wide character: the tests compare ASCII texts.
inline std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text)
        narrow += static_cast<char>(c);
    return narrow;
}
