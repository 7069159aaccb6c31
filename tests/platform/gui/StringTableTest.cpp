/*
 * Tests StringTable, which loads keyed texts from a <strings> element, optionally inside sections,
 * and picks among a key's texts by edition and language. The lookups show the order of preference:
 * the text for both edition and language, then the language alone, then the edition alone, then
 * the text with neither, and never a text in another language. Defaults set on the table stand in
 * for the edition and language in the short GetText form. Loading reports each malformed entry to
 * the log, prefixed with the given file name, counts it, and still loads the valid entries.
 */
#include "platform/gui/StringTable.h"

#include "GuiTestFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// The title has all four combinations of edition 43 and German; the help key has only a French
// text, with escaped markup and a line break element.
const char* kEditions = R"(<strings>
  <string id="title">
    <text>Ski Race</text>
    <text language="de">Skirennen</text>
    <text edition="43">Ski Race Germany</text>
    <text edition="43" language="de">Skirennen Deutschland</text>
  </string>
  <section id="help">
    <string id="help_page0_msg0"><text language="fr">Aide &lt;b&gt;gras&lt;/b&gt;<br/>suite</text></string>
  </section>
</strings>)";

TEST(StringTableTest, FallsBackFromEditionAndLanguageToTheGeneralText)
{
    auto document = ParseXml(kEditions);
    StringTable table(document->RootElement());
    // Edition 40 has no texts of its own, so 40/de falls back to the German text and 40/en to the
    // general one, while 43/en finds no English text for 43 and takes the edition's text.
    struct Case {
        const char* edition;
        const char* language;
        const wchar_t* expected;
    } cases[] = {
        {"43", "de", L"Skirennen Deutschland"},
        {"40", "de", L"Skirennen"},
        {"43", "en", L"Ski Race Germany"},
        {"40", "en", L"Ski Race"},
    };
    for (const Case& c : cases) {
        std::wstring text;
        EXPECT_TRUE(table.GetText("title", c.edition, c.language, text)) << c.edition << c.language;
        EXPECT_EQ(text, c.expected) << c.edition << c.language;
    }
}

TEST(StringTableTest, DefaultsChooseTheTextAndAnotherLanguageIsNeverUsed)
{
    auto document = ParseXml(kEditions);
    StringTable table(document->RootElement());
    table.SetDefaultEdition("43");
    table.SetDefaultLanguage("de");
    // Preset so the checks can show that a failed lookup leaves the output untouched.
    std::wstring text = L"unchanged";
    EXPECT_TRUE(table.GetText("title", text));
    EXPECT_EQ(text, L"Skirennen Deutschland");
    // Only a French text exists: German finds none and leaves the text as it was.
    text = L"unchanged";
    EXPECT_FALSE(table.GetText("help_page0_msg0", text));
    EXPECT_EQ(text, L"unchanged");
    EXPECT_FALSE(table.HasKey("missing"));
}

TEST(StringTableTest, KeepsLineBreakMarkupAndTakesEverythingElseLiterally)
{
    auto document = ParseXml(kEditions);
    StringTable table(document->RootElement());
    std::wstring text;
    ASSERT_TRUE(table.GetText("help_page0_msg0", "", "fr", text));
    // The escaped &lt;b&gt; becomes literal angle-bracket text, while the <br/> element survives
    // as the characters "<br/>".
    EXPECT_EQ(text, L"Aide <b>gras</b><br/>suite");
}

TEST(StringTableTest, ReadsUtf8Texts)
{
    auto document = ParseXml(kStringsXml);
    StringTable table(document->RootElement());
    table.SetDefaultLanguage("de");
    std::wstring text;
    ASSERT_TRUE(table.GetText("menu_title", text));
    EXPECT_EQ(text, L"Hauptmen\u00fc");
}

TEST(StringTableTest, ReportsEachProblemAndLoadsTheRest)
{
    // Six problems: a string without id, the repeated key good, the colour attribute, the <b>
    // markup, the <paragraph> element and the dialect attribute on a text.
    auto document = ParseXml(R"(<strings>
      <string id="good"><text>fine</text></string>
      <string><text>no key</text></string>
      <string id="good"><text>again</text></string>
      <string id="odd" colour="red"><text>odd</text></string>
      <string id="markup"><text>a <b>bold</b> word</text></string>
      <paragraph id="x"/>
      <string id="after"><text language="en" dialect="x">ignored</text><text>kept</text></string>
    </strings>)");
    LogCapture log;
    StringTable table(document->RootElement(), "strings.xml");
    // Each problem is counted once, and the file name given to the constructor prefixes each log
    // line.
    EXPECT_EQ(table.GetProblemCount(), 6);
    EXPECT_TRUE(log.Contains(L"strings.xml: section '', key 'good': key given twice"));
    EXPECT_TRUE(log.Contains(L"key 'odd': unexpected attribute 'colour'"));
    EXPECT_TRUE(log.Contains(L"key 'markup': unexpected markup <b>"));
    EXPECT_TRUE(log.Contains(L"unknown element <paragraph>"));
    std::wstring text;
    // The first text for a repeated key wins; the second is dropped.
    EXPECT_TRUE(table.GetText("good", text));
    EXPECT_EQ(text, L"fine");
    EXPECT_TRUE(table.GetText("after", text));
    EXPECT_EQ(text, L"kept");
    // A stray attribute on a string only warns and keeps the key, but markup other than line
    // breaks loses the key entirely.
    EXPECT_TRUE(table.HasKey("odd"));
    EXPECT_FALSE(table.HasKey("markup"));
}

}
