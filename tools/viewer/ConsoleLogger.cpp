/*
 * Turns each log record into one standard-error line: trailing line breaks dropped, the time field
 * cut off, and the category put before the text.
 */
#include "tools/viewer/ConsoleLogger.h"

#include "runtime/TextConversion.h"

#include <cstdio>
#include <string>

void ConsoleLogger::Write(const wchar_t* line)
{
    // A record is "time|category|text\r\n"; text may hold '|' itself.
    std::wstring record(line ? line : L"");
    while (!record.empty() && (record.back() == L'\n' || record.back() == L'\r'))
        record.pop_back();
    std::wstring shown = record;
    const size_t first = record.find(L'|');
    const size_t second = first == std::wstring::npos ? std::wstring::npos : record.find(L'|', first + 1);
    // Needs both bars. Text after the second bar keeps its own bars, so "t|net|a|b" shows "net:
    // a|b", and a record with fewer bars shows whole.
    if (second != std::wstring::npos) {
        const std::wstring category = record.substr(first + 1, second - first - 1);
        const std::wstring text = record.substr(second + 1);
        shown = category.empty() ? text : category + L": " + text;
    }
    const std::string bytes = WideToUtf8(shown) + "\n";
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}
