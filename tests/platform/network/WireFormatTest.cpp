/*
 * Checks the text format exchanged with the game server: percent encoding and decoding, UTF-8
 * decoding to wide strings, building a request body from optional session fields and a
 * ClientRequest, and parsing an answer against the list of command names it must answer. Request
 * bodies are name=value pairs joined by '&' and closed by a hash over everything before it.
 * Answers are tab-separated lines: one status line, optional parameter lines, then one line per
 * command. The limit tests probe each of WireFormat's size constants exactly at and one past its
 * bound.
 */
#include "platform/network/WireFormat.h"

#include "runtime/HexText.h"
#include "runtime/Md5.h"

#include <gtest/gtest.h>

namespace {

// Turns a brace list into the vector of expected command names that ParseAnswer takes.
std::vector<std::string> Names(std::initializer_list<const char*> names)
{
    return std::vector<std::string>(names.begin(), names.end());
}

TEST(WireFormatTest, PercentEncodingKeepsOnlyUnreservedBytes)
{
    EXPECT_EQ(WireFormat::PercentEncode("aZ09-._~"), "aZ09-._~");
    // Space becomes %20 rather than '+', and hex digits are upper case.
    EXPECT_EQ(WireFormat::PercentEncode("a&b=c%d e+f\t\n"), "a%26b%3Dc%25d%20e%2Bf%09%0A");
    EXPECT_EQ(WireFormat::PercentEncode("\xc3\xbc"), "%C3%BC");
    std::string all;
    // Every byte value from 0 to 255, zero included, must survive encoding and then decoding.
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    std::string back;
    ASSERT_TRUE(WireFormat::PercentDecode(WireFormat::PercentEncode(all), back));
    EXPECT_EQ(back, all);
}

TEST(WireFormatTest, PercentDecodingRefusesBrokenEscapes)
{
    std::string out;
    for (const char* bad : {"%", "%4", "a%zz", "%g0"})
        EXPECT_FALSE(WireFormat::PercentDecode(bad, out)) << bad;
    // Lower-case hex digits are accepted, and '+' stays '+' instead of becoming a space.
    ASSERT_TRUE(WireFormat::PercentDecode("%3d%3D+", out));
    EXPECT_EQ(out, "==+");
}

TEST(WireFormatTest, Utf8DecodingKeepsCodePointsAndReplacesMalformedBytes)
{
    EXPECT_EQ(WireFormat::DecodeUtf8("a\xc3\xbc\xf0\x9f\x98\x80"), std::wstring(L"a\u00fc\U0001F600"));
    // A lone continuation byte, an overlong form and an encoded surrogate.
    EXPECT_EQ(WireFormat::DecodeUtf8("\x80"), std::wstring(L"\uFFFD"));
    // Each byte of a malformed sequence gets its own U+FFFD: two for this overlong form, three for
    // the surrogate, and one for the sequence cut short below.
    EXPECT_EQ(WireFormat::DecodeUtf8("\xc0\xaf"), std::wstring(L"\uFFFD\uFFFD"));
    EXPECT_EQ(WireFormat::DecodeUtf8("\xed\xa0\x80"), std::wstring(L"\uFFFD\uFFFD\uFFFD"));
    EXPECT_EQ(WireFormat::DecodeUtf8("\xc3"), std::wstring(L"\uFFFD"));
}

TEST(WireFormatTest, BodyWithSessionListsTheFieldsInOrderAndEndsInItsHash)
{
    ClientRequest request;
    // AddParameter on the returned command and on the request both attach to the latest command,
    // so weather becomes c0.weather.
    request.AddCommand("newgame").AddParameter("track", 3);
    request.AddParameter("weather", 2);
    request.AddCommand("queryplayers").AddParameter("pattern", std::wstring(L"a b"));
    WireFormat::SessionFields session;
    session.sid = "s1";
    session.edition = 7;
    session.language = "de";
    session.nickname = "Jo";
    session.passwordHash = "p1";
    // An empty hash is still written, as "pass2=".
    session.secondHash = "";
    session.versionHash = "v";
    session.parameters = {{"paidtrack", "1"}};
    // The timestamp is passed in, which keeps the body and its hash fixed for the comparison.
    String body = WireFormat::BuildRequestBody(&session, request, 1700000000);
    // Order: v, the session fields, client from versionHash, ts, each session parameter as
    // p.<name>, the command count n, then each command as c<i> followed by its parameters as
    // c<i>.<name>; the wide string is percent-encoded.
    const std::string expected =
        "v=1&sid=s1&edition=7&language=de&nick=Jo&pass=p1&pass2=&client=v&ts=1700000000&p.paidtrack=1&n=2"
        "&c0=newgame&c0.track=3&c0.weather=2&c1=queryplayers&c1.pattern=a%20b";
    ASSERT_EQ(body.Std().substr(0, expected.size()), expected);
    uint8_t digest[16];
    // The digest covers every byte before "&hash=" and is appended in hex.
    ModifiedMD5(digest, expected.data(), expected.size());
    EXPECT_EQ(body.Std().substr(expected.size()), "&hash=" + BinToHex(digest, 16).Std());
}

TEST(WireFormatTest, BodyWithoutSessionHasNoSessionFields)
{
    ClientRequest request;
    request.AddCommand("register").AddParameter("nick", std::wstring(L"Jo"));
    // Without a session only v, ts, n and the commands remain; the hash part is cut off before
    // comparing.
    std::string body = WireFormat::BuildRequestBody(nullptr, request, 5).Std();
    EXPECT_EQ(body.substr(0, body.find("&hash=")), "v=1&ts=5&n=1&c0=register&c0.nick=Jo");
}

TEST(WireFormatTest, AnswerParsesStatusParametersAndColumns)
{
    WireFormat::Answer answer;
    // Lines are S code sid message, P name value, and C name code message followed by columns;
    // every field is percent-decoded, and messages are also decoded from UTF-8 into wide strings.
    ASSERT_TRUE(WireFormat::ParseAnswer("S\t0\tsid%201\thi%C3%BC\nP\tpaidtrack\t1\nC\ta\t0\t\nC\tb\t13\tbad\tx\t%09\t\n",
                                        Names({"a", "b"}), answer));
    EXPECT_EQ(answer.sessionCode, 0);
    EXPECT_EQ(answer.sid, "sid 1");
    EXPECT_EQ(answer.sessionMessage, L"hi\u00fc");
    ASSERT_EQ(answer.parameters.size(), 1u);
    EXPECT_EQ(answer.parameters[0].first, "paidtrack");
    ASSERT_EQ(answer.commands.size(), 2u);
    // The tab ending "C\ta\t0\t" opens an empty message field, so that command has no columns.
    EXPECT_TRUE(answer.commands[0].columns.empty());
    EXPECT_EQ(answer.commands[1].code, 13);
    EXPECT_EQ(answer.commands[1].message, L"bad");
    // After the message every field is a column, including the empty one after the last tab.
    EXPECT_EQ(answer.commands[1].columns, (std::vector<std::string>{"x", "\t", ""}));
}

TEST(WireFormatTest, AnswersThatDoNotParseAreRefused)
{
    struct Case {
        const char* why;
        std::string body;
    };
    // Every line needs all its fields; command lines must match the expected names in number and
    // order; parameter lines may come only before them; a decoded zero byte or an empty line
    // refuses the whole answer.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"no status line", "C\ta\t0\t\n"},
        {"status without message", "S\t0\tsid\n"},
        {"status code not a number", "S\tx\tsid\t\nC\ta\t0\t\n"},
        {"status code with trailing text", "S\t0x\tsid\t\nC\ta\t0\t\n"},
        {"too few command lines", "S\t0\tsid\t\n"},
        {"too many command lines", "S\t0\tsid\t\nC\ta\t0\t\nC\ta\t0\t\n"},
        {"command of another name", "S\t0\tsid\t\nC\tb\t0\t\n"},
        {"command without message", "S\t0\tsid\t\nC\ta\t0\n"},
        {"parameter line of two fields", "S\t0\tsid\t\nP\tx\nC\ta\t0\t\n"},
        {"parameter after a command", "S\t0\tsid\t\nC\ta\t0\t\nP\tx\ty\n"},
        {"broken escape", "S\t0\tsid\t%4\nC\ta\t0\t\n"},
        {"zero byte in a field", "S\t0\tsid\t\nC\ta\t0\t\tx%00y\n"},
        {"empty line", "S\t0\tsid\t\n\nC\ta\t0\t\n"},
    };
    for (const Case& c : cases) {
        WireFormat::Answer answer;
        EXPECT_FALSE(WireFormat::ParseAnswer(c.body, Names({"a"}), answer)) << c.why;
    }
}

