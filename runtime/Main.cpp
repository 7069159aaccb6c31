/*
 * Sets up process-wide state in a fixed order and tears it down at the end. The logger is
 * installed before anything can log, and it is cleared before it is destroyed. The argument check
 * and the run-once lock decide whether appMain is called at all. The crash report, the watchdog
 * and the statistics commands are created only on the path that calls it.
 */
#include "runtime/Main.h"

#include "runtime/Command.h"
#include "runtime/ConsoleCommand.h"
#include "runtime/CrashReport.h"
#include "runtime/Log.h"
#include "runtime/Logger.h"
#include "runtime/RunOnceLock.h"
#include "runtime/Statistics.h"
#include "runtime/StatisticsCommands.h"
#include "runtime/Watchdog.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

// Double precision, round to nearest, every floating-point exception masked, for both the x87
// unit and SSE (no flush-to-zero), so that every program computes alike.
void SetFloatingPointMode()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned short controlWord = 0x27F;
    __asm__ volatile("fldcw %0" : : "m"(controlWord));
    _mm_setcsr(0x1F80);
#endif
}

std::string NarrowName(const wchar_t* name)
{
    std::string narrow;
    for (const wchar_t* p = name; *p; ++p)
        narrow += (*p > 0 && *p < 0x80) ? static_cast<char>(*p) : '_';
    return narrow;
}

} // namespace

String BuildCommandLine(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 0; i < argc; ++i) {
        // A null entry counts as an empty argument, so it is written as "".
        const char* argument = argv[i] ? argv[i] : "";
        if (i > 0)
            line += ' ';
        // Example: {"a", "b c", ""} becomes: a "b c" "".
        bool quote = *argument == '\0' || std::strpbrk(argument, " \t") != nullptr;
        if (quote)
            line += '"';
        line += argument;
        if (quote)
            line += '"';
    }
    return String(std::move(line));
}

int FirstArgumentNotCarried(int argc, const char* const* argv)
{
    String line = BuildCommandLine(argc, argv);
    // A writable copy of the line including its zero, since NextToken takes a char pointer.
    std::vector<char> buffer(line.c_str(), line.c_str() + line.GetLength() + 1);
    char* position = nullptr;
    int index = 0;
    for (char* token = NextToken(buffer.data(), " \t", position); token;
         token = NextToken(nullptr, " \t", position), ++index) {
        // Extra tokens beyond argc give index >= argc, so the last argument is named instead.
        if (index >= argc || std::strcmp(token, argv[index] ? argv[index] : "") != 0)
            return std::min(index, argc - 1);
    }
    // Fewer tokens than arguments name the first argument that received no token. With argc 0, the
    // result is -1.
    return index < argc ? index : -1;
}

int Main(int argc, char** argv, ApplicationMain appMain, const char* logFileName,
         const wchar_t* runOnceName, bool runOnce)
{
    // With SIGPIPE ignored, a write to a closed socket or pipe returns an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    SetFloatingPointMode();

    std::unique_ptr<WinLogger> logger = WinLogger::Create(logFileName);
    // Create may return null; logging then writes nothing, and the argument error below still
    // reaches standard error.
    SetProcessLogger(logger.get());

    int result = 1;
    RunOnceLock runOnceLock;
    const int notCarried = FirstArgumentNotCarried(argc, argv);
    if (notCarried >= 0) {
        const char* program = argc > 0 && argv[0] ? argv[0] : "";
        std::fprintf(stderr, "%s: argument %d cannot be passed on exactly (a double quote in it): %s\n", program,
                     notCarried, argv[notCarried] ? argv[notCarried] : "");
        LogError("argument %d cannot be passed on exactly: %s", notCarried, argv[notCarried] ? argv[notCarried] : "");
        result = kArgumentsRefused;
    } else if (runOnce && runOnceName && *runOnceName &&
               !runOnceLock.TryLock(RunOnceLock::PathForName(NarrowName(runOnceName).c_str()))) {
        // EWOULDBLOCK means another process holds the lock. In that case, and for any other lock
        // error, result stays 1.
        if (runOnceLock.GetError() == EWOULDBLOCK)
            LogError("another instance is running");
        else
            LogError("the run-once lock cannot be used: %s", std::strerror(runOnceLock.GetError()));
    } else {
        InstallCrashReport();
        Watchdog* watchdog = CreateProcessWatchdog();
        new GetStatisticsCommand;
        new ListStatisticsCommand;
        new ResetStatisticsCommand;
        new FreezeStatisticsCommand;
        String commandLine = BuildCommandLine(argc, argv);
        result = appMain(nullptr, 1, commandLine, watchdog);
        delete watchdog;
        RemoveCrashReport();
    }

    ConsoleCommand::DeleteAll();
    // The logger is cleared before it is destroyed, so a later GetProcessLogger returns null
    // rather than a freed pointer.
    SetProcessLogger(nullptr);
    logger.reset();
    // The tree belongs to whoever set it as root; Main only forgets it.
    Statistics::SetRoot(nullptr);
    return result;
}
