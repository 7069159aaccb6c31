/*
 * Checks user-entered e-mail addresses and birth dates against fixed rules. An address is split at
 * its single '@' into a local part, checked for length, characters and dots, and a domain, checked
 * label by label. A birth date is read from digit fields and compared with today's date in UTC.
 */
#include "platform/utility/Validation.h"

#include <ctime>

namespace {

bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool IsLocalCharacter(wchar_t c)
{
    if (IsAsciiLetter(c) || IsDigit(c) || c == L'.')
        return true;
    for (wchar_t special : std::wstring_view(L"!#$%&'*+-/=?^_`{|}~")) {
        if (c == special)
            return true;
    }
    return false;
}

bool IsValidLocalPart(std::wstring_view local)
{
    // At most 64 characters; a dot may not start or end the part, and two dots may not be
    // adjacent.
    if (local.empty() || local.size() > 64 || local.front() == L'.' || local.back() == L'.')
        return false;
    for (size_t i = 0; i < local.size(); ++i) {
        if (!IsLocalCharacter(local[i]) || (local[i] == L'.' && i + 1 < local.size() && local[i + 1] == L'.'))
            return false;
    }
    return true;
}

bool IsValidLabel(std::wstring_view label)
{
    // Labels hold ASCII letters, digits and inner hyphens, at most 63 characters; non-ASCII
    // letters are refused.
    if (label.empty() || label.size() > 63 || label.front() == L'-' || label.back() == L'-')
        return false;
    for (wchar_t c : label) {
        if (!IsAsciiLetter(c) && !IsDigit(c) && c != L'-')
            return false;
    }
    return true;
}

bool IsValidDomain(std::wstring_view domain)
{
    size_t labels = 0;
    std::wstring_view last;
    while (true) {
        size_t dot = domain.find(L'.');
        // substr(0, npos) gives the rest, so the last label is checked in the same loop; an empty
        // label, as in "a..b" or after a trailing dot, fails.
        std::wstring_view label = domain.substr(0, dot);
        if (!IsValidLabel(label))
            return false;
        ++labels;
        last = label;
        if (dot == std::wstring_view::npos)
            break;
        domain.remove_prefix(dot + 1);
    }
    // At least two labels are needed, and the last must be two or more letters; e.g. "a.b" and
    // "localhost" are refused.
    if (labels < 2 || last.size() < 2)
        return false;
    for (wchar_t c : last) {
        if (!IsAsciiLetter(c))
            return false;
    }
    return true;
}

// The value of 1 to maxDigits decimal digits, or -1.
int ReadDigits(std::wstring_view text, size_t minDigits, size_t maxDigits)
{
    // Bounding the digit count keeps the value small; a sign or blank returns -1.
    if (text.size() < minDigits || text.size() > maxDigits)
        return -1;
    int value = 0;
    for (wchar_t c : text) {
        if (!IsDigit(c))
            return -1;
        value = value * 10 + (c - L'0');
    }
    return value;
}

int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // E.g. 1900 is not a leap year (divisible by 100 but not by 400), while 2000 is; callers pass
    // a month from 1 to 12.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

bool IsValidEmail(std::wstring_view email)
{
    if (email.size() > 254)
        return false;
    size_t at = email.find(L'@');
    if (at == std::wstring_view::npos || email.find(L'@', at + 1) != std::wstring_view::npos)
        return false;
    return IsValidLocalPart(email.substr(0, at)) && IsValidDomain(email.substr(at + 1));
}

bool IsValidBirthDay(std::wstring_view year, std::wstring_view month, std::wstring_view day)
{
    int y = ReadDigits(year, 4, 4);
    int m = ReadDigits(month, 1, 2);
    int d = ReadDigits(day, 1, 2);
    // The month is range-checked before DaysInMonth, so its table index stays in range; the -1 of
    // an unreadable field fails here.
    if (y < 1900 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
        return false;
    std::time_t now = std::time(nullptr);
    std::tm today{};
    // Today's date is taken in UTC; a birth day equal to today is accepted, any later one refused.
    gmtime_r(&now, &today);
    int todayYear = today.tm_year + 1900, todayMonth = today.tm_mon + 1, todayDay = today.tm_mday;
    if (y != todayYear)
        return y < todayYear;
    if (m != todayMonth)
        return m < todayMonth;
    return d <= todayDay;
}
