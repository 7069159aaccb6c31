/*
 * Implements both Tokenize overloads with one template. Split walks the text one character at a
 * time, builds the current part and hands each finished part to a callback that appends it to the
 * caller's array. ReplaceToken is a separate in-place search and replace.
 */
#include "platform/utility/Tokenize.h"

namespace {

template <class Char>
bool IsBlank(Char c) { return c == Char(' ') || c == Char('\t'); }

// The parts as standard strings; the callers wrap them in their string type.
template <class Char, class Append>
void Split(std::basic_string_view<Char> text, Char separator, bool trimBlanks, Char quote, Append append)
{
    if (text.empty())
        return;
    // With quote equal to the separator, quoting is off and that character only separates.
    bool quoting = quote != Char(0) && quote != separator;
    std::basic_string<Char> part;
    size_t keep = 0; // length of part without its trailing unquoted blanks
    bool inQuotes = false;
    for (size_t i = 0; i < text.size(); ++i) {
        Char c = text[i];
        if (quoting && c == quote) {
            // Inside quotes a doubled quote adds one quote and skips the second; e.g. "a""b" gives
            // a"b.
            if (inQuotes && i + 1 < text.size() && text[i + 1] == quote) {
                part += quote;
                keep = part.size();
                ++i;
            } else {
                inQuotes = !inQuotes;
                keep = part.size(); // an empty quoted section still ends the leading blanks
            }
            continue;
        }
        if (!inQuotes && c == separator) {
            append(trimBlanks ? part.substr(0, keep) : part);
            part.clear();
            keep = 0;
            continue;
        }
        if (!inQuotes && trimBlanks && IsBlank(c)) {
            // Blanks before any content or quoted section are dropped; e.g. " a b ," gives the
            // part "a b".
            if (!part.empty() || keep > 0)
                part += c; // inner blanks stay; trailing ones are cut by keep
            continue;
        }
        part += c;
        keep = part.size();
    }
    // The part after the last separator is appended even when empty.
    append(trimBlanks ? part.substr(0, keep) : part);
}

} // namespace

int Tokenize(TArray<String>& parts, const String& text, char separator, bool trimBlanks, char quote)
{
    parts.RemoveAll();
    Split<char>(text.View(), separator, trimBlanks, quote, [&](const std::string& part) { parts.Append(String(part)); });
    return parts.GetQuantity();
}

int Tokenize(TArray<std::wstring>& parts, std::wstring_view text, wchar_t separator, bool trimBlanks, wchar_t quote)
{
    parts.RemoveAll();
    Split<wchar_t>(text, separator, trimBlanks, quote, [&](const std::wstring& part) { parts.Append(part); });
    return parts.GetQuantity();
}

int ReplaceToken(std::wstring& text, std::wstring_view token, std::wstring_view value)
{
    if (token.empty())
        return 0;
    int count = 0;
    size_t from = 0;
    while ((from = text.find(token, from)) != std::wstring::npos) {
        text.replace(from, token.size(), value);
        // E.g. token "ab" and value "xab" on "abab" give "xabxab" and return 2.
        from += value.size();
        ++count;
    }
    return count;
}
