#include "platform/utility/Utf16Conversion.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16ConversionTest, AsciiFailsOnAnyOtherCharacter)
{
    String out;
    EXPECT_TRUE(Utf16ToAscii(out, L"Player 1"));
    EXPECT_EQ(out, "Player 1");
    EXPECT_FALSE(Utf16ToAscii(out, L"Sp\u00e4ler"));
    EXPECT_EQ(out, "Sp?ler");
    EXPECT_TRUE(Utf16ToAscii(out, L""));
    EXPECT_EQ(out, "");
}

TEST(Utf16ConversionTest, Utf8OfPairsAndUnpairedSurrogates)
{
    struct Case {
        std::wstring input;
        const char* utf8;
        bool clean;
    };
    const Case cases[] = {
        {L"abc", "abc", true},
        {L"\u00e4\u20ac", "\xC3\xA4\xE2\x82\xAC", true},
        {{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80", true},    // a pair: U+1F600
        {{wchar_t(0x1F600)}, "\xF0\x9F\x98\x80", true},                   // the code point in one unit
        {{L'a', wchar_t(0xD83D)}, "a\xEF\xBF\xBD", false},                // high surrogate at the end
        {{wchar_t(0xDE00), L'b'}, "\xEF\xBF\xBD" "b", false},             // low surrogate alone
        {{wchar_t(0xD83D), wchar_t(0xD83D), wchar_t(0xDE00)}, "\xEF\xBF\xBD\xF0\x9F\x98\x80", false},
        {{wchar_t(0x110000)}, "\xEF\xBF\xBD", false},
        {{L'x', wchar_t(0), L'y'}, nullptr, true},
    };
    for (const auto& c : cases) {
        String out;
        EXPECT_EQ(Utf16ToUtf8(out, c.input), c.clean);
        if (c.utf8)
            EXPECT_EQ(out, c.utf8);
        else
            EXPECT_EQ(out.Std(), std::string("x\0y", 3));
    }
}

TEST(Utf16ConversionTest, ReadsNothingPastTheGivenLength)
{
    // A high surrogate that ends the view is unpaired even when a low one follows in memory.
    const wchar_t buffer[] = {L'a', wchar_t(0xD83D), wchar_t(0xDE00), 0};
    String out;
    EXPECT_FALSE(Utf16ToUtf8(out, std::wstring_view(buffer, 2)));
    EXPECT_EQ(out, "a\xEF\xBF\xBD");
}

} // namespace
