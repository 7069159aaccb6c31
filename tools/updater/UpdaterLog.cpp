#include "tools/updater/UpdaterLog.h"

#include "runtime/LogFileOpen.h"
#include "runtime/TextConversion.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex gLogMutex;
// The process that wrote the last line. A forked child inherits the parent's memory but is a
// process of its own, so its first line empties the file too.
pid_t gWriter = 0;

} // namespace

void UpdaterLog(std::string_view text)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%m/%d/%y %H:%M:%S ", &local);
    std::string line = stamp;
    line.append(text);
    line += "\r\n";

    std::lock_guard<std::mutex> lock(gLogMutex);
    const pid_t self = getpid();
    FILE* file = OpenLogFile("updater.log", gWriter == self);
    if (!file)
        return;
    gWriter = self;
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

void LogWideError(const std::wstring& text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text)
        narrow += static_cast<unsigned long>(c) > 255 ? '?' : static_cast<char>(c);
    UpdaterLog(narrow);
}

void WriteToStandardError(const std::wstring& text)
{
    const std::string line = WideToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
