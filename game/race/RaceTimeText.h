#pragma once

#include <string>

// Race times as the HUD and the race states show them. Times are whole milliseconds; any int is
// accepted (server times may be the smallest int).

// A blank or '-', then minutes and two-digit seconds, then with digits 1 to 3 a point and that
// many leading digits of the milliseconds (cut, not rounded): " 1:05.432" (3), " 1:05.4" (1),
// " 1:05" (0 or less). More than 3 digits show 3.
std::wstring FormatRaceTime(int ms, int digits);
// '+' or '-', a blank, then minutes and two-digit seconds from a minute on ("+ 1:15"), else
// seconds and three-digit milliseconds ("- 1.234").
std::wstring FormatTimeDifference(int ms);
