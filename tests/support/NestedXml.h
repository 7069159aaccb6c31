#pragma once

#include <tinyxml.h>

#include <algorithm>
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

// The level of the deepest element below node (its children's are 1).
inline int TinyXmlDepth(const TiXmlNode* node)
{
    int deepest = 0;
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling())
        deepest = std::max(deepest, TinyXmlDepth(child) + (child->ToElement() ? 1 : 0));
    return deepest;
}
