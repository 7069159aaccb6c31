#include "tools/updater/UpdaterLog.h"

#include "runtime/TextConversion.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

std::mutex gLogMutex;
bool gWrittenByThisProcess = false;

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
    FILE* file = std::fopen("updater.log", gWrittenByThisProcess ? "ab" : "wb");
    if (!file)
        return;
    gWrittenByThisProcess = true;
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
