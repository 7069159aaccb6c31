/*
 * Implements the leveled log functions. Each one checks the deciding category's threshold, formats
 * its printf-style arguments (narrow text is then widened) and passes the text to WriteLogRecord.
 * WriteLogRecord stamps the text with the current UTC time through FormatLogRecord and hands the
 * line to the process logger. The variadic public functions share one macro body that starts the
 * argument list and forwards it to LogNarrow.
 */
#include "runtime/Log.h"

#include "runtime/Logger.h"
#include "runtime/TextConversion.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <vector>

namespace {

std::string FormatNarrow(const char* format, va_list args)
{
    va_list measure;
    // vsnprintf consumes the va_list it is given, so the measuring pass works on a copy and the
    // real pass still gets the untouched args.
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A formatting error (negative) and an empty result both give an empty text.
    if (length <= 0)
        return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    // The size passed is length + 1 because vsnprintf also writes its terminating zero.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::wstring FormatWide(const wchar_t* format, va_list args)
{
    // vswprintf cannot measure; grow the buffer until the text fits.
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list attempt;
        // Each attempt consumes its own copy of args, because a retry needs the arguments from the
        // start.
        va_copy(attempt, args);
        int length = std::vswprintf(buffer.data(), buffer.size(), format, attempt);
        va_end(attempt);
        if (length >= 0)
            return std::wstring(buffer.data(), static_cast<size_t>(length));
        // The buffer grows 256, 1024, 4096, and so on, up to 16777216 elements. A format that
        // fails even at that size, for example on an encoding error, ends with the fixed text
        // instead of looping forever.
        if (buffer.size() >= (1u << 24))
            return std::wstring(L"(unformattable log message)");
        buffer.resize(buffer.size() * 4);
    }
}

void AppendDigits(std::wstring& out, int value, int width)
{
    wchar_t digits[16];
    int count = 0;
    // Negative values are written as 0. Digits are collected least significant first and emitted
    // in reverse after the zero padding. Example: 7 at width 2 gives "07"; 12345 at width 4 gives
    // all five digits, never truncated.
    unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
    do {
        digits[count++] = static_cast<wchar_t>(L'0' + v % 10);
        v /= 10;
    } while (v && count < 16);
    for (int i = count; i < width; ++i)
        out += L'0';
    while (count)
        out += digits[--count];
}

void LogNarrow(const LogCategory& decider, const String& category, int level, const char* format, va_list args)
{
    // The level test comes before formatting, so a filtered message formats nothing.
    if (!decider.Allows(level))
        return;
    std::string text = FormatNarrow(format, args);
    WriteLogRecord(category, WidenLogText(text.c_str()));
}

void LogWide(int level, const wchar_t* format, va_list args)
{
    if (!LogCategory::Default().Allows(level))
        return;
    // Wide messages are always decided by the default category and carry an empty category name.
    WriteLogRecord(String(), FormatWide(format, args));
}

} // namespace

std::wstring FormatLogRecord(int year, int month, int day, int hour, int minute, int second,
                             const std::wstring& category, const std::wstring& text)
{
    std::wstring line;
    line.reserve(20 + category.size() + text.size());
    AppendDigits(line, year, 4);
    AppendDigits(line, month, 2);
    AppendDigits(line, day, 2);
    AppendDigits(line, hour, 2);
    AppendDigits(line, minute, 2);
    AppendDigits(line, second, 2);
    line += L'|';
    line += category;
    line += L'|';
    line += text;
    line += L"\r\n";
    return line;
}

void WriteLogRecord(const String& category, const std::wstring& text)
{
    Logger* logger = GetProcessLogger();
    // Without a logger, the function returns before reading the clock.
    if (!logger)
        return;
    std::time_t now = std::time(nullptr);
    std::tm utc {};
    // gmtime_r fills the caller's struct instead of a shared static one, so concurrent log calls
    // do not overwrite each other's time.
    gmtime_r(&now, &utc);
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    std::wstring line = FormatLogRecord(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                                        utc.tm_min, utc.tm_sec, WidenLogText(category.c_str()), text);
    logger->Write(line.c_str());
}

// va_start needs the function's last named parameter, so every function that uses this body must
// call its format parameter "format".
#define SKIRACE_LOG_BODY(decider, category, level)         \
    va_list args;                                          \
    va_start(args, format);                                \
    LogNarrow(decider, category, level, format, args);     \
    va_end(args)

void Log(int level, const char* format, ...) { SKIRACE_LOG_BODY(LogCategory::Default(), String(), level); }
void LogError(const char* format, ...) { SKIRACE_LOG_BODY(LogCategory::Default(), String(), LOG_ERROR); }
void LogWarning(const char* format, ...) { SKIRACE_LOG_BODY(LogCategory::Default(), String(), LOG_WARNING); }
void LogInfo(const char* format, ...) { SKIRACE_LOG_BODY(LogCategory::Default(), String(), LOG_INFO); }
void LogDebug(const char* format, ...) { SKIRACE_LOG_BODY(LogCategory::Default(), String(), LOG_DEBUG); }
void LogInfo(const LogCategory& category, const char* format, ...) { SKIRACE_LOG_BODY(category, category.GetName(), LOG_INFO); }
void LogDebug(const LogCategory& category, const char* format, ...) { SKIRACE_LOG_BODY(category, category.GetName(), LOG_DEBUG); }
void LogError(const LogCategory& category, const char* format, ...) { SKIRACE_LOG_BODY(category, category.GetName(), LOG_ERROR); }
void LogWarning(const LogCategory& category, const char* format, ...) { SKIRACE_LOG_BODY(category, category.GetName(), LOG_WARNING); }

void LogErrorW(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    LogWide(LOG_ERROR, format, args);
    va_end(args);
}

void LogDebugW(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    LogWide(LOG_DEBUG, format, args);
    va_end(args);
}
