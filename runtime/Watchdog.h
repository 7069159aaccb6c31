#pragma once

#include "runtime/String.h"
#include "runtime/TArray.h"

#include <string>

// The process-supervision interface handed to every application main: it starts and supervises
// child processes, keeps named parameters, and carries requests between a supervising process and
// its children over the children's standard input and output.
class Watchdog {
public:
    virtual ~Watchdog() = default;
    // Replaces the value stored under name, or adds the pair.
    virtual void SetParameter(const String& name, const String& value) = 0;
    // Sets value to what is stored under name, or to "" when nothing is.
    virtual void GetParameter(const String& name, String& value) = 0;
    // Starts the child name now; false when it could not be started.
    virtual bool Execute(const String& name, const String& program, const String& arguments,
                         const String& logFile) = 0;
    // Notes a child to start later; nothing starts now.
    virtual void Schedule(const String& name, const String& program, const String& arguments,
                          const String& logFile) = 0;
    virtual void Idle() = 0;
    // Writes the text and a line break to the process's standard output.
    virtual void LogToConsole(const std::wstring& text) = 0;
    // Sends command with arguments to the child process; the request id, or -1.
    virtual int SendRequest(const String& process, const String& command, const TArray<String>& arguments) = 0;
    // True once the request was answered: results and notOk get the answer and the request is
    // forgotten. False while it is open and for an id not on file.
    virtual bool QueryRequest(int requestId, bool& notOk, TArray<String>& results) = 0;
    virtual bool IsServer() const = 0;
};

// The watchdog Main creates for the process (a WinWatchdogServer); the caller owns it.
Watchdog* CreateProcessWatchdog();
