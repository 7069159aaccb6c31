/*
 * Splits a command line in place into tokens and answers option queries against them. The
 * constructor cuts a copy of the line on spaces and tabs with NextToken. Each query scans entries
 * from 1 on, skips those marked in mUsed and marks what it consumes, so no later query takes the
 * same argument; a failure only sets mMessage.
 */
#include "runtime/Command.h"

#include <charconv>
#include <cstring>

namespace {
// Excludes '\0' because strchr finds the terminator itself, which would make the end of the text
// count as a delimiter.
bool IsDelimiter(char c, const char* delimiters)
{
    return c != '\0' && std::strchr(delimiters, c) != nullptr;
}
} // namespace

char* NextToken(char* text, const char* delimiters, char*& position)
{
    char* p = text ? text : position;
    if (!p)
        return nullptr;
    while (IsDelimiter(*p, delimiters))
        ++p;
    if (*p == '\0') {
        position = p;
        return nullptr;
    }
    if (*p != '"') {
        char* token = p;
        while (*p && !IsDelimiter(*p, delimiters))
            ++p;
        if (*p) {
            *p = '\0';
            position = p + 1;
        } else {
            position = p;
        }
        return token;
    }
    if (p[1] == '\0' || IsDelimiter(p[1], delimiters)) {
        // A lone double quote is a token of its own.
        if (p[1]) {
            p[1] = '\0';
            position = p + 2;
        } else {
            position = p + 1;
        }
        return p;
    }
    // Quoted: with "a b" c the scan stops at the space after the closing quote, that quote becomes
    // the terminator and the token is a b; q[-1] is never before p, whose byte is the opening
    // quote.
    char* token = p + 1;
    char* q = token;
    while (*q && !(IsDelimiter(*q, delimiters) && q[-1] == '"'))
        ++q;
    if (*q) {
        q[-1] = '\0';
        position = q;
    } else {
        // Without a closing quote the token runs to the end of the text, so "abc gives abc.
        if (q > token && q[-1] == '"')
            q[-1] = '\0';
        position = q;
    }
    return token;
}

Command::Command(const char* commandLine) : mArguments(1, 1)
{
    if (!commandLine || !*commandLine)
        return;
    size_t length = std::strlen(commandLine);
    mBuffer.assign(commandLine, commandLine + length + 1);
    std::vector<const char*> tokens;
    char* position = nullptr;
    for (char* token = NextToken(mBuffer.data(), " \t", position); token;
         token = NextToken(nullptr, " \t", position))
        tokens.push_back(token);
    // For "game -w 800" there are three tokens, so mCount is 4 and the entries are game, game, -w,
    // 800: entry 0 reads mBuffer only up to the first terminator written.
    mCount = static_cast<int>(tokens.size()) + 1;
    mArguments.SetMaximum(mCount);
    mArguments.Append(::String(mBuffer.data()));
    for (const char* token : tokens)
        mArguments.Append(::String(token));
    mUsed.assign(static_cast<size_t>(mCount), 0);
}

int Command::FindOption(const char* name) const
{
    for (int i = 1; i < mCount; ++i) {
        const ::String& argument = mArguments[i];
        if (!mUsed[static_cast<size_t>(i)] && argument[0] == '-' && std::strcmp(argument.c_str() + 1, name) == 0)
            return i;
    }
    return 0;
}

int Command::Boolean(const char* name, bool& found)
{
    int index = FindOption(name);
    found = index > 0;
    if (!found) {
        mMessage = "option not found";
        return 0;
    }
    mUsed[static_cast<size_t>(index)] = 1;
    return index;
}

int Command::Boolean(const char* name)
{
    bool found = false;
    return Boolean(name, found);
}

int Command::TakeValue(const char* name, int& valueIndex)
{
    int index = FindOption(name);
    if (index == 0) {
        mMessage = "option not found";
        return 0;
    }
    valueIndex = index + 1;
    // A value must not begin with '-', so "-x -5" gives "option requires an argument" for x.
    if (valueIndex >= mCount || mUsed[static_cast<size_t>(valueIndex)] || mArguments[valueIndex][0] == '-') {
        mMessage = "option requires an argument";
        return 0;
    }
    return index;
}

int Command::String(const char* name, ::String& value)
{
    int valueIndex = 0;
    int index = TakeValue(name, valueIndex);
    if (index == 0)
        return 0;
    value = mArguments[valueIndex];
    mUsed[static_cast<size_t>(index)] = 1;
    mUsed[static_cast<size_t>(valueIndex)] = 1;
    return index;
}

int Command::Integer(const char* name, int& value)
{
    int valueIndex = 0;
    int index = TakeValue(name, valueIndex);
    if (index == 0)
        return 0;
    const ::String& text = mArguments[valueIndex];
    int parsed = 0;
    const char* end = text.c_str() + text.GetLength();
    auto [stop, error] = std::from_chars(text.c_str(), end, parsed);
    // from_chars accepts an optional '-' and digits only: "12x" stops early and "99999999999"
    // reports out of range, and both count as a missing value.
    if (error != std::errc() || stop != end) {
        mMessage = "option requires an argument";
        return 0;
    }
    value = parsed;
    mUsed[static_cast<size_t>(index)] = 1;
    mUsed[static_cast<size_t>(valueIndex)] = 1;
    return index;
}

int Command::Filename(::String& value)
{
    for (int i = 1; i < mCount; ++i) {
        // Options are not told apart from their values: called before Integer("w") on "-w 800
        // map", this returns 800.
        if (!mUsed[static_cast<size_t>(i)] && mArguments[i][0] != '-') {
            mUsed[static_cast<size_t>(i)] = 1;
            value = mArguments[i];
            return i;
        }
    }
    mMessage = "filename not found";
    return 0;
}