TEST(WireFormatTest, LimitsOfColumnsFieldsAndSizeHoldExactly)
{
    // Builds one command line with an empty message, count columns of "1" and a last column of
    // fieldBytes x's, so count + 1 columns in all.
    auto withColumns = [](int count, size_t fieldBytes) {
        std::string body = "S\t0\tsid\t\nC\ta\t0\t";
        for (int i = 0; i < count; ++i)
            body += "\t1";
        return body + "\t" + std::string(fieldBytes, 'x') + "\n";
    };
    WireFormat::Answer answer;
    // kMaxColumns columns, the last one exactly kMaxFieldBytes long, is the largest line accepted.
    EXPECT_TRUE(WireFormat::ParseAnswer(withColumns(WireFormat::kMaxColumns - 1, WireFormat::kMaxFieldBytes),
                                        Names({"a"}), answer));
    EXPECT_EQ(answer.commands[0].columns.size(), static_cast<size_t>(WireFormat::kMaxColumns));
    EXPECT_FALSE(WireFormat::ParseAnswer(withColumns(WireFormat::kMaxColumns, 1), Names({"a"}), answer));
    EXPECT_FALSE(WireFormat::ParseAnswer(withColumns(0, WireFormat::kMaxFieldBytes + 1), Names({"a"}), answer));
    // An escaped field counts decoded: 1 MiB of "%41" is 1 MiB of 'A', one more is over.
    std::string escaped = "S\t0\tsid\t\nC\ta\t0\t\t";
    // Each "%41" is three bytes on the wire, so the raw field is three times the limit and still
    // passes.
    for (size_t i = 0; i < WireFormat::kMaxFieldBytes; ++i)
        escaped += "%41";
    EXPECT_TRUE(WireFormat::ParseAnswer(escaped + "\n", Names({"a"}), answer));
    EXPECT_FALSE(WireFormat::ParseAnswer(escaped + "%41\n", Names({"a"}), answer));
    // A body one byte longer than kMaxAnswerBytes is refused.
    EXPECT_FALSE(WireFormat::ParseAnswer(std::string(WireFormat::kMaxAnswerBytes + 1, 'S'), Names({"a"}), answer));
    std::vector<std::string> tooMany(WireFormat::kMaxCommands + 1, "a");
    std::string body = "S\t0\tsid\t\n";
    for (size_t i = 0; i < tooMany.size(); ++i)
        body += "C\ta\t0\t\n";
    // kMaxCommands + 1 names with as many matching lines is refused, so the command limit holds
    // even for an otherwise well-formed answer.
    EXPECT_FALSE(WireFormat::ParseAnswer(body, tooMany, answer));
}

TEST(WireFormatTest, ColumnsReadAsNumbersTakeTheirLeadingNumber)
{
    ClientCommand command("a");
    // SetResponse takes the code, the message and the columns; columns 0 to 5 are set, so 6 and -1
    // are out of range.
    command.SetResponse(0, L"", {"42", "-7x", "", "2.5e1", "99999999999", "x"});
    EXPECT_EQ(command.GetResponseColumnInt(0), 42);
    EXPECT_EQ(command.GetResponseColumnInt(1), -7);
    EXPECT_EQ(command.GetResponseColumnInt(2), 0);
    EXPECT_DOUBLE_EQ(command.GetResponseColumnDouble(3), 25.0);
    // A number too large for int is clamped to 2147483647 instead of wrapping.
    EXPECT_EQ(command.GetResponseColumnInt(4), 2147483647);
    EXPECT_EQ(command.GetResponseColumnInt(5), 0);
    // An index past the last column reads as 0, an empty String or an empty wide string.
    EXPECT_EQ(command.GetResponseColumnInt(6), 0);
    EXPECT_EQ(command.GetResponseColumn(-1), String());
    EXPECT_EQ(command.GetResponseColumnW(6), std::wstring());
}

} // namespace
