/*
 * Serialises the network log through one mutex that guards the shared FILE pointer, and Open,
 * Close, IsOpen and Write all take it. Writef formats into a stack buffer, or into a heap string
 * when the text is longer, and passes the result to Write. Write stamps each line with
 * milliseconds from a steady clock and flushes it.
 */
#include "runtime/NetLog.h"

#include "runtime/Log.h"
#include "runtime/LogFileOpen.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex& LogLock()
{
    static std::mutex lock;
    return lock;
}

FILE* gFile = nullptr;

// The processor clock of the original runtime measured wall time in milliseconds on its
// platform; clock() here counts CPU time, which a sleeping client barely uses.
int ClockMs()
{
    static const auto start = std::chrono::steady_clock::now();
    auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

} // namespace

bool NetLog::Open(const char* fileName)
{
    std::lock_guard<std::mutex> guard(LogLock());
    if (gFile)
        return true;
    gFile = OpenLogFile(fileName, false);
    if (!gFile) {
        LogWarning("network log %s could not be opened", fileName ? fileName : "");
        return false;
    }
    return true;
}

void NetLog::Close()
{
    std::lock_guard<std::mutex> guard(LogLock());
    if (gFile)
        std::fclose(gFile);
    gFile = nullptr;
}

bool NetLog::IsOpen()
{
    std::lock_guard<std::mutex> guard(LogLock());
    return gFile != nullptr;
}

void NetLog::Write(unsigned id, const char* text)
{
    // The clock is read before the lock is taken, so the stamp does not include time spent waiting
    // for it.
    int clock = ClockMs();
    std::lock_guard<std::mutex> guard(LogLock());
    if (!gFile)
        return;
    std::fprintf(gFile, "(%x) %s (clock:%i)\n", id, text ? text : "", clock);
    std::fflush(gFile);
}

void NetLog::Writef(unsigned id, const char* format, ...)
{
    char small[512];
    va_list args;
    va_start(args, format);
    va_list measure;
    // vsnprintf consumes a va_list, so the measuring pass uses a copy and args stays usable for
    // the second pass.
    va_copy(measure, args);
    int length = std::vsnprintf(small, sizeof small, format, measure);
    va_end(measure);
    if (length < 0) {
        va_end(args);
        return;
    }
    if (static_cast<size_t>(length) < sizeof small) {
        va_end(args);
        Write(id, small);
        return;
    }
    // length excludes the terminator; the size passed below adds one for it, and std::string keeps
    // room for that byte past size().
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    Write(id, text.c_str());
}
