/*
 * Exercises Tokenize on wide and narrow text, along with ReplaceToken and ToString. Tokenize fills
 * a TArray with the parts between separators and returns how many there are. The cases show that
 * empty parts are kept and that a quote character switches quoting on or off anywhere in a part
 * and is itself dropped. They also show that a doubled quote inside quotes yields one quote, an
 * unclosed quote runs to the end, and trimming strips only blanks outside quotes.
 */
#include "platform/utility/Tokenize.h"
#include "platform/utility/ToString.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::wstring> Parts(const TArray<std::wstring>& array)
{
    return {array.begin(), array.end()};
}

TEST(TokenizeTest, SplitsWideTextKeepingEmptyPartsAndQuotedSeparators)
{
    struct Case {
        const wchar_t* text;
        bool trim;
        std::vector<std::wstring> parts;
    };
    const Case cases[] = {
        {L"1,Anna,61234", false, {L"1", L"Anna", L"61234"}},
        {L"", false, {}},
        {L",", false, {L"", L""}},
        {L"1,,61234,2,Bo,", false, {L"1", L"", L"61234", L"2", L"Bo", L""}},
        {L"1,\"Smith, Anna\",61234", false, {L"1", L"Smith, Anna", L"61234"}},
        {L"\"say \"\"hi\"\"\",x", false, {L"say \"hi\"", L"x"}},
        {L"a\"b,c\"d,e", false, {L"ab,cd", L"e"}},
        {L"\"open,to the end", false, {L"open,to the end"}},
        {L" Anna , Bo ", false, {L" Anna ", L" Bo "}},
        {L" Anna , Bo ", true, {L"Anna", L"Bo"}},
        {L" \" Anna \" ,\t", true, {L" Anna ", L""}},
        {L" A  B ", true, {L"A  B"}},
    };
    for (const auto& c : cases) {
        TArray<std::wstring> parts;
        // The leftover entry shows that Tokenize clears the array first, since no expected list
        // contains "stale".
        parts.Append(L"stale");
        EXPECT_EQ(Tokenize(parts, c.text, L',', c.trim, L'"'), static_cast<int>(c.parts.size())) << c.text;
        EXPECT_EQ(Parts(parts), c.parts) << c.text;
    }
}

TEST(TokenizeTest, SplitsNarrowResolutionTexts)
{
    struct Case {
        const char* text;
        std::vector<String> parts;
    };
    const Case cases[] = {
        {"1024x768", {"1024", "768"}},
        {"1024", {"1024"}},
        {"1024x768x32", {"1024", "768", "32"}},
        {" 800 x 600 ", {"800", "600"}},
        {"x", {"", ""}},
    };
    for (const auto& c : cases) {
        TArray<String> parts;
        // Trimming is on, so " 800 x 600 " gives "800" and "600" without their blanks.
        EXPECT_EQ(Tokenize(parts, c.text, 'x', true, '"'), static_cast<int>(c.parts.size())) << c.text;
        EXPECT_EQ(std::vector<String>(parts.begin(), parts.end()), c.parts) << c.text;
    }
}

TEST(TokenizeTest, AQuoteEqualToTheSeparatorIsNoQuote)
{
    TArray<String> parts;
    // The quote equals the separator, so it only separates: "a", "b" and "c".
    EXPECT_EQ(Tokenize(parts, "a\"b\"c", '"', false, '"'), 3);
    // A quote of '\0' turns quoting off, so the text splits at the comma and parts[0] keeps its
    // quote character.
    EXPECT_EQ(Tokenize(parts, "a\"b,c\"", ',', false, '\0'), 2);
    EXPECT_EQ(parts[0], "a\"b");
}

TEST(ReplaceTokenTest, ReplacesEveryOccurrenceAndTerminates)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* token;
        const wchar_t* value;
        const wchar_t* result;
        int count;
    };
    const Case cases[] = {
        {L"Press [left] or [left]", L"[left]", L"A", L"Press A or A", 2},
        {L"[nickname]", L"[nickname]", L"", L"", 1},
        {L"no brackets", L"[left]", L"A", L"no brackets", 0},
        {L"[x][x]", L"[x]", L"[x][x]", L"[x][x][x][x]", 2},   // the value holds the token
        {L"aaa", L"aa", L"b", L"ba", 1},                       // left to right, no overlap
        {L"abc", L"", L"z", L"abc", 0},                        // an empty token replaces nothing
        {L"[left]]", L"[left]", L"[", L"[]", 1},
    };
    for (const auto& c : cases) {
        std::wstring text = c.text;
        // The return counts replacements, and the text is changed in place. In the last case
        // "[left]]" becomes "[" + "]"; that result is not searched again, so the count stays 1.
        EXPECT_EQ(ReplaceToken(text, c.token, c.value), c.count) << c.text;
        EXPECT_EQ(text, c.result) << c.text;
    }
}

TEST(ToStringTest, WritesDecimal)
{
    EXPECT_EQ(ToString(0), "0");
    EXPECT_EQ(ToString(-42), "-42");
    EXPECT_EQ(ToString(2147483647), "2147483647");
    // Writing the value as -2147483647 - 1 keeps it an int, because the literal 2147483648 does
    // not fit one.
    EXPECT_EQ(ToString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(ToString(4294967295u), "4294967295");
    EXPECT_EQ(ToString(-9223372036854775807LL - 1), "-9223372036854775808");
}

} // namespace
