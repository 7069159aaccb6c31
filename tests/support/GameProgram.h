#pragma once

// Game.exe as a child process of a test, in a temporary installation as the updater would start
// it (GAME_EXE names the program), and its log file.
#include "tests/support/GameInstallation.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The texts of the records of a log file ("time|category|text" lines), in order.
inline std::vector<std::string> LogTexts(const std::string& path)
{
    const std::wstring log = DecodeUtf16Le(ReadFileBytes(path));
    std::vector<std::string> texts;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find(L"\r\n", start);
        if (end == std::wstring::npos)
            end = log.size();
        const std::wstring record = log.substr(start, end - start);
        const size_t first = record.find(L'|');
        const size_t second = first == std::wstring::npos ? first : record.find(L'|', first + 1);
        if (second != std::wstring::npos)
            texts.emplace_back(record.begin() + long(second) + 1, record.end());
        start = end + 2;
    }
    return texts;
}

inline bool Contains(const std::vector<std::string>& texts, const std::string& text)
{
    for (const std::string& line : texts)
        if (line == text)
            return true;
    return false;
}

// Ends a child that a failed assertion left running.
struct ChildGuard {
    pid_t& child;
    ~ChildGuard()
    {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
};

// Game.exe started in the installation as the updater would start it, with these arguments after
// its usual ones, on a video driver (and X display); -1 when it could not be started.
inline pid_t StartGame(const GameInstallation& installation, const char* videoDriver, const std::string& xDisplay = "",
                       const std::vector<std::string>& more = {})
{
    setenv("SDL_VIDEODRIVER", videoDriver, 1);
    if (!xDisplay.empty())
        setenv("DISPLAY", xDisplay.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, installation.Folder().c_str());
    std::vector<std::string> arguments = {GAME_EXE, "-edition", "1", "-language", "en", "-endowment", "demo"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const pid_t child = StartProcess(arguments, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The exit status of the child once it has ended; -1 when it did not exit by itself.
inline int WaitForExit(pid_t& child)
{
    int status = 0;
    const bool reaped = waitpid(child, &status, 0) == child;
    child = -1;
    return reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Polls the condition until it holds (true), or the game ended (false; the child is then
// reaped), for at most 90 seconds.
inline bool WaitWhileRunning(pid_t& child, const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            child = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Waits until count log lines start with the text (true), or the game ended (false; the child is
// then reaped), for at most 90 seconds.
inline bool WaitForLine(const std::string& log, const std::string& start, pid_t& child, int count = 1)
{
    return WaitWhileRunning(child, [&] {
        int found = 0;
        for (const std::string& text : LogTexts(log))
            found += text.rfind(start, 0) == 0;
        return found >= count;
    });
}
