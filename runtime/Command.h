#pragma once

#include "runtime/String.h"
#include "runtime/TArray.h"

#include <vector>

// Splits text in place: returns the next token, or null. Pass the text on the first call and null
// afterwards; position keeps where the next call starts. A token that begins with a double quote
// runs to the first delimiter directly after a double quote (the quotes are not part of it), so
// quoted tokens may hold delimiters; a lone double quote before a delimiter is a token of its own.
char* NextToken(char* text, const char* delimiters, char*& position);

// The command-line option reader: options are a dash and a name, a value is the next token. Each
// argument is consumed once; a failed query leaves its message in GetMessage.
class Command {
public:
    // A null or empty command line gives no arguments.
    explicit Command(const char* commandLine);

    // Index (1 or more) of the first unused "-name", marked used; 0 and "option not found" without.
    int Boolean(const char* name, bool& found);
    int Boolean(const char* name);
    // Index of the first unused "-name" whose next argument is unused and does not begin with '-';
    // both are marked used and the value copied out. 0 and a message otherwise.
    int String(const char* name, ::String& value);
    // As String, with the value read as a decimal integer. A value that is not a whole number in
    // the range of int (overflow, trailing characters) counts as a missing value: the result is 0,
    // "option requires an argument", value unchanged and nothing marked.
    int Integer(const char* name, int& value);
    // Index of the first unused argument from 1 on that does not begin with '-', marked used;
    // 0 and "filename not found" without.
    int Filename(::String& value);

    // The number of tokens plus one; 0 for a null or empty command line.
    int GetArgumentCount() const { return mCount; }
    // Entry i of the argument list (entry 0 is the line up to the end of its first token).
    const ::String& GetArgument(int i) const { return mArguments[i]; }
    const char* GetMessage() const { return mMessage; }
    // Whether entry i (1 or more) was consumed by a query.
    bool IsUsed(int i) const { return i > 0 && i < mCount && mUsed[static_cast<size_t>(i)] != 0; }

private:
    int FindOption(const char* name) const;
    int TakeValue(const char* name, int& valueIndex);

    int mCount = 0;
    TArray<::String> mArguments;
    std::vector<char> mBuffer;
    std::vector<unsigned char> mUsed;
    const char* mMessage = "";
};
