#pragma once

#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Starts a program (the first argument; searched in PATH when it names no folder) with those file
// actions; -1 when it cannot be started.
inline pid_t StartProcess(std::vector<std::string> arguments, const posix_spawn_file_actions_t* actions)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    return posix_spawnp(&child, argv[0], actions, nullptr, argv.data(), environ) == 0 ? child : -1;
}

// An X server of its own (Xvfb on a display number it picks, one screen of that size), for a
// program's real window.
class XServer {
public:
    explicit XServer(int width = 640, int height = 480)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The read end may be descriptor 3 itself: closed before the write end takes its place.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // -noreset: an X server resets when its last client leaves, and refuses the clients that
        // come while it does. The harness connects for each shot and xdotool for each step, so the
        // server would reset again and again, and a program starting then found no display and drew
        // headless (7% of connections failed with two clients connecting by turns).
        mServer = StartProcess({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0",
                                std::to_string(width) + "x" + std::to_string(height) + "x24"}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The server writes its display number once it accepts clients.
        std::string number;
        char c = 0;
        while (mServer > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            mDisplay = ":" + number;
    }
    ~XServer()
    {
        if (mServer > 0) {
            kill(mServer, SIGTERM);
            waitpid(mServer, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    // Empty when the server did not start.
    const std::string& GetDisplay() const { return mDisplay; }

private:
    pid_t mServer = -1;
    std::string mDisplay;
};

// Real input on the X server: xdotool's key and pointer events go through XTEST like a
// keyboard's and a mouse's. With a window name the commands run once that window is shown and has
// the keyboard ("%1" in them names it). True when xdotool ran them all.
inline bool RunXdotool(const std::string& xDisplay, std::vector<std::string> arguments,
                       const std::string& windowName = std::string())
{
    setenv("DISPLAY", xDisplay.c_str(), 1);
    if (!windowName.empty())
        arguments.insert(arguments.begin(), {"search", "--sync", "--onlyvisible", "--name", windowName, "windowfocus",
                                             "--sync", "%1"});
    arguments.insert(arguments.begin(), "xdotool");
    return RunChildProcess(arguments) == 0;
}

// Whether a program of that name is on PATH: ./test installs Xvfb and xdotool, so only a run
// outside it may skip a window test; where they are installed, they must work.
inline bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (size_t begin = 0; begin <= folders.size();) {
        const size_t end = std::min(folders.find(':', begin), folders.size());
        const std::string folder = folders.substr(begin, end - begin);
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
        begin = end + 1;
    }
    return false;
}
