#pragma once

#include "runtime/String.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

// Exit codes the exit callback gets besides a child's own exit status (0 to 255):
// the child could not be started;
constexpr int kWatchdogStartFailed = -1000;
// the child ended but its status could not be read (someone else reaped it);
constexpr int kWatchdogStatusUnknown = -1001;
// a child killed by a signal reports 128 + the signal number, as a shell would.
constexpr int kWatchdogSignalBase = 128;

// One child of the watchdog server, or a record of one waiting to be started. It owns the
// server's ends of the child's pipes and closes them when destroyed; it does not end the child.
struct WatchdogChild {
    WatchdogChild() = default;
    WatchdogChild(const String& name, const String& program, const String& arguments, const String& logFile)
        : mName(name), mProgram(program), mArguments(arguments), mLogFile(logFile) {}
    ~WatchdogChild();
    WatchdogChild(const WatchdogChild&) = delete;
    WatchdogChild& operator=(const WatchdogChild&) = delete;

    String mName;
    String mProgram;
    // As the child got them: the server's command line, a blank, the arguments asked for.
    String mArguments;
    String mLogFile;
    // The write end of the child's standard input (blocking), -1 when none.
    int mInputFd = -1;
    // The read end of the child's standard output and error (non-blocking), -1 when none.
    int mOutputFd = -1;
    pid_t mPid = -1;
    // Identifies the child among all children this server started; requests remember it.
    uint64_t mSerial = 0;
    // The characters of the current line that has not ended yet.
    std::string mLineBuffer;
    // Set while the rest of an overlong line is skipped up to its line end.
    bool mDiscardingLine = false;
};

// Starts program with the argument vector split from commandLine (NextToken rules, blanks and
// tabs; the first token is the program, searched in PATH when it holds no slash), its standard
// input and output on new pipes and standard error on the output pipe, default signal dispositions
// and an empty signal mask. No shell is involved. On success sets pid and the server's two ends
// (close-on-exec) and returns true; on failure logs it, leaves nothing open and sets errno to the
// reason.
bool StartChildProcess(const String& commandLine, pid_t& pid, int& inputFd, int& outputFd);

// Reaps the child when it has ended: false while it runs; true with the exit code (its status,
// 128 + a signal, or kWatchdogStatusUnknown) when it has ended.
bool ChildHasEnded(WatchdogChild& child, int& exitCode);

// Writes all of text to fd, waiting while the pipe is full; false on an error (EPIPE when the
// reader closed its end).
bool WriteAll(int fd, const String& text);
