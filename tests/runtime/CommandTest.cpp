/*
 * Tests three groups of command-line helpers. NextToken splits text on blanks and tabs while
 * honouring double quotes. Command parses a line into numbered arguments and answers Boolean,
 * String, Integer and Filename queries. BuildCommandLine joins an argv into one line, and
 * FirstArgumentNotCarried finds the first argument that joining would not bring back unchanged. A
 * successful Command query consumes what it matched, so repeating it finds the next occurrence or
 * returns 0, and GetMessage tells why the last query failed.
 */
#include "runtime/Command.h"
#include "runtime/Main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// NextToken takes a writable char*, so the text is copied. The first call passes the buffer, and
// later calls pass nullptr to continue from position.
std::vector<std::string> Tokens(std::string text)
{
    std::vector<std::string> tokens;
    char* position = nullptr;
    for (char* token = NextToken(text.data(), " \t", position); token; token = NextToken(nullptr, " \t", position))
        tokens.emplace_back(token);
    return tokens;
}

TEST(NextTokenTest, SplitsOnDelimitersAndQuotes)
{
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    };
    // A quote opens a token only at its start and closes it only before a delimiter or the end, so
    // "x y"z stays one token with its inner quote. A lone quote before a blank is a one-character
    // token, "" gives an empty token, and an unclosed quote runs to the end.
    const std::vector<Case> cases = {
        {"a  b", {"a", "b"}},
        {"\"x y\"z", {"x y\"z"}},
        {"\"abc", {"abc"}},
        {"\"x y\" z", {"x y", "z"}},
        {"\" a", {"\"", "a"}},
        {"a \"", {"a", "\""}},
        {"\"\" b", {"", "b"}},
        {"\t lead\ttab ", {"lead", "tab"}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(CommandTest, PathAndSwitch)
{
    Command command("C:\\game\\updater.exe -check");
    // Two words give a count of 3: the words are numbered from 1.
    EXPECT_EQ(command.GetArgumentCount(), 3);
    EXPECT_EQ(command.GetArgument(1), "C:\\game\\updater.exe");
    EXPECT_EQ(command.GetArgument(2), "-check");
    String file;
    EXPECT_EQ(command.Filename(file), 1);
    EXPECT_EQ(file, "C:\\game\\updater.exe");
    // Queries take the option name without its dash and return the index where it was found.
    EXPECT_EQ(command.Boolean("check"), 2);
}

TEST(CommandTest, QuotedPathAndValue)
{
    Command command("\"/opt/ski race/updater.exe\" -language de");
    // Entry 0 keeps the opening quote that entry 1 drops.
    EXPECT_EQ(command.GetArgument(0), "\"/opt/ski race/updater.exe");
    EXPECT_EQ(command.GetArgument(1), "/opt/ski race/updater.exe");
    String value;
    // The value is the argument after the option, and the return is the option's own index.
    EXPECT_EQ(command.String("language", value), 2);
    EXPECT_EQ(value, "de");
    EXPECT_EQ(command.String("language", value), 0); // both entries are taken now
    String file;
    EXPECT_EQ(command.Filename(file), 1);
    // Filename consumes its entry too, so a second call fails and sets the message.
    EXPECT_EQ(command.Filename(file), 0);
    EXPECT_STREQ(command.GetMessage(), "filename not found");
}

TEST(CommandTest, MissingValues)
{
    struct Case {
        const char* line;
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"p -language", "language", "option requires an argument"},
        {"p -language -edition 1", "language", "option requires an argument"},
        {"p -edition 1", "language", "option not found"},
        {"", "language", "option not found"},
    };
    for (const auto& c : cases) {
        Command command(c.line);
        String value = "unchanged";
        // A failed query returns 0 and leaves value untouched. An option with nothing after it, or
        // with another option next, counts as missing its argument.
        EXPECT_EQ(command.String(c.name, value), 0) << c.line;
        EXPECT_STREQ(command.GetMessage(), c.message) << c.line;
        EXPECT_EQ(value, "unchanged");
    }
    Command command("p -language -edition 1");
    String value;
    command.String("language", value);
    // The failed "language" query consumed nothing, and "-edition" is found at index 3 with "1"
    // after it.
    EXPECT_EQ(command.String("edition", value), 2 + 1);
    EXPECT_EQ(value, "1");
    // A failed query marks nothing: the option is still there for a later query.
    Command last("p -language");
    EXPECT_EQ(last.String("language", value), 0);
    EXPECT_EQ(last.Boolean("language"), 2);
}

TEST(CommandTest, EachOccurrenceIsConsumedOnceAndNamesMatchExactly)
{
    Command command("p -check -check -Check -checkx");
    bool found = false;
    // Both "-check" entries are found in turn. "-Check" and "-checkx" never match, because names
    // match exactly and with case.
    EXPECT_EQ(command.Boolean("check", found), 2);
    EXPECT_TRUE(found);
    EXPECT_EQ(command.Boolean("check", found), 3);
    EXPECT_EQ(command.Boolean("check", found), 0);
    EXPECT_FALSE(found);
    EXPECT_STREQ(command.GetMessage(), "option not found");
}

TEST(CommandTest, NullOrEmptyLineHasNoArguments)
{
    // A null line must behave like an empty one for the count and every query.
    for (const char* line : {static_cast<const char*>(nullptr), ""}) {
        Command command(line);
        EXPECT_EQ(command.GetArgumentCount(), 0);
        String value;
        int number = 0;
        EXPECT_EQ(command.Boolean("x"), 0);
        EXPECT_EQ(command.String("x", value), 0);
        EXPECT_EQ(command.Integer("x", number), 0);
        EXPECT_EQ(command.Filename(value), 0);
    }
}

TEST(CommandTest, IntegerValues)
{
    struct Case {
        const char* line;
        int result;
        int value;
    };
    const Case cases[] = {
        {"p -edition 3", 1 + 1, 3},
        {"p -tournamentid -7", 0, -1},            // a value beginning with '-' is no value
        {"p -edition 2147483648", 0, -1},         // overflow
        {"p -edition 12abc", 0, -1},              // trailing garbage
        {"p -edition", 0, -1},
        {"p -edition 2147483647", 2, 2147483647},
    };
    for (const auto& c : cases) {
        Command command(c.line);
        int value = -1;
        // Adding both queries means each row's result comes from one of them alone. For
        // "-tournamentid -7" both fail because "-7" looks like an option, and value keeps its -1
        // since it is written only on success.
        EXPECT_EQ(command.Integer("edition", value) + command.Integer("tournamentid", value), c.result) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

TEST(BuildCommandLineTest, SplitsBackIntoTheSameArguments)
{
    const std::vector<std::vector<const char*>> vectors = {
        {"/usr/bin/game", "-edition", "1"},
        {"/opt/ski race/Game.exe", "", "-language", "de"},
        {"p", "with\ttab", "x"},
    };
    for (const auto& argv : vectors) {
        // The round trip must keep the empty argument, the blank and the tab, which NextToken
        // would otherwise drop or split on.
        String line = BuildCommandLine(static_cast<int>(argv.size()), argv.data());
        std::vector<std::string> expected(argv.begin(), argv.end());
        EXPECT_EQ(Tokens(line.Std()), expected) << line.c_str();
        EXPECT_EQ(FirstArgumentNotCarried(static_cast<int>(argv.size()), argv.data()), -1) << line.c_str();
    }
}

TEST(BuildCommandLineTest, FindsTheFirstArgumentItCannotCarry)
{
    struct Case {
        std::vector<const char*> argv;
        int index;
    };
    // Each row gives the index of the first argument that would not split back unchanged, or -1 if
    // all would, and an empty argv gives -1. Arguments that start with a quote and have more text,
    // or hold a quote followed by a blank, are reported. Inner quotes, a lone quote and a trailing
    // quote after a letter pass.
    const Case cases[] = {
        {{"p", "a\"b", "\"", "x y\""}, -1},
        {{"p", "-language", "en\" -delete \"/some/file"}, 2},
        {{"p", "\"quoted\""}, 1},
        {{"p", "-x", "\"open"}, 2},
        {{"p", "a\" b"}, 1},
        {{}, -1},
    };
    for (const Case& c : cases) {
        const std::string shown = testing::PrintToString(std::vector<std::string>(c.argv.begin(), c.argv.end()));
        EXPECT_EQ(FirstArgumentNotCarried(static_cast<int>(c.argv.size()), c.argv.data()), c.index) << shown;
    }
}

} // namespace
