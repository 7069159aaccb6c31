#include "platform/engine/XmlTextScan.h"

#include <cctype>
#include <string>

namespace {

constexpr size_t kEnd = std::string_view::npos;

// TinyXML's view of the text: it ends at a zero byte, and past the end of the text it meets the
// zero bytes the engine pads every text with.
class Scanner {
public:
    explicit Scanner(std::string_view text) : mText(text) {}

    XmlTextShape Run();

private:
    unsigned char At(size_t at) const { return at < mText.size() ? static_cast<unsigned char>(mText[at]) : 0; }

    bool Has(size_t at, std::string_view prefix, bool ignoreCase = false) const
    {
        for (size_t i = 0; i < prefix.size(); ++i) {
            unsigned char c = At(at + i);
            unsigned char p = static_cast<unsigned char>(prefix[i]);
            if (ignoreCase && c < 128)
                c = static_cast<unsigned char>(std::tolower(c));
            if (c == 0 || c != p)
                return false;
        }
        return true;
    }

    static bool IsWhite(unsigned char c) { return c != 0 && std::isspace(c); }
    // TinyXML takes every byte from 127 up as a letter of a name.
    static bool IsNameStart(unsigned char c) { return c >= 127 || std::isalpha(c) || c == '_'; }
    static bool IsNameChar(unsigned char c)
    {
        return c >= 127 || std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':';
    }
    // In text and attribute values TinyXML steps over a UTF-8 sequence by the length its lead
    // byte announces, whatever the bytes that follow (a '<' or a quote among them included).
    static size_t CharacterLength(unsigned char lead)
    {
        if (lead >= 0xC2 && lead <= 0xDF)
            return 2;
        if (lead >= 0xE0 && lead <= 0xEF)
            return 3;
        if (lead >= 0xF0 && lead <= 0xF4)
            return 4;
        return 1;
    }

    // Blanks, and the three UTF-8 byte-order marks TinyXML skips with them.
    size_t SkipWhite(size_t at) const
    {
        for (;;) {
            if (Has(at, "\xEF\xBB\xBF") || Has(at, "\xEF\xBF\xBE") || Has(at, "\xEF\xBF\xBF"))
                at += 3;
            else if (IsWhite(At(at)))
                ++at;
            else
                return at;
        }
    }
    // Byte by byte to just after the first end (comments, CDATA, other markup).
    size_t Past(size_t at, std::string_view end) const
    {
        for (; At(at) != 0; ++at) {
            if (Has(at, end))
                return at + end.size();
        }
        return kEnd;
    }
    size_t NameEnd(size_t at) const
    {
        while (IsNameChar(At(at)))
            ++at;
        return at;
    }
    // One character of text or of an attribute value, as TinyXML steps over it.
    size_t NextCharacter(size_t at) const
    {
        if (At(at) == '&' && At(at + 1) == '#' && At(at + 2) != 0)
            return PastCharacterReference(at);
        return at + CharacterLength(At(at));
    }
    // TinyXML reads "&#x...;" and "&#...;" back from the first ';' that follows, up to the
    // nearest 'x' (or '#'), so a reference reaches as far as that ';' whatever lies between,
    // as long as the digits before it are right; otherwise TinyXML stops.
    size_t PastCharacterReference(size_t at) const
    {
        const bool hex = At(at + 2) == 'x';
        const unsigned char mark = hex ? 'x' : '#';
        if (hex && At(at + 3) == 0)
            return kEnd;
        size_t semicolon = at + (hex ? 3 : 2);
        while (At(semicolon) != 0 && At(semicolon) != ';')
            ++semicolon;
        if (At(semicolon) != ';')
            return kEnd;
        for (size_t digit = semicolon - 1; At(digit) != mark; --digit) {
            if (hex ? !std::isxdigit(At(digit)) : !std::isdigit(At(digit)))
                return kEnd;
        }
        return semicolon + 1;
    }
    // Character by character to the next '<' (the start of the next node).
    size_t Text(size_t at) const
    {
        while (at != kEnd && At(at) != 0 && At(at) != '<')
            at = NextCharacter(at);
        return at != kEnd && At(at) == '<' ? at : kEnd;
    }
    // From just after the opening quote, character by character, to just after the closing one.
    size_t Quoted(size_t at, unsigned char quote) const
    {
        while (at != kEnd && At(at) != 0 && At(at) != quote)
            at = NextCharacter(at);
        return at != kEnd && At(at) == quote ? at + 1 : kEnd;
    }
    // name = value, with the value in quotes or (TinyXML forgives it) up to a blank, '/' or '>'.
    size_t Attribute(size_t at) const
    {
        if (!IsNameStart(At(at)))
            return kEnd;
        at = SkipWhite(NameEnd(at));
        if (At(at) != '=')
            return kEnd;
        at = SkipWhite(at + 1);
        const unsigned char c = At(at);
        if (c == '"' || c == '\'')
            return Quoted(at + 1, c);
        for (; At(at) != 0 && !IsWhite(At(at)) && At(at) != '/' && At(at) != '>'; ++at) {
            if (At(at) == '"' || At(at) == '\'')
                return kEnd;
        }
        return At(at) != 0 ? at : kEnd;
    }
    // From just after the '<': the name (TinyXML first skips blanks and byte-order marks there)
    // and the attributes up to '>' (empty false) or "/>" (empty true).
    size_t StartTag(size_t at, bool& empty) const
    {
        at = SkipWhite(at);
        if (!IsNameStart(At(at)))
            return kEnd;
        at = NameEnd(at);
        for (;;) {
            at = SkipWhite(at);
            const unsigned char c = At(at);
            if (c == '/') {
                empty = true;
                return At(at + 1) == '>' ? at + 2 : kEnd;
            }
            if (c == '>') {
                empty = false;
                return at + 1;
            }
            at = Attribute(at);
            if (at == kEnd)
                return kEnd;
        }
    }
    // After "<?xml": TinyXML reads its three attributes as attributes (in quotes, which may hold
    // a '>') and steps over anything else up to a blank or '>'.
    size_t Declaration(size_t at) const
    {
        for (;;) {
            if (At(at) == 0)
                return kEnd;
            if (At(at) == '>')
                return at + 1;
            at = SkipWhite(at);
            if (Has(at, "version", true) || Has(at, "encoding", true) || Has(at, "standalone", true)) {
                at = Attribute(at);
                if (at == kEnd)
                    return kEnd;
            } else {
                while (At(at) != 0 && At(at) != '>' && !IsWhite(At(at)))
                    ++at;
            }
        }
    }

