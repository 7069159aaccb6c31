#pragma once

#include <cstdio>
#include <memory>
#include <string>

// A sink for finished log lines.
class Logger {
public:
    virtual ~Logger() = default;
    // Writes one finished line (a record with its CR LF).
    virtual void Write(const wchar_t* line) = 0;
};

// The runtime log file: UTF-16LE with a byte-order mark at its start, one record per line, each
// record handed to the stream in one call and flushed.
class WinLogger : public Logger {
public:
    // Opens (or creates) the file for appending; null when it cannot be opened. The byte-order mark
    // is written when the file is new or empty, so that no log file lacks it.
    static std::unique_ptr<WinLogger> Create(const char* fileName);
    ~WinLogger() override;

    void Write(const wchar_t* line) override;
    // The descriptor of the open file; the crash report writes through it.
    int GetDescriptor() const;

private:
    explicit WinLogger(FILE* stream) : mStream(stream) {}
    FILE* mStream;
};

// The process-wide logger; null before Main creates it and after Main releases it. The caller
// keeps ownership of what it sets.
void SetProcessLogger(Logger* logger);
Logger* GetProcessLogger();

// Encodes wide text as UTF-16LE bytes (characters above U+FFFF as surrogate pairs).
std::string EncodeUtf16Le(const std::wstring& text);
