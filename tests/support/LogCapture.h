#pragma once

#include "runtime/Logger.h"

#include <string>
#include <vector>

// Collects the process's log lines while it lives (records as the logger receives them).
class LogCapture : public Logger {
public:
    LogCapture() { SetProcessLogger(this); }
    ~LogCapture() override { SetProcessLogger(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void Write(const wchar_t* line) override { mLines.emplace_back(line); }

    // True when some line holds the text.
    bool Contains(const std::wstring& text) const
    {
        for (const std::wstring& line : mLines)
            if (line.find(text) != std::wstring::npos)
                return true;
        return false;
    }
    const std::vector<std::wstring>& Lines() const { return mLines; }
    void Clear() { mLines.clear(); }

private:
    std::vector<std::wstring> mLines;
};
