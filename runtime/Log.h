#pragma once

#include "runtime/LogCategory.h"

#include <string>

// The leveled log family. The level is tested before anything is formatted, so a filtered
// message costs one comparison. Functions that name no category decide by "default" and write
// an empty category name; the forms that take a category decide by it and write its name.
// Narrow text is widened as UTF-8; bytes that are not UTF-8 fall back to the ASCII rule.
#define SKIRACE_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

void Log(int level, const char* format, ...) SKIRACE_PRINTF(2, 3);
void LogError(const char* format, ...) SKIRACE_PRINTF(1, 2);
void LogWarning(const char* format, ...) SKIRACE_PRINTF(1, 2);
void LogInfo(const char* format, ...) SKIRACE_PRINTF(1, 2);
void LogDebug(const char* format, ...) SKIRACE_PRINTF(1, 2);
void LogInfo(const LogCategory& category, const char* format, ...) SKIRACE_PRINTF(2, 3);
void LogDebug(const LogCategory& category, const char* format, ...) SKIRACE_PRINTF(2, 3);
void LogError(const LogCategory& category, const char* format, ...) SKIRACE_PRINTF(2, 3);
void LogWarning(const LogCategory& category, const char* format, ...) SKIRACE_PRINTF(2, 3);

// Wide forms: the format follows the wide printf rules (%ls for a wide argument).
void LogErrorW(const wchar_t* format, ...);
void LogDebugW(const wchar_t* format, ...);

// Builds one record "YYYYMMDDhhmmss|category|text\r\n" for the given UTC calendar time.
std::wstring FormatLogRecord(int year, int month, int day, int hour, int minute, int second,
                             const std::wstring& category, const std::wstring& text);
// Writes one record with the current UTC time to the process logger (nothing without one).
void WriteLogRecord(const String& category, const std::wstring& text);
