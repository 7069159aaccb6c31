#include "platform/engine/XmlTextScan.h"
#include "tests/support/NestedXml.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <string>

namespace {

// The level of the deepest element TinyXML builds from the text (padded with zero bytes, as the
// engine parses it), also of a document it then refuses.
int TinyXmlDepth(const std::string& text)
{
    std::string padded = text;
    padded.append(8, '\0');
    TiXmlDocument document;
    document.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return TinyXmlDepth(&document);
}

TEST(XmlTextScan, CountsTheLevelsTinyXmlDescendsAndWhatFollowsTheRoot)
{
    using namespace std::string_literals;
    struct Case {
        std::string text;
        int depth;
        bool contentAfterRoot;
    };
    const Case cases[] = {
        {"<a/>", 1, false},
        {"<a>text<b><c x=\"1\"/></b>more</a>", 3, false},
        {"<?xml version=\"1.0\"?>\n<!-- <x><x><x> --><a><![CDATA[<y><y>]]></a>\n", 1, false},
        // Quotes hold '>' and "/>"; a value without quotes ends at "/>".
        {"<a x=\"<b>\" y='/>'><c/></a>", 2, false},
        {"<a x=1/>", 1, false},
        // A UTF-8 lead byte takes the bytes it announces with it, a '<' or a quote among them:
        // here the "<!" that would open a comment, and the quote that would end a value...
        {"<a>\xE0<!--<b><c/></b>--></a>", 3, false},
        {"<a x=\"\xE0\"><!--\" ><b/></a>", 2, false},
        // ... and a zero byte, after which TinyXML reads on.
        {"<a>\xE0\0x<b/></a>"s, 2, false},
        {"<a>\0<b><c/></b></a>"s, 1, false},
        // A character reference reaches up to the first ';' that follows, as long as the digits
        // before it are right.
        {"<a>&#x1 <!-- x1;<b/> --></a>", 2, false},
        {"<a x=\"&#5 \"><!-- #5;\" ><b/></a>", 2, false},
        // The declaration's version in quotes holds a '>' and an unclosed quote of another kind.
        {"<?xml version=\">  <b x='\"?><a><a/></a>'/>", 2, true},
        // TinyXML skips a byte-order mark between '<' and the name.
        {"<\xEF\xBB\xBF a><b/></a>", 2, false},
        // An element TinyXML gives up on inside its start tag is a level all the same.
        {"<a><b y=1/\xC1></b></a>", 2, false},
        // Markup TinyXML does not know runs to the first '>'.
        {"<!DOCTYPE a><?pi x?><a><?pi <b>?><!DOCTYPE <c>></a>", 1, false},
        // After the root: text that TinyXML would drop, or a second root element.
        {"<profiles/>trailing text", 1, true},
        {"<a/><b><c/></b>", 2, true},
        {"<a/><![CDATA[x]]>", 1, true},
        {"\xEF\xBB\xBF<a/>\n<!-- end --> <?pi?>\xEF\xBB\xBF\n", 1, false},
        {"", 0, false},
        {NestedXml(kMaxXmlDepth), kMaxXmlDepth, false},
        // Counting stops one level past the bound.
        {NestedXml(1000), kMaxXmlDepth + 1, false},
    };
    for (const Case& c : cases) {
        const XmlTextShape shape = ScanXmlText(c.text);
        EXPECT_EQ(shape.depth, c.depth) << c.text;
        EXPECT_EQ(shape.contentAfterRoot, c.contentAfterRoot) << c.text;
        EXPECT_EQ(std::min(TinyXmlDepth(c.text), kMaxXmlDepth + 1), c.depth) << "TinyXML: " << c.text;
    }
}

}
