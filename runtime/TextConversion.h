#pragma once

#include <string>

// Replaces output with one wide character per input byte. Bytes below 0x80 are copied, the German
// umlauts and sharp s of Latin-1 (C4 D6 DC DF E4 F6 FC) keep their code point, every other byte
// becomes '?'. True when no '?' was produced. A null input is the empty text.
bool AsciiToUtf16(std::wstring& output, const char* input);
// Replaces output with the UTF-8 input decoded into UTF-16 units (no surrogate pairs: a value
// above U+FFFF or a surrogate becomes '?'). Malformed bytes become '?'; a sequence still open at
// the end is dropped. True when no '?' was produced. A null input is the empty text.
bool Utf8ToUtf16(std::wstring& output, const char* input);
// Utf8ToUtf16 where that succeeds, else AsciiToUtf16: how narrow log text is widened.
std::wstring WidenLogText(const char* input);
// Wide text as UTF-8; what is not a character (a lone surrogate, a value past U+10FFFF) is
// written as `replacement` (U+FFFD unless the caller's format has another rule).
std::string WideToUtf8(const std::wstring& text, char32_t replacement = 0xFFFD);
