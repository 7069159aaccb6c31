#pragma once

#include <string>
#include <string_view>

// The updater's own text log "updater.log" in the working directory: one line per event,
// "MM/DD/YY HH:MM:SS text" (local time) ending in CR LF. The first line a process writes
// empties the file, so it holds the last run only. Safe to call from any thread.
void UpdaterLog(std::string_view text);

// Writes wide text to the updater log, every character above 255 as '?'.
void LogWideError(const std::wstring& text);

// Writes wide text and a line end to standard error as UTF-8, for a user at the terminal.
void WriteToStandardError(const std::wstring& text);
