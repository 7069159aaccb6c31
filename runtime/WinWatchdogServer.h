#pragma once

#include "runtime/THashTable.h"
#include "runtime/WatchdogChild.h"
#include "runtime/WatchdogServer.h"

#include <memory>
#include <vector>

// Called for a child that ended with a code other than 0, and for one that could not be started
// (code kWatchdogStartFailed); see WatchdogChild.h for the codes.
using WatchdogExitCallback = void (*)(const String& program, const String& arguments, int exitCode,
                                      const String& logFile);

class WinWatchdogServer;
// Reads what the child has written so far, without waiting, and acts on every finished line:
// answers its requests, files its responses. An unfinished line waits for the next call.
void ReadChildLines(WinWatchdogServer& server, WatchdogChild& child);
// Files a child's response fields as the answer to its oldest open request. A response that did
// not decode answers it as failed.
void MatchResponse(WinWatchdogServer& server, WatchdogChild& child, const TArray<String>& fields, bool decoded);

// The supervising watchdog: starts children with pipes on their standard input and output, answers
// the requests they write, sends them requests of its own and reports children that end with a
// failure code. Used from one thread; reading from children never waits.
class WinWatchdogServer : public WatchdogServer {
public:
    // Ignores SIGPIPE in this process, so that writing to a child that closed its input fails with
    // EPIPE instead of ending the server.
    WinWatchdogServer();
    // Closes the server's pipe ends; live children are neither waited for nor ended.
    ~WinWatchdogServer() override;

    void SetParameter(const String& name, const String& value) override;
    void GetParameter(const String& name, String& value) override;
    bool Execute(const String& name, const String& program, const String& arguments, const String& logFile) override;
    void Schedule(const String& name, const String& program, const String& arguments, const String& logFile) override;
    void Idle() override {}
    void LogToConsole(const std::wstring& text) override;
    int SendRequest(const String& process, const String& command, const TArray<String>& arguments) override;
    bool QueryRequest(int requestId, bool& notOk, TArray<String>& results) override;
    bool IsServer() const override { return true; }

    // Takes the server's name, command line and exit callback, then runs every "-command" value
    // of the command line, in order, as a request of the process serverName.
    virtual void Serve(const String& serverName, const String& commandLine, WatchdogExitCallback exitCallback);
    // Answers the running children's lines and forgets (and reports) those that ended; when none
    // runs, starts the scheduled ones. True while a child runs or one was started.
    virtual bool Poll();
    // Runs a decoded request of process; results get its answer texts.
    virtual bool Dispatch(const String& process, const String& command, const TArray<String>& arguments,
                          TArray<String>& results);
    // Decodes request (a request line without its '<') and dispatches it.
    virtual bool HandleRequest(const String& process, const String& request, TArray<String>& results);
    // HandleRequest, with the results encoded into response.
    virtual bool ExecuteLine(const String& process, const String& request, String& response);
    // Starts a child: the command line is program, a blank, the server's command line, a blank,
    // arguments. Null when it could not be started.
    virtual std::unique_ptr<WatchdogChild> CreateChild(const String& name, const String& program,
                                                       const String& arguments, const String& logFile);

private:
    friend void MatchResponse(WinWatchdogServer&, WatchdogChild&, const TArray<String>&, bool);

    struct Request {
        int mId = 0;
        String mProcess;
        String mCommand;
        bool mAnswered = false;
        bool mNotOk = false;
        TArray<String> mResults;
        // The child the request went to; it is closed as failed when that child is forgotten.
        uint64_t mChildSerial = 0;
    };

    void ForgetChild(size_t slot, int exitCode);
    bool StartScheduled();

    std::vector<std::unique_ptr<WatchdogChild>> mChildren;
    String mCommandLine;
    THashTable<String, String> mParameters{128};
    std::vector<std::unique_ptr<WatchdogChild>> mScheduled;
    THashTable<int, Request> mRequestsById{128};
    THashTable<String, std::vector<int>> mRequestsByProcess{128};
    String mServerName;
    WatchdogExitCallback mExitCallback = nullptr;
    int mNextRequestId = 0;
    uint64_t mNextChildSerial = 0;
};
