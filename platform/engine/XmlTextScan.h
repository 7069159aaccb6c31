#pragma once

#include <string_view>

// What the engine learns of an XML text before TinyXML parses it.
//
// TinyXML's parser descends one call per nested element, so a document of some ten thousand
// nested elements overflows the stack (and its printer indents each level, so saving a deep
// document grows with the square of its depth). The scan walks the text the way TinyXML does -
// its UTF-8 character lengths, comments, CDATA sections, declarations and quoted attribute values -
// so that it never counts fewer levels than TinyXML would descend; it stops where TinyXML would
// stop reading.
struct XmlTextShape {
    // The level of the deepest element (the root's is 1), counted up to kMaxXmlDepth + 1 (the
    // scan stops there).
    int depth = 0;
    // Text or a further element follows the root element. TinyXML drops such text without a
    // word, and the readers never see a second element, so a file saved again would lose them.
    bool contentAfterRoot = false;
};

// Far beyond the nesting of any file of ours.
constexpr int kMaxXmlDepth = 256;
// The deepest a writable file may nest: it is saved again indented by its depth, so a deeper one
// would grow by the square of its depth at each save.
constexpr int kMaxWritableXmlDepth = 16;

XmlTextShape ScanXmlText(std::string_view text);
