#pragma once

#include "runtime/String.h"

#include <string_view>

// Conversions from wide text. Each wchar_t is read as one UTF-16 code unit; since wchar_t has 32
// bits here, a unit above U+FFFF that is a valid code point counts as that code point. Only the
// given characters are read (a view carries its length; nothing past it is touched).

// Replaces output with the text, one byte per character: characters below 0x80 are copied, every
// other one becomes '?'. True when every character was ASCII.
bool Utf16ToAscii(String& output, std::wstring_view input);

// Replaces output with the text in UTF-8. A surrogate pair becomes its code point; an unpaired
// surrogate or a value beyond U+10FFFF becomes U+FFFD. True when nothing was replaced.
bool Utf16ToUtf8(String& output, std::wstring_view input);
