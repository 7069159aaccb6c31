#pragma once

#include <string>

// levels elements "a", each inside the one before: the file TinyXML's parser cannot descend
// through when levels is large (it recurses once per level).
inline std::string NestedXml(int levels)
{
    std::string text;
    text.reserve(static_cast<size_t>(levels) * 7);
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text;
}
