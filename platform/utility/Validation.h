#pragma once

#include <string_view>

// Checks of what a player types into the registration form.

// An address of the form local@domain, ASCII only, at most 254 characters: the local part 1 to 64
// letters, digits, '.' and !#$%&'*+-/=?^_`{|}~, not beginning or ending with '.' and without
// "..". The domain at least two labels separated by '.', each 1 to 63 letters, digits and '-',
// not beginning or ending with '-'; the last label at least two letters.
bool IsValidEmail(std::wstring_view email);

// A date of birth given as decimal digits only: a year of exactly four digits from 1900 on, a
// month of one or two digits from 1 to 12, a day of one or two digits that exists in that month
// (Gregorian leap years); the date may not lie after today (UTC).
bool IsValidBirthDay(std::wstring_view year, std::wstring_view month, std::wstring_view day);
