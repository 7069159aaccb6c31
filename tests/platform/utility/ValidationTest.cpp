/*
 * Checks IsValidEmail and IsValidBirthDay against tables of accepted and refused inputs. The email
 * cases show that the local part may not start or end with a dot or hold two dots in a row, and
 * that domain labels may not start or end with a hyphen. The domain needs a dot and a last label
 * of at least two letters with no digits. Blanks, non-ASCII letters, an underscore in the domain
 * and a trailing dot are refused.
 */
#include "platform/utility/Validation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ValidationTest, Email)
{
    const wchar_t* valid[] = {
        L"anna@example.com", L"a.b+c@mail.example.ch", L"x_y-z@a-b.de", L"o'neil@example.org", L"1@2.io",
    };
    const wchar_t* invalid[] = {
        L"", L"anna", L"@example.com", L"anna@", L"anna@example", L"anna@@example.com", L"an@na@example.com",
        L".anna@example.com", L"anna.@example.com", L"an..na@example.com", L"anna@-example.com",
        L"anna@example-.com", L"anna@example..com", L"anna@example.c", L"anna@example.c0m", L"an na@example.com",
        L"anna@exa_mple.com", L"j\u00f6rg@example.com", L"anna@example.com.",
    };
    for (size_t i = 0; i < std::size(valid); ++i)
        EXPECT_TRUE(IsValidEmail(valid[i])) << "valid " << i;
    for (size_t i = 0; i < std::size(invalid); ++i)
        EXPECT_FALSE(IsValidEmail(invalid[i])) << "invalid " << i;
    // Every character is allowed here; only the 65-character local part makes the address invalid.
    std::wstring longLocal = std::wstring(65, L'a') + L"@example.com";
    EXPECT_FALSE(IsValidEmail(longLocal));
    // Each label stays within 63 characters, but the domain is 256 and the whole address 258
    // characters long, so only the total length can refuse it.
    std::wstring longAddress = L"a@" + std::wstring(63, L'b') + L"." + std::wstring(63, L'c') + L"." + std::wstring(63, L'd') + L"." + std::wstring(60, L'e') + L".com";
    EXPECT_FALSE(IsValidEmail(longAddress));
}

TEST(ValidationTest, BirthDay)
{
    struct Case {
        const wchar_t* year;
        const wchar_t* month;
        const wchar_t* day;
        bool valid;
    };
    // The cases show that a year needs exactly four digits, from 1900 up to the present. A month
    // or day takes one or two digits, so "01" passes but "001" does not, and an empty field fails.
    const Case cases[] = {
        {L"1980", L"1", L"1", true},
        {L"1900", L"01", L"31", true},
        {L"2000", L"2", L"29", true},   // a leap year (divisible by 400)
        {L"1900", L"2", L"29", false},  // not one (divisible by 100)
        {L"1996", L"2", L"29", true},
        {L"1997", L"2", L"29", false},
        {L"1980", L"4", L"31", false},
        {L"1899", L"12", L"31", false},
        {L"2999", L"1", L"1", false},   // in the future
        {L"80", L"1", L"1", false},
        {L"19800", L"1", L"1", false},
        {L"198a", L"1", L"1", false},
        {L"-980", L"1", L"1", false},
        {L" 1980", L"1", L"1", false},
        {L"1980", L"0", L"1", false},
        {L"1980", L"13", L"1", false},
        {L"1980", L"1", L"0", false},
        {L"1980", L"001", L"1", false},
        {L"", L"1", L"1", false},
        {L"1980", L"", L"1", false},
    };
    // The index labels a failing case, because the wide strings would not print readably.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(IsValidBirthDay(cases[i].year, cases[i].month, cases[i].day), cases[i].valid) << "case " << i;
}

} // namespace
