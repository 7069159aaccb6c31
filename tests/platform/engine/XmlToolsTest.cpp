/*
 * Tests the XmlTools helpers. They read and write attributes on a named child section of a TinyXML
 * element, look elements up by name and id or by a path of such pairs, collect ids and filtered
 * elements in document order, and create or remove section items. Getters return the caller's
 * default when the element, section or attribute is missing, or when the text does not parse as
 * the default's type. Setters create the section on first use and reuse it after that. Document
 * owns the parsed tree, so elements taken from Root are valid only while the Document exists.
 */
#include "platform/engine/XmlTools.h"

#include <gtest/gtest.h>

namespace {

struct Document {
    // Parses as UTF-8, so a character reference such as &#252; becomes multi-byte UTF-8 text in
    // the tree.
    explicit Document(const char* text) { document.Parse(text, nullptr, TIXML_ENCODING_UTF8); }
    TiXmlElement* Root() { return document.RootElement(); }
    TiXmlDocument document;
};

TEST(XmlToolsTest, GettersGiveTheDefaultForMissingOrMalformedValues)
{
    Document xml(R"(<p><sound global="0.5" bad="x" mine="1"/><player nickname="J&#252;rg" gender="12abc"/></p>)");
    TiXmlElement* root = xml.Root();
    EXPECT_DOUBLE_EQ(XmlTools::GetAttribute(root, "sound", "global", 0.8), 0.5);
    // "x" does not parse as a number, so the default comes back.
    EXPECT_DOUBLE_EQ(XmlTools::GetAttribute(root, "sound", "bad", 0.8), 0.8);
    EXPECT_DOUBLE_EQ(XmlTools::GetAttribute(root, "sound", "avatar", 0.8), 0.8);
    EXPECT_DOUBLE_EQ(XmlTools::GetAttribute(root, "nosuchchild", "global", 0.8), 0.8);
    // With a bool default, "1" reads as true.
    EXPECT_TRUE(XmlTools::GetAttribute(root, "sound", "mine", false));
    // "12abc" is refused as a whole rather than read as 12.
    EXPECT_EQ(XmlTools::GetAttribute(root, "player", "gender", 1), 1);
    // A wide default gives wide text decoded from UTF-8, while a narrow default returns the stored
    // UTF-8 bytes as they are.
    EXPECT_EQ(XmlTools::GetAttribute(root, "player", "nickname", L""), L"J\u00fcrg");
    EXPECT_EQ(XmlTools::GetAttribute(root, "player", "nickname", ""), String("J\xc3\xbcrg"));
    // A null element gives the default rather than failing.
    EXPECT_EQ(XmlTools::GetAttribute(nullptr, "player", "nickname", "none"), String("none"));
}

TEST(XmlToolsTest, SettersCreateTheSectionAndValuesReadBackExactly)
{
    TiXmlElement root("profile");
    EXPECT_TRUE(XmlTools::SetAttribute(&root, "ski", "carve", 42));
    // The float is written so that it reads back as exactly the same float; below it is read
    // through the double getter and cast back to float.
    EXPECT_TRUE(XmlTools::SetAttribute(&root, "player", "suithue", 0.1f));
    EXPECT_TRUE(XmlTools::SetAttribute(&root, "player", "nickname", std::wstring(L"\u00e9l\u00e8ve \u20ac")));
    EXPECT_TRUE(XmlTools::SetAttribute(&root, "player", "registered", true));
    // A null section name writes the attribute on the element itself.
    EXPECT_TRUE(XmlTools::SetAttribute(&root, nullptr, "own", "x"));
    // Setters return false for a null element or an empty attribute name.
    EXPECT_FALSE(XmlTools::SetAttribute(nullptr, "ski", "carve", 1));
    EXPECT_FALSE(XmlTools::SetAttribute(&root, "ski", "", 1));

    EXPECT_EQ(XmlTools::GetAttribute(&root, "ski", "carve", 0), 42);
    EXPECT_EQ(static_cast<float>(XmlTools::GetAttribute(&root, "player", "suithue", 0.0)), 0.1f);
    EXPECT_EQ(XmlTools::GetAttribute(&root, "player", "nickname", L""), L"\u00e9l\u00e8ve \u20ac");
    EXPECT_TRUE(XmlTools::GetAttribute(&root, "player", "registered", false));
    EXPECT_STREQ(root.Attribute("own"), "x");
    // A bool is stored as the text "1".
    EXPECT_STREQ(root.FirstChildElement("player")->Attribute("registered"), "1");
    // One section per name, however many writes.
    int players = 0;
    for (TiXmlElement* e = root.FirstChildElement("player"); e; e = e->NextSiblingElement("player"))
        ++players;
    EXPECT_EQ(players, 1);
}

TEST(XmlToolsTest, GetElementByIdAndPath)
{
    Document xml(R"(<c><editions><edition id="1" name="a"/><edition id="2" name="b"><ads/></edition></editions>
                    <dialogreplacements><dialog id="Menu_Main" to="x"/></dialogreplacements></c>)");
    TiXmlElement* root = xml.Root();
    // Each pair is a child name and an id; the empty id for editions matches that element, which
    // has no id.
    TiXmlElement* second = XmlTools::GetElement(root, {{"editions", ""}, {"edition", "2"}});
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->Attribute("name"), "b");
    EXPECT_NE(XmlTools::GetElement(root, {{"editions", ""}, {"edition", "2"}, {"ads", ""}}), nullptr);
    EXPECT_EQ(XmlTools::GetElement(root, {{"editions", ""}, {"edition", "3"}}), nullptr);
    // A path fails as soon as one step is missing: edition 1 has no ads child.
    EXPECT_EQ(XmlTools::GetElement(root, {{"editions", ""}, {"edition", "1"}, {"ads", ""}}), nullptr);

    TiXmlElement* replacements = XmlTools::GetElement(root, "dialogreplacements", "", false);
    // The last argument makes the id comparison ignore case.
    EXPECT_NE(XmlTools::GetElement(replacements, "dialog", "menu_main", true), nullptr);
    EXPECT_EQ(XmlTools::GetElement(replacements, "dialog", "menu_main", false), nullptr);
    EXPECT_NE(XmlTools::GetElement(replacements, "dialog", "Menu_Main", false), nullptr);
}

TEST(XmlToolsTest, IdsInFileOrder)
{
    // GetIds counts only track elements whose id is numeric, so "other" is skipped by its name and
    // "x" because it is not a number. GetIdStrings keeps "x" as well.
    Document xml(R"(<t><track id="7"/><other id="1"/><track id="3"/><track id="x"/><track id="5"/></t>)");
    TArray<int> ids = XmlTools::GetIds(xml.Root(), "track");
    ASSERT_EQ(ids.GetQuantity(), 3);
    EXPECT_EQ(ids[0], 7);
    EXPECT_EQ(ids[1], 3);
    EXPECT_EQ(ids[2], 5);
    EXPECT_EQ(XmlTools::GetIdStrings(xml.Root(), "track").GetQuantity(), 4);
}

TEST(XmlToolsTest, FilteredElements)
{
    Document xml(R"(<r>
        <replacementgroup edition="1" track="2" weather="3"><texture id="a"/><other/><texture id="b"/></replacementgroup>
        <replacementgroup edition="1"><texture id="c"/></replacementgroup>
        <replacementgroup edition="1" track="" weather="3"><texture id="d"/></replacementgroup>
        <replacementgroup edition="2" track="2" weather="3"><texture id="e"/></replacementgroup>
    </r>)");
    struct Case {
        const char* edition;
        const char* track;
        const char* weather;
        bool strict;
        const char* expected;
    };
    const Case cases[] = {
        {"1", "2", "3", false, "abc"},  // the group without track and weather serves every one
        {"1", "2", "3", true, "ab"},    // strict: absent attributes do not match
        {"1", "", "3", false, "cd"},    // an empty value matches an empty or absent attribute
        {"1", "", "", true, "c"},
        {"1", "", "3", true, "d"},
        {"2", "2", "3", false, "e"},
        {"9", "2", "3", false, ""},
    };
    for (const Case& c : cases) {
        TArray<TiXmlElement*> found;
        // For every group whose attributes match the filter, its texture children are appended to
        // found in document order. The "other" child of the first group is not a texture, so it is
        // left out.
        XmlTools::GetFilteredElements(xml.Root(), "replacementgroup",
                                      {{"edition", c.edition}, {"track", c.track}, {"weather", c.weather}}, "texture",
                                      c.strict, found);
        std::string ids;
        for (TiXmlElement* e : found)
            ids += e->Attribute("id");
        EXPECT_EQ(ids, c.expected) << c.edition << "/" << c.track << "/" << c.weather << " strict " << c.strict;
    }
    TArray<TiXmlElement*> groups;
    // A null child name collects the matching groups themselves; the three edition-1 groups match
    // even with strict set, because edition is the only attribute in the filter.
    XmlTools::GetFilteredElements(xml.Root(), "replacementgroup", {{"edition", "1"}}, nullptr, true, groups);
    EXPECT_EQ(groups.GetQuantity(), 3);
}

TEST(XmlToolsTest, SectionItemsAreCreatedAndRemoved)
{
    TiXmlElement root("profile");
    // A missing section and item are created on request: the stats section, then stat items with
    // id 0 and id 1.
    TiXmlElement* first = XmlTools::GetSectionItem(&root, "stats", "stat", "0");
    TiXmlElement* second = XmlTools::GetSectionItem(&root, "stats", "stat", "1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Asking again for an existing item returns the same element rather than adding another.
    EXPECT_EQ(XmlTools::GetSectionItem(&root, "stats", "stat", "0"), first);
    // With false the call only looks: nothing is created, not even the "other" section.
    EXPECT_EQ(XmlTools::GetSectionItem(&root, "stats", "stat", "5", false), nullptr);
    EXPECT_EQ(XmlTools::GetSectionItem(&root, "other", "stat", "0", false), nullptr);
    EXPECT_EQ(root.FirstChildElement("other"), nullptr);

    // An empty id removes the first stat, which leaves the one with id 1. Once that is removed
    // too, the next attempt returns false.
    EXPECT_TRUE(XmlTools::RemoveAttribute(&root, "stats", "stat", ""));
    TiXmlElement* left = root.FirstChildElement("stats")->FirstChildElement("stat");
    ASSERT_NE(left, nullptr);
    EXPECT_STREQ(left->Attribute("id"), "1");
    EXPECT_TRUE(XmlTools::RemoveAttribute(&root, "stats", "stat", "1"));
    EXPECT_FALSE(XmlTools::RemoveAttribute(&root, "stats", "stat", ""));

    TiXmlElement other("x");
    TiXmlElement* stats = root.FirstChildElement("stats");
    // RemoveElement refuses an element that is not a child of the given parent.
    EXPECT_FALSE(XmlTools::RemoveElement(&other, stats));
    EXPECT_TRUE(XmlTools::RemoveElement(&root, stats));
    EXPECT_EQ(root.FirstChildElement("stats"), nullptr);
}

}
