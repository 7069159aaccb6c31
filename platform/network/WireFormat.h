#pragma once

#include "platform/network/ClientRequest.h"
#include "runtime/PercentEncoding.h"
#include "runtime/String.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The game server's wire format (docs/game-server-protocol.md): a form-encoded POST body with a
// hash, answered by TAB-separated, percent-encoded lines. Pure functions, no I/O.
namespace WireFormat {

constexpr const char* kDefaultPath = "/vqm9";
constexpr int kDefaultPort = 80;
// Limits of an answer; anything beyond is a network failure.
constexpr int kMaxAnswerBytes = 4 * 1024 * 1024; // the whole HTTP answer, header included
constexpr int kMaxCommands = 128;                // also the most commands a request may carry
constexpr int kMaxColumns = 10000;               // per command
constexpr size_t kMaxFieldBytes = 1024 * 1024;   // per field, decoded
constexpr int kMaxParameters = 64;               // "P" lines of one answer

// The session's part of a request (left out of a request sent without a session).
struct SessionFields {
    String sid;
    int edition = 0;
    String language;
    String nickname; // UTF-8
    String passwordHash;
    String secondHash;
    String versionHash;
    std::vector<std::pair<String, String>> parameters; // name, value, sent as p.NAME
};

// Every byte except the unreserved A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex digits).
using ::PercentEncode;
// Undoes %XX (either case); false for a '%' not followed by two hex digits.
bool PercentDecode(std::string_view text, std::string& output);
// UTF-8 to wide text, one code point per character; each malformed byte becomes U+FFFD.
std::wstring DecodeUtf8(std::string_view text);

// The body of a request: v=1, the session fields (when session is given), ts, the session
// parameters, n, each command as cK=NAME and cK.PARAM=VALUE (K from 0), then the hash, the
// lower-case hex modified MD5 of everything before "&hash=".
String BuildRequestBody(const SessionFields* session, const ClientRequest& request, long long unixSeconds);

struct AnswerCommand {
    std::string name;
    int code = 0;
    std::wstring message;
    std::vector<std::string> columns;
};

struct Answer {
    int sessionCode = 0;
    std::string sid;
    std::wstring sessionMessage;
    std::vector<std::pair<std::string, std::string>> parameters; // "P" lines in order
    std::vector<AnswerCommand> commands;
};

// Parses an answer body for a request of these commands: one "S" line, any "P" lines, then one
// "C" line per command, named as the command at its place. False (answer unchanged or partly
// filled) when it does not parse or breaks a limit.
bool ParseAnswer(std::string_view body, const std::vector<std::string>& commandNames, Answer& answer);

} // namespace WireFormat
