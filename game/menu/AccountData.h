#pragma once

#include <string>

// The account data the game server answers for "getregisterdata": what the registration form is
// filled from when the player edits the account.
struct AccountData {
    std::wstring firstName;
    std::wstring lastName;
    std::wstring email;
    std::wstring birthYear;
    int male = 1; // 0: female
    int countryId = 0;
    std::wstring zipCode;
    int locationId = 0;
};
