#pragma once

#include "runtime/String.h"
#include "runtime/TArray.h"

#include <string>
#include <string_view>

// Splits text at every separator into parts, replacing the contents of parts, and returns the
// number of parts. Empty parts are kept ("a,,b" has three parts, "a," two), so that fields stay
// aligned by position; the empty text has no parts.
//
// Quoting: a quote character opens a quoted section, in which separators are ordinary
// characters, and the next one closes it; the quote characters themselves are not copied, and a
// doubled quote character inside a section stands for one. A section still open at the end runs
// to the end of the text. A quote character of '\0' or equal to the separator turns quoting off.
//
// trimBlanks: when true, blanks and tabs outside quoted sections are removed from both ends of
// each part (configuration values such as "1024 x 768"); when false, parts keep every character
// (names in server lists, which may begin or end with a blank).
int Tokenize(TArray<String>& parts, const String& text, char separator, bool trimBlanks, char quote);
int Tokenize(TArray<std::wstring>& parts, std::wstring_view text, wchar_t separator, bool trimBlanks, wchar_t quote);

// Replaces every occurrence of token in text by value, left to right, and returns how many were
// replaced. The search goes on after each inserted value, so a value that contains the token
// does not loop; an empty token replaces nothing.
int ReplaceToken(std::wstring& text, std::wstring_view token, std::wstring_view value);
