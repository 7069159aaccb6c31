/*
 * Encodes requests for the game server as a form body and parses its line-based answers.
 * BuildRequestBody writes a version field, the session login, a timestamp, the session parameters
 * and each command with its parameters as percent-encoded name=value pairs joined by '&', then
 * appends a hash field over everything before it. ParseAnswer splits an answer into lines: one
 * status line, any number of parameter lines, then one line for each command sent, in order.
 * SplitLine percent-decodes the TAB-separated fields of each line, and DecodeUtf8 turns message
 * fields into wide text, replacing each bad byte with U+FFFD.
 */
#include "platform/network/WireFormat.h"

#include "runtime/HexText.h"
#include "runtime/Md5.h"

#include <charconv>

namespace WireFormat {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a character that is not a hex digit, which makes PercentDecode fail.
    return -1;
}

void AppendField(std::string& body, std::string_view name, std::string_view value)
{
    // A separator goes before every field but the first.
    if (!body.empty())
        body += '&';
    body += PercentEncode(name);
    body += '=';
    body += PercentEncode(value);
}

// Splits one line at TAB into decoded fields; false for a bad escape, a zero byte (texts are
// handed on as C strings), a field over the limit, or more fields than maxFields.
bool SplitLine(std::string_view line, size_t maxFields, std::vector<std::string>& fields)
{
    fields.clear();
    size_t start = 0;
    while (true) {
        size_t tab = line.find('\t', start);
        // An empty line or a trailing TAB yields an empty field: "a\t" gives the fields "a" and
        // "".
        std::string_view raw = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        // Checked before adding, so exactly maxFields fields pass and one more fails: with
        // maxFields 3, "P\ta\tb\tc" fails.
        if (fields.size() == maxFields)
            return false;
        std::string decoded;
        if (!PercentDecode(raw, decoded) || decoded.size() > kMaxFieldBytes ||
            decoded.find('\0') != std::string::npos)
            return false;
        fields.push_back(std::move(decoded));
        if (tab == std::string_view::npos)
            return true;
        start = tab + 1;
    }
}

bool ParseCode(const std::string& text, int& code)
{
    const char* end = text.data() + text.size();
    auto [next, error] = std::from_chars(text.data(), end, code);
    // The whole text must be digits, with an optional leading minus. "12 " and "" fail, and so
    // does a value outside the range of int.
    return error == std::errc() && next == end && !text.empty();
}

} // namespace

bool PercentDecode(std::string_view text, std::string& output)
{
    output.clear();
    output.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            output += text[i];
            continue;
        }
        // An escape cut off at the end, such as "%4" or a lone "%", fails like one with a non-hex
        // digit.
        int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return false;
        // "%41" gives high 4 and low 1, so the byte is 65. Any byte value can result, zero
        // included.
        output += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

std::wstring DecodeUtf8(std::string_view text)
{
    std::wstring output;
    output.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t value = 0;
        char32_t minimum = 0;
        // Lead bytes 0x80 to 0xBF and 0xF8 to 0xFF leave length at 0 and fall through to the
        // replacement below.
        if (lead < 0x80) {
            output += static_cast<wchar_t>(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, value = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, value = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, value = lead & 0x07, minimum = 0x10000;
        }
        bool valid = length > 0 && i + static_cast<size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                value = (value << 6) | (next & 0x3F);
        }
        // Overlong forms are rejected (C0 80 decodes to 0, below the minimum 0x80), and so are
        // values above U+10FFFF and surrogates.
        if (valid && (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)))
            valid = false;
        if (valid) {
            output += static_cast<wchar_t>(value);
            i += static_cast<size_t>(length);
        } else {
            // Only the lead byte is consumed, so each continuation byte after it becomes a U+FFFD
            // of its own.
            output += static_cast<wchar_t>(0xFFFD);
            ++i;
        }
    }
    return output;
}

