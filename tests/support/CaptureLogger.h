#pragma once

#include "runtime/Logger.h"

#include <string>
#include <vector>

// Collects the process's log records while it lives (it is the process logger meanwhile).
class CaptureLogger : public Logger {
public:
    CaptureLogger() { SetProcessLogger(this); }
    ~CaptureLogger() override { SetProcessLogger(nullptr); }
    CaptureLogger(const CaptureLogger&) = delete;
    CaptureLogger& operator=(const CaptureLogger&) = delete;

    void Write(const wchar_t* line) override { mLines.emplace_back(line); }

    // How many records hold text, which must follow the record's "time|category|" part exactly
    // and end at its CR LF.
    int CountText(const std::wstring& text) const
    {
        int count = 0;
        for (const std::wstring& line : mLines) {
            size_t start = line.find(L'|', line.find(L'|') + 1);
            if (start != std::wstring::npos && line.compare(start + 1, std::wstring::npos, text + L"\r\n") == 0)
                ++count;
        }
        return count;
    }
    const std::vector<std::wstring>& Lines() const { return mLines; }

private:
    std::vector<std::wstring> mLines;
};
