/*
 * Pins the conversions from bytes to UTF-16 and from wide text to UTF-8 with tables of input,
 * expected text and return value. Each converter overwrites its output, which starts as old in
 * every case. In these cases a converter returns false exactly when some input was replaced by a
 * question mark. WidenLogText tries UTF-8 first and falls back to the AsciiToUtf16 rule.
 */
#include "runtime/TextConversion.h"

#include <gtest/gtest.h>

namespace {

// One row of a table: the input bytes, the exact UTF-16 result and the expected return value.
struct ConversionCase {
    const char* input;
    std::wstring expected;
    bool converted;
};

TEST(AsciiToUtf16Test, KeepsAsciiAndUmlautsReplacesTheRest)
{
    // Bytes below 0x80 and the seven bytes listed in the second row map to the same code points.
    // Any other byte above 0x7F becomes a question mark and makes the call return false.
    const ConversionCase cases[] = {
        {"\x41\xE4\xE9", L"A\u00E4?", false},
        {"\xC4\xD6\xDC\xDF\xE4\xF6\xFC", L"\u00C4\u00D6\u00DC\u00DF\u00E4\u00F6\u00FC", true},
        {"plain text", L"plain text", true},
        {"\x80\xFF", L"??", false},
        {"", L"", true},
    };
    for (const auto& c : cases) {
        std::wstring output = L"old";
        EXPECT_EQ(AsciiToUtf16(output, c.input), c.converted) << c.input;
        EXPECT_EQ(output, c.expected) << c.input;
    }
    std::wstring output = L"old";
    // A null input clears the output and counts as success.
    EXPECT_TRUE(AsciiToUtf16(output, nullptr));
    EXPECT_EQ(output, L"");
}

TEST(Utf8ToUtf16Test, DecodesTheByteCases)
{
    // Each invalid sequence yields one question mark. A sequence cut off at the very end is
    // dropped without a mark, and the call still succeeds.
    const ConversionCase cases[] = {
        {"\xC3\xA9", L"\u00E9", true},
        {"\xE2\x82\xAC", L"\u20AC", true},
        {"\xF0\x9F\x98\x80", L"?", false},     // above U+FFFF
        {"\xED\xA0\x80", L"?", false},         // a surrogate
        {"\xC3\x41", L"?", false},             // the 'A' is used up with the broken sequence
        {"\xC3", L"", true},                   // open at the end: dropped silently
        {"a\x80z", L"a?z", false},             // stray continuation byte
        {"\xF8", L"?", false},
        {"\xC0\x80", std::wstring(1, L'\0'), true}, // overlong forms are not rejected
        {"ab\xE2\x82", L"ab", true},
    };
    for (const auto& c : cases) {
        std::wstring output = L"old";
        EXPECT_EQ(Utf8ToUtf16(output, c.input), c.converted) << testing::PrintToString(c.input);
        EXPECT_EQ(output, c.expected) << testing::PrintToString(c.input);
    }
    std::wstring output = L"old";
    EXPECT_TRUE(Utf8ToUtf16(output, nullptr));
    EXPECT_EQ(output, L"");
}

TEST(WidenLogTextTest, FallsBackToTheAsciiRuleForTextThatIsNotUtf8)
{
    EXPECT_EQ(WidenLogText("caf\xC3\xA9"), L"caf\u00E9");
    // The lone 0xE4 is not valid UTF-8, so the ASCII rule applies and keeps it as the same code
    // point.
    EXPECT_EQ(WidenLogText("K\xE4se"), L"K\u00E4se");
}

} // namespace

namespace {

TEST(WideToUtf8Test, EncodesEveryPlaneAndReplacesWhatIsNoCharacter)
{
    // Characters above U+FFFF take four UTF-8 bytes.
    EXPECT_EQ(WideToUtf8(L"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    std::wstring broken = {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)};
    // A lone surrogate and a value past U+10FFFF each become EF BF BD, the UTF-8 form of U+FFFD,
    // unless another replacement is passed.
    EXPECT_EQ(WideToUtf8(broken), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // The engine's XML text writes '?' instead.
    EXPECT_EQ(WideToUtf8(broken, U'?'), "??");
    EXPECT_EQ(WideToUtf8(L""), "");
}

} // namespace
