/*
 * Encodes the line format of the child pipes: fields separated by ';', with the five characters
 * newline, & ; = and backslash written as a backslash and their two-digit decimal code, so no
 * field can hold a separator or line end. Lines the server writes start with '<' for replies to a
 * child's request and '>' for its own requests, then the fields, then '\n'. Decoding splits first
 * and unescapes each field after.
 */
#include "runtime/WatchdogPipeProtocol.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsEscapedCharacter(int code)
{
    return code == '\n' || code == '&' || code == ';' || code == '=' || code == '\\';
}

} // namespace

String EscapeField(const String& text)
{
    std::string escaped;
    escaped.reserve(text.View().size());
    for (char c : text.View()) {
        // Each escaped character has a two-digit code, so a;b becomes a\59b and a backslash
        // becomes \92; UnescapeField reads exactly two digits.
        if (IsEscapedCharacter(static_cast<unsigned char>(c))) {
            escaped += '\\';
            escaped += std::to_string(static_cast<int>(c));
        } else {
            escaped += c;
        }
    }
    return String(std::move(escaped));
}

bool UnescapeField(const String& escaped, String& result)
{
    std::string_view in = escaped.View();
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        // A backslash needs two digits naming one of the five escaped codes: \59 gives ';', while
        // \65 or a trailing \5 fails and leaves result empty.
        if (in.size() - i < 3 || !IsDigit(in[i + 1]) || !IsDigit(in[i + 2])) {
            result = String();
            return false;
        }
        int code = (in[i + 1] - '0') * 10 + (in[i + 2] - '0');
        if (!IsEscapedCharacter(code)) {
            result = String();
            return false;
        }
        out += static_cast<char>(code);
        i += 2;
    }
    result = String(std::move(out));
    return true;
}

void SplitFields(const String& line, TArray<String>& fields)
{
    fields.RemoveAll();
    std::string_view rest = line.View();
    for (;;) {
        size_t separator = rest.find(';');
        // substr with npos takes the rest, so an empty line gives one empty field and a;;b gives
        // three.
        fields.Append(String(rest.substr(0, separator)));
        if (separator == std::string_view::npos)
            return;
        rest.remove_prefix(separator + 1);
    }
}

bool DecodeFields(const String& line, TArray<String>& fields)
{
    TArray<String> split;
    SplitFields(line, split);
    fields.RemoveAll();
    bool decoded = true;
    for (const String& field : split) {
        String value;
        // A bad field is kept as an empty string so later fields keep their positions.
        if (!UnescapeField(field, value))
            decoded = false;
        fields.Append(std::move(value));
    }
    return decoded;
}

void EncodeFields(const TArray<String>& fields, String& text)
{
    // An empty array and an array of one empty field both give empty text, which DecodeFields
    // reads back as one empty field.
    std::string joined;
    bool first = true;
    for (const String& field : fields) {
        if (!first)
            joined += ';';
        first = false;
        joined += EscapeField(field).Std();
    }
    text = String(std::move(joined));
}

String BuildServerReply(bool succeeded, const TArray<String>& results)
{
    // A failure keeps an empty field after ERROR, so a child splitting the line finds the results
    // at the same place as in a line it would have written itself.
    String line = succeeded ? String("<OK") : String("<ERROR;");
    // Results follow the marker: success with a and b gives <OK;a;b, failure with x gives
    // <ERROR;;x.
    if (!results.IsEmpty()) {
        String encoded;
        EncodeFields(results, encoded);
        line += ';';
        line += encoded;
    }
    line += '\n';
    return line;
}

String BuildServerRequest(const String& command, const TArray<String>& arguments)
{
    String line(">");
    // The command is field 0; the arguments follow from field 1 on.
    line += EscapeField(command);
    if (!arguments.IsEmpty()) {
        String encoded;
        EncodeFields(arguments, encoded);
        line += ';';
        line += encoded;
    }
    line += '\n';
    return line;
}
