/*
 * Formats whole-millisecond race times as wide strings: Magnitude splits off the sign in 64 bits,
 * and Printed formats into a fixed 64-character buffer. Both formatters then take minutes and
 * seconds from the magnitude alike, differing in the sign shown and in the layout.
 */
#include "game/race/RaceTimeText.h"

#include <cstdarg>
#include <cstdint>
#include <cwchar>

namespace {

// The sign character and the magnitude; in 64 bits, where the smallest int has a positive
// counterpart.
int64_t Magnitude(int ms, wchar_t& sign, wchar_t positive)
{
    // Widened before negating, so the smallest int's magnitude, 2147483648, fits.
    int64_t value = ms;
    sign = positive;
    if (value < 0) {
        sign = L'-';
        value = -value;
    }
    return value;
}

std::wstring Printed(const wchar_t* format, ...)
{
    wchar_t text[64];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vswprintf(text, sizeof text / sizeof text[0], format, arguments);
    va_end(arguments);
    // vswprintf gives a negative length on failure or overflow of the buffer; the result is then
    // empty.
    return length < 0 ? std::wstring() : std::wstring(text, static_cast<size_t>(length));
}

} // namespace

std::wstring FormatRaceTime(int ms, int digits)
{
    wchar_t sign;
    const int64_t value = Magnitude(ms, sign, L' ');
    const int64_t seconds = value / 1000, minutes = seconds / 60;
    if (digits < 1)
        return Printed(L"%lc%lld:%02lld", sign, static_cast<long long>(minutes), static_cast<long long>(seconds % 60));
    if (digits > 3)
        digits = 3;
    // Cuts the milliseconds to the digits asked for: 65432 ms with digits 1 gives divisor 100, 432
    // / 100 = 4, " 1:05.4".
    int64_t divisor = 1;
    for (int i = digits; i < 3; ++i)
        divisor *= 10;
    return Printed(L"%lc%lld:%02lld.%0*lld", sign, static_cast<long long>(minutes),
                   static_cast<long long>(seconds % 60), digits, static_cast<long long>(value % 1000 / divisor));
}

std::wstring FormatTimeDifference(int ms)
{
    wchar_t sign;
    const int64_t value = Magnitude(ms, sign, L'+');
    const int64_t seconds = value / 1000, minutes = seconds / 60;
    if (minutes > 0)
        return Printed(L"%lc %lld:%02lld", sign, static_cast<long long>(minutes), static_cast<long long>(seconds % 60));
    // Under a minute: -1234 ms gives "- 1.234".
    return Printed(L"%lc %lld.%03lld", sign, static_cast<long long>(seconds), static_cast<long long>(value % 1000));
}