    std::string_view mText;
};

XmlTextShape Scanner::Run()
{
    XmlTextShape shape;
    int depth = 0;
    bool rootClosed = false;
    size_t at = 0;
    while (at != kEnd) {
        at = SkipWhite(at);
        if (At(at) == 0)
            break;
        if (At(at) != '<') {
            if (depth == 0) {
                // TinyXML ends the document at text outside every element.
                shape.contentAfterRoot = rootClosed;
                break;
            }
            at = Text(at);
            continue;
        }
        const bool afterRoot = depth == 0 && rootClosed;
        if (depth > 0 && Has(at, "</")) {
            at = Past(at + 2, ">");
            if (--depth == 0)
                rootClosed = true;
        } else if (Has(at, "<?xml", true)) {
            at = Declaration(at + 5);
        } else if (Has(at, "<!--")) {
            at = Past(at + 4, "-->");
        } else if (Has(at, "<![CDATA[")) {
            shape.contentAfterRoot = shape.contentAfterRoot || afterRoot;
            at = Past(at + 9, "]]>");
        } else if (IsNameStart(At(at + 1))) {
            shape.contentAfterRoot = shape.contentAfterRoot || afterRoot;
            // A level as soon as TinyXML starts on the element, empty or not, read to its end or
            // not.
            if (depth + 1 > shape.depth)
                shape.depth = depth + 1;
            if (shape.depth > kMaxXmlDepth)
                break;
            bool empty = false;
            at = StartTag(at + 1, empty);
            if (at == kEnd)
                break;
            if (empty)
                rootClosed = rootClosed || depth == 0;
            else
                ++depth;
        } else {
            // Document types, processing instructions and anything else TinyXML does not know:
            // up to the first '>'.
            at = Past(at + 1, ">");
        }
    }
    return shape;
}

} // namespace

XmlTextShape ScanXmlText(std::string_view text)
{
    return Scanner(text).Run();
}
