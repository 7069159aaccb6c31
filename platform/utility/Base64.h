#pragma once

#include "runtime/String.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Standard Base64 (RFC 4648: alphabet A-Z a-z 0-9 + /, '=' padding to a multiple of 4, no line
// breaks).

// The Base64 text of size bytes at data.
String BinToBase64(const void* data, size_t size);
inline String BinToBase64(const std::vector<uint8_t>& bytes) { return BinToBase64(bytes.data(), bytes.size()); }

// Replaces bytes with the decoded text and returns true; the empty text decodes to no bytes.
// Refuses (false, bytes unchanged) a length that is not a multiple of 4, a character outside the
// alphabet (blanks and line breaks included), '=' anywhere but in the last one or two places, and
// padding bits that are not zero, so that every byte sequence has exactly one accepted text.
bool Base64ToBin(std::string_view text, std::vector<uint8_t>& bytes);
inline bool Base64ToBin(const String& text, std::vector<uint8_t>& bytes) { return Base64ToBin(text.View(), bytes); }
