/*
 * Tests AttributeChecker against TinyXML elements. Each Read call looks up one attribute and
 * stores it in the given variable only when it is present and valid. A call records an error when
 * a required attribute is missing, or when a value is malformed, out of range or not in its list.
 * CheckForErrors reports those errors, and also any attribute that no call read or ignored. Read
 * applies one fixed schema to every row of a table, so each row states exactly what a reader ends
 * with.
 */
#include "platform/engine/AttributeChecker.h"

#include <gtest/gtest.h>

namespace {

// Copies the root element out so that it outlives the local document. Every input here parses to
// one root element.
TiXmlElement Parse(const char* text)
{
    TiXmlDocument document;
    document.Parse(text, nullptr, TIXML_ENCODING_UTF8);
    return *document.RootElement();
}

// What a reader of <e .../> sees: id ignored, name required, count required 0..10, scale optional,
// align an optional enumeration.
struct Reading {
    bool errors;
    String name;
    int count;
    float scale;
    int align;
};

Reading Read(const char* text)
{
    TiXmlElement element = Parse(text);
    AttributeChecker checker(&element);
    // The starting values differ from every value the cases read, so each row shows whether a read
    // stored its value or left the old one.
    Reading r{false, "old", -5, 1.0f, 1};
    checker.IgnoreAttribute("id");
    checker.ReadString("name", r.name, true);
    // The range is inclusive: count 10 is stored, while 11 and -1 are refused.
    checker.ReadInt("count", r.count, true, 0, 10);
    checker.ReadFloat("scale", r.scale, false);
    // An enumeration stores the index of its word in the list, so bottom gives 2. A word that is
    // not in the list stores nothing and is reported as an error.
    checker.ReadEnum("align", r.align, false, {"top", "center", "bottom"});
    r.errors = checker.CheckForErrors();
    return r;
}

TEST(AttributeCheckerTest, ReportsAndKeepsOldValues)
{
    struct Case {
        const char* xml;
        bool errors;
        const char* name;
        int count;
        float scale;
        int align;
    };
    // A missing optional attribute is no error, as the first row shows without scale or align. An
    // empty name still counts as present.
    const Case cases[] = {
        {R"(<e id="1" name="n" count="3"/>)", false, "n", 3, 1.0f, 1},
        {R"(<e name="n" count="10" scale="2.5" align="bottom"/>)", false, "n", 10, 2.5f, 2},
        {R"(<e name="n"/>)", true, "n", -5, 1.0f, 1},                        // required missing
        {R"(<e count="2"/>)", true, "old", 2, 1.0f, 1},                      // required missing
        {R"(<e name="n" count="11"/>)", true, "n", -5, 1.0f, 1},             // out of range
        {R"(<e name="n" count="-1"/>)", true, "n", -5, 1.0f, 1},
        {R"(<e name="n" count="3x"/>)", true, "n", -5, 1.0f, 1},             // malformed
        {R"(<e name="n" count="99999999999"/>)", true, "n", -5, 1.0f, 1},    // beyond int
        {R"(<e name="n" count="3" scale="big"/>)", true, "n", 3, 1.0f, 1},   // optional malformed
        {R"(<e name="n" count="3" scale="1e39"/>)", true, "n", 3, 1.0f, 1},  // beyond float
        {R"(<e name="n" count="3" align="middle"/>)", true, "n", 3, 1.0f, 1},
        {R"(<e name="n" count="3" colour="red"/>)", true, "n", 3, 1.0f, 1},  // unexpected
        {R"(<e name="" count="0"/>)", false, "", 0, 1.0f, 1},
    };
    for (const Case& c : cases) {
        Reading r = Read(c.xml);
        EXPECT_EQ(r.errors, c.errors) << c.xml;
        EXPECT_EQ(r.name, String(c.name)) << c.xml;
        EXPECT_EQ(r.count, c.count) << c.xml;
        EXPECT_EQ(r.scale, c.scale) << c.xml;
        EXPECT_EQ(r.align, c.align) << c.xml;
    }
}

TEST(AttributeCheckerTest, ReadsReportWhetherTheyStored)
{
    TiXmlElement element = Parse(R"(<e a="1" b="x"/>)");
    AttributeChecker checker(&element);
    int a = 0, b = 0, c = 0;
    // ReadInt returns true only when it stored a value. The malformed b returns false and leaves
    // an error. The missing optional c returns false without one.
    EXPECT_TRUE(checker.ReadInt("a", a, true));
    EXPECT_FALSE(checker.ReadInt("b", b, false));
    EXPECT_FALSE(checker.ReadInt("c", c, false));
    EXPECT_TRUE(checker.CheckForErrors());
    EXPECT_EQ(a, 1);
}

TEST(AttributeCheckerTest, AnAttributeIgnoredIsNoError)
{
    TiXmlElement element = Parse(R"(<e id="1" extra="2"/>)");
    AttributeChecker checker(&element);
    // Each ignored attribute counts as read, so neither one is reported.
    checker.IgnoreAttribute("id");
    checker.IgnoreAttribute("extra");
    EXPECT_FALSE(checker.CheckForErrors());
}

}
