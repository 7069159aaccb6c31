#pragma once

#include <string>
#include <string_view>

// Every byte except the unreserved A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex digits), so that the
// text can stand in a URL's path or query, or a form field, and mean nothing but itself there.
std::string PercentEncode(std::string_view text);
