/*
 * Only bytes A to Z change, so UTF-8 multibyte sequences pass through untouched.
 */
#include "runtime/String.h"

String String::ToLower() const
{
    std::string lower = mText;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return String(std::move(lower));
}