String BuildRequestBody(const SessionFields* session, const ClientRequest& request, long long unixSeconds)
{
    std::string body;
    // A request without a session carries only v, ts, n and the command fields.
    AppendField(body, "v", "1");
    if (session) {
        AppendField(body, "sid", session->sid.View());
        AppendField(body, "edition", std::to_string(session->edition));
        AppendField(body, "language", session->language.View());
        AppendField(body, "nick", session->nickname.View());
        AppendField(body, "pass", session->passwordHash.View());
        AppendField(body, "pass2", session->secondHash.View());
        AppendField(body, "client", session->versionHash.View());
    }
    AppendField(body, "ts", std::to_string(unixSeconds));
    if (session) {
        // Session parameters go out as p.<name>, in the order the session keeps them.
        for (const auto& [name, value] : session->parameters)
            AppendField(body, "p." + name.Std(), value.View());
    }
    AppendField(body, "n", std::to_string(request.GetCommandQuantity()));
    for (int k = 0; k < request.GetCommandQuantity(); ++k) {
        const ClientCommand& command = *request.GetCommand(k);
        // Commands are numbered from 0: the first command's name goes in c0 and its parameters in
        // c0.<name>.
        std::string prefix = "c" + std::to_string(k);
        AppendField(body, prefix, command.GetName().View());
        for (const ClientCommand::Parameter& parameter : command.GetParameters())
            AppendField(body, prefix + "." + parameter.name.Std(), parameter.value.View());
    }
    // The digest covers the body built so far; the hash field is appended after it, not
    // percent-encoded, and is not part of what it covers.
    uint8_t digest[16];
    ModifiedMD5(digest, body.data(), body.size());
    body += "&hash=";
    body += BinToHex(digest, sizeof digest).Std();
    return String(std::move(body));
}

bool ParseAnswer(std::string_view body, const std::vector<std::string>& commandNames, Answer& answer)
{
    // Oversized bodies and command lists fail before any splitting.
    if (body.size() > static_cast<size_t>(kMaxAnswerBytes) || commandNames.size() > static_cast<size_t>(kMaxCommands))
        return false;
    std::vector<std::string_view> lines;
    size_t start = 0;
    // A final "\n" leaves no empty last line, because the loop stops when start reaches the size.
    // An empty body yields no lines and fails.
    while (start < body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(body.substr(start));
            break;
        }
        lines.push_back(body.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty())
        return false;

    std::vector<std::string> fields;
    // The first line must have exactly four fields: "S", the session code, the sid and the
    // message.
    if (!SplitLine(lines[0], 4, fields) || fields.size() != 4 || fields[0] != "S" ||
        !ParseCode(fields[1], answer.sessionCode))
        return false;
    answer.sid = fields[2];
    answer.sessionMessage = DecodeUtf8(fields[3]);

    size_t line = 1;
    answer.parameters.clear();
    // Parameter lines start with "P\t" and must directly follow the status line. Each has exactly
    // three fields, the first of which is skipped.
    for (; line < lines.size() && lines[line].substr(0, 2) == "P\t"; ++line) {
        if (answer.parameters.size() == static_cast<size_t>(kMaxParameters))
            return false;
        if (!SplitLine(lines[line], 3, fields) || fields.size() != 3)
            return false;
        answer.parameters.emplace_back(std::move(fields[1]), std::move(fields[2]));
    }
    // Every remaining line must answer one sent command, so an extra or missing line fails the
    // whole answer. With 2 commands and 1 parameter line, exactly 4 lines are needed.
    if (lines.size() - line != commandNames.size())
        return false;
    answer.commands.clear();
    for (const std::string& name : commandNames) {
        AnswerCommand command;
        // A command line holds "C", the name as sent, a code and a message, then up to kMaxColumns
        // columns that are only percent-decoded.
        if (!SplitLine(lines[line++], 4 + static_cast<size_t>(kMaxColumns), fields) || fields.size() < 4 ||
            fields[0] != "C" || fields[1] != name || !ParseCode(fields[2], command.code))
            return false;
        command.name = std::move(fields[1]);
        command.message = DecodeUtf8(fields[3]);
        command.columns.assign(std::make_move_iterator(fields.begin() + 4), std::make_move_iterator(fields.end()));
        answer.commands.push_back(std::move(command));
    }
    return true;
}

} // namespace WireFormat
