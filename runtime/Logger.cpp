#include "runtime/Logger.h"

#include "runtime/CrashReport.h"
#include "runtime/LogFileOpen.h"

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::atomic<Logger*> gProcessLogger{nullptr};
} // namespace

void SetProcessLogger(Logger* logger)
{
    gProcessLogger.store(logger);
    auto* file = dynamic_cast<WinLogger*>(logger);
    SetCrashReportDescriptor(file ? file->GetDescriptor() : -1);
}

Logger* GetProcessLogger()
{
    return gProcessLogger.load();
}

std::string EncodeUtf16Le(const std::wstring& text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    auto put = [&bytes](unsigned unit) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>((unit >> 8) & 0xFF);
    };
    for (wchar_t wc : text) {
        auto c = static_cast<unsigned>(wc);
        if (c > 0x10FFFF) {
            put('?');
        } else if (c > 0xFFFF) {
            c -= 0x10000;
            put(0xD800 | (c >> 10));
            put(0xDC00 | (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return bytes;
}

std::unique_ptr<WinLogger> WinLogger::Create(const char* fileName)
{
    // Close-on-exec, so that started children do not inherit the log file.
    FILE* stream = OpenLogFile(fileName, true);
    if (!stream)
        return nullptr;
    struct stat status {};
    // A file that exists but is empty gets its mark too.
    if (fstat(fileno(stream), &status) == 0 && status.st_size == 0) {
        std::fwrite("\xFF\xFE", 1, 2, stream);
        std::fflush(stream);
    }
    return std::unique_ptr<WinLogger>(new WinLogger(stream));
}

WinLogger::~WinLogger()
{
    std::fclose(mStream);
}

void WinLogger::Write(const wchar_t* line)
{
    std::string bytes = EncodeUtf16Le(line);
    // One call per record: stdio locks the stream per call, so threads do not interleave.
    std::fwrite(bytes.data(), 1, bytes.size(), mStream);
    std::fflush(mStream);
}

int WinLogger::GetDescriptor() const
{
    return fileno(mStream);
}
