#pragma once

#include "runtime/String.h"

#include <string>

// Conversions from the engine's wide text (UTF-32 wchar_t in memory) to the narrow forms stored
// in XML files and sent to peers.
namespace EngineText {
// UTF-8 bytes of the wide text; a value that is no Unicode scalar becomes '?'.
String WideToUtf8(const std::wstring& text);
// The text as ASCII bytes; false (and output empty) when a character is not ASCII.
bool WideToAscii(const std::wstring& text, String& output);
// The UTF-8 bytes widened; malformed bytes become '?'.
std::wstring Utf8ToWide(const String& text);
}
