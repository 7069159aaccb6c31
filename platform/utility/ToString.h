#pragma once

#include "runtime/String.h"

#include <charconv>
#include <concepts>

// The decimal text of an integer: a '-' for negative values, no leading zeros, no blanks.
template <std::integral T>
String ToString(T value)
{
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return String(digits, static_cast<size_t>(result.ptr - digits));
}
