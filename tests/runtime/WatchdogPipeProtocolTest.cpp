/*
 * Tests the pipe protocol's text helpers in isolation. Escaping turns exactly five characters into
 * a backslash and a decimal code. Splitting cuts at ';' without unescaping, and decoding and
 * encoding combine the two per field. The reply and request builders add the direction mark and
 * the trailing newline. List and Std convert between TArray<String> and std::vector so that gtest
 * can compare and print whole field lists.
 */
#include "runtime/WatchdogPipeProtocol.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

TArray<String> List(std::initializer_list<const char*> items)
{
    TArray<String> list;
    for (const char* item : items)
        list.Append(item);
    return list;
}

// Converts to std::vector so EXPECT_EQ can compare whole lists and print both sides on failure.
std::vector<std::string> Std(const TArray<String>& list)
{
    std::vector<std::string> out;
    for (const String& item : list)
        out.push_back(item.Std());
    return out;
}

TEST(WatchdogPipeProtocolTest, EscapesTheFiveCharactersAndReadsThemBack)
{
    struct Case {
        std::string plain;
        std::string escaped;
    };
    // The five characters are ';', '=', '&', backslash and line feed, written as \59, \61, \38,
    // \92 and \10. CR, '%', ':' and ',' pass through, and the empty string stays empty.
    const Case cases[] = {
        {"a;b=c", "a\\59b\\61c"},
        {"x&y", "x\\38y"},
        {"back\\slash", "back\\92slash"},
        {"two\nlines", "two\\10lines"},
        {"plain text, with: other % marks\r", "plain text, with: other % marks\r"},
        {"", ""},
        {";;", "\\59\\59"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeField(String(c.plain)).Std(), c.escaped) << c.plain;
        String back;
        EXPECT_TRUE(UnescapeField(String(c.escaped), back)) << c.escaped;
        EXPECT_EQ(back.Std(), c.plain);
    }
}

TEST(WatchdogPipeProtocolTest, RejectsEveryOtherBackslashSequence)
{
    // A wrong code, a leading zero, a lone or truncated backslash and non-digits all fail. A
    // single bad sequence after a good one fails the whole field, and the output is cleared to ""
    // rather than left as "stale".
    for (const char* bad : {"\\5", "\\00", "\\", "a\\9", "\\60", "\\1x", "\\x1", "ok\\92\\11"}) {
        String result("stale");
        EXPECT_FALSE(UnescapeField(String(bad), result)) << bad;
        EXPECT_EQ(result, "") << bad;
    }
    String one;
    ASSERT_TRUE(UnescapeField(String("\\92"), one));
    EXPECT_EQ(one, "\\");
    // The code is matched as one of the five fixed numbers, not as the longest run of digits, so
    // \9212 gives a backslash followed by the literal "12".
    ASSERT_TRUE(UnescapeField(String("\\9212"), one));
    EXPECT_EQ(one, "\\12");
}

TEST(WatchdogPipeProtocolTest, SplitsAtEverySeparator)
{
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    };
    // N separators give N+1 fields, so "" yields one empty field. Escapes stay as they are, and
    // the previous contents ("stale") are replaced.
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a;", {"a", ""}},
        {";a", {"", "a"}},
        {"ERROR;;invalid number of arguments", {"ERROR", "", "invalid number of arguments"}},
        {"a\\59b;c", {"a\\59b", "c"}},
    };
    for (const Case& c : cases) {
        TArray<String> fields = List({"stale"});
        SplitFields(String(c.line), fields);
        EXPECT_EQ(Std(fields), c.fields) << c.line;
    }
}

TEST(WatchdogPipeProtocolTest, DecodingGoesOnPastABadField)
{
    TArray<String> fields;
    EXPECT_TRUE(DecodeFields(String("Execute;a\\59b;\\61"), fields));
    EXPECT_EQ(Std(fields), (std::vector<std::string>{"Execute", "a;b", "="}));

    // A bad field makes the result false, but the other fields are still decoded, the bad one is
    // left empty, and the earlier list is replaced.
    EXPECT_FALSE(DecodeFields(String("one;\\5;three\\10"), fields));
    EXPECT_EQ(Std(fields), (std::vector<std::string>{"one", "", "three\n"}));
}

TEST(WatchdogPipeProtocolTest, EncodingEscapesAndJoins)
{
    String text("stale");
    // Fields are escaped and then joined with ';', so a trailing empty field leaves a trailing
    // ';'. An empty list gives "", replacing the old text.
    EncodeFields(List({"de", "a;b", ""}), text);
    EXPECT_EQ(text, "de;a\\59b;");
    EncodeFields(TArray<String>(), text);
    EXPECT_EQ(text, "");
}

TEST(WatchdogPipeProtocolTest, BuildsTheServerLines)
{
    struct Case {
        String line;
        std::string expected;
    };
    // OK with no fields has no ';', while ERROR always gets an empty field before any reason.
    // Requests begin with '>', and their command name is escaped too ("Say;it" becomes Say\59it).
    const Case cases[] = {
        {BuildServerReply(true, TArray<String>()), "<OK\n"},
        {BuildServerReply(true, List({"de", "x;y"})), "<OK;de;x\\59y\n"},
        {BuildServerReply(true, List({""})), "<OK;\n"},
        {BuildServerReply(false, TArray<String>()), "<ERROR;\n"},
        {BuildServerReply(false, List({"invalid number of arguments"})), "<ERROR;;invalid number of arguments\n"},
        {BuildServerRequest(String("Ping"), TArray<String>()), ">Ping\n"},
        {BuildServerRequest(String("Say;it"), List({"a=b", "c"})), ">Say\\59it;a\\61b;c\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line.Std(), c.expected);
}

} // namespace
