/*
 * Runs the supervising side of the watchdog: it starts child processes over pipes, answers the
 * request lines children write by dispatching them to its own commands, sends children requests of
 * its own and records their answers. Poll drives everything: it reads each live child's lines, and
 * when a child has ended it reads its last output, closes that child's open requests as failures
 * and reports a nonzero exit. Once no child runs, Poll starts the scheduled children. Requests
 * live in two tables, by id and by process name, which SendRequest fills and QueryRequest empties
 * together. CreateChild prefixes every child's arguments with the command line that Serve stored.
 */
#include "runtime/WinWatchdogServer.h"

#include "runtime/Command.h"
#include "runtime/Log.h"
#include "runtime/TextConversion.h"
#include "runtime/WatchdogPipeProtocol.h"

#include <csignal>
#include <cstdio>

namespace {


// Copies every field after the first, so one field or none gives an empty array; this splits a
// decoded request into its command and its arguments.
TArray<String> Tail(const TArray<String>& fields)
{
    TArray<String> rest;
    for (int i = 1; i < fields.GetQuantity(); ++i)
        rest.Append(fields[i]);
    return rest;
}

} // namespace

WinWatchdogServer::WinWatchdogServer()
{
    std::signal(SIGPIPE, SIG_IGN);
}

WinWatchdogServer::~WinWatchdogServer() = default;

void WinWatchdogServer::SetParameter(const String& name, const String& value)
{
    // An existing name is overwritten in place, so each name holds at most one value.
    if (String* stored = mParameters.Find(name))
        *stored = value;
    else
        mParameters.Insert(name, value);
}

void WinWatchdogServer::GetParameter(const String& name, String& value)
{
    const String* stored = mParameters.Find(name);
    // An unknown name gives an empty value, which cannot be told apart from a name set to "".
    value = stored ? *stored : String();
}

bool WinWatchdogServer::Execute(const String& name, const String& program, const String& arguments,
                                const String& logFile)
{
    // A child that could not be started is reported through the exit callback with
    // kWatchdogStartFailed, and nothing is kept of it.
    std::unique_ptr<WatchdogChild> child = CreateChild(name, program, arguments, logFile);
    if (!child) {
        if (mExitCallback)
            mExitCallback(program, arguments, kWatchdogStartFailed, logFile);
        return false;
    }
    // Serials start at 1 and only grow, so a restarted child of the same name gets a new serial;
    // ForgetChild compares it with each request's serial.
    child->mSerial = ++mNextChildSerial;
    mChildren.push_back(std::move(child));
    return true;
}

void WinWatchdogServer::Schedule(const String& name, const String& program, const String& arguments,
                                 const String& logFile)
{
    // Only recorded here; StartScheduled hands it to Execute at a Poll where no child runs, so the
    // server's command line is added only then.
    mScheduled.push_back(std::make_unique<WatchdogChild>(name, program, arguments, logFile));
}

void WinWatchdogServer::LogToConsole(const std::wstring& text)
{
    std::string line = WideToUtf8(text);
    line += '\n';
    // Flushed after every line, so the text shows at once even when stdout is a pipe or a file.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

int WinWatchdogServer::SendRequest(const String& process, const String& command, const TArray<String>& arguments)
{
    WatchdogChild* target = nullptr;
    // The loop does not stop at the first match, so with several children of one name the last in
    // mChildren, the most recently started, gets the request.
    for (const auto& child : mChildren) {
        if (child->mName == process)
            target = child.get();
    }
    if (!target) {
        LogError("process %s not found", process.c_str());
        return -1;
    }
    // The line is written before anything is recorded, so a failed write leaves no record and uses
    // up no id.
    if (!WriteAll(target->mInputFd, BuildServerRequest(command, arguments))) {
        LogError("could not send request!");
        return -1;
    }
    Request request;
    // Ids start at 0, so -1 stays free as the failure value.
    request.mId = mNextRequestId++;
    request.mProcess = process;
    request.mCommand = command;
    request.mChildSerial = target->mSerial;
    mRequestsById.Insert(request.mId, request);
    // Ids are kept in sending order per process, which MatchResponse relies on to answer the
    // oldest open request.
    if (std::vector<int>* ids = mRequestsByProcess.Find(process))
        ids->push_back(request.mId);
    else
        mRequestsByProcess.Insert(process, std::vector<int>{request.mId});
    return request.mId;
}

bool WinWatchdogServer::QueryRequest(int requestId, bool& notOk, TArray<String>& results)
{
    Request* request = mRequestsById.Find(requestId);
    if (!request) {
        LogError("invalid request ID queried");
        return false;
    }
    // An unanswered request stays in both tables and can be queried again; an answered one is
    // handed out once and then removed from both.
    if (!request->mAnswered)
        return false;
    results = request->mResults;
    notOk = request->mNotOk;
    if (std::vector<int>* ids = mRequestsByProcess.Find(request->mProcess)) {
        std::erase(*ids, requestId);
        // An emptied list is removed, so the per-process table never keeps empty entries.
        if (ids->empty())
            mRequestsByProcess.Remove(request->mProcess);
    }
    mRequestsById.Remove(requestId);
    return true;
}

void WinWatchdogServer::Serve(const String& serverName, const String& commandLine, WatchdogExitCallback exitCallback)
{
    // Stored before any command runs, because an Execute command from the command line reaches
    // CreateChild, which prefixes mCommandLine.
    mCommandLine = commandLine;
    mExitCallback = exitCallback;
    mServerName = serverName;
    Command command(commandLine.c_str());
    String line;
    // Each value runs as a request of the server's own name, as if a child had written it; its
    // response is only logged.
    while (command.String("command", line) > 0) {
        LogInfo("executing '%s'", line.c_str());
        String response;
        ExecuteLine(mServerName, line, response);
        LogInfo("response '%s'", response.c_str());
    }
}

bool WinWatchdogServer::Poll()
{
    bool anyRunning = false;
    // By index: answering a child's request may start further children, which are appended.
    for (size_t slot = 0; slot < mChildren.size();) {
        WatchdogChild& child = *mChildren[slot];
        int exitCode = 0;
        // The slot only advances for a running child; ForgetChild erases the ended one, which
        // moves the next child into the same slot.
        if (!ChildHasEnded(child, exitCode)) {
            ReadChildLines(*this, child);
            anyRunning = true;
            ++slot;
            continue;
        }
        // Everything the child wrote before it ended is in the pipe now; take it before the pipe
        // is closed, so that its last lines are not lost.
        ReadChildLines(*this, child);
        ForgetChild(slot, exitCode);
    }
    if (anyRunning)
        return true;
    // Scheduled children wait until every started child has ended.
    return StartScheduled();
}

void WinWatchdogServer::ForgetChild(size_t slot, int exitCode)
{
    // Moved out before erasing, so the child's name, serial, program and log file stay readable
    // for the rest of this method.
    std::unique_ptr<WatchdogChild> child = std::move(mChildren[slot]);
    mChildren.erase(mChildren.begin() + static_cast<std::ptrdiff_t>(slot));
    // Requests the child can no longer answer end as failures instead of staying open forever
    // (or being answered by a later child of the same name).
    if (const std::vector<int>* ids = mRequestsByProcess.Find(child->mName)) {
        for (int id : *ids) {
            Request* request = mRequestsById.Find(id);
            // Already answered requests keep their answer; only those sent to this child's serial
            // are failed.
            if (request && !request->mAnswered && request->mChildSerial == child->mSerial) {
                request->mAnswered = true;
                request->mNotOk = true;
            }
        }
    }
    // A zero exit is not reported; the arguments passed on include the server command line that
    // CreateChild put in front.
    if (exitCode != 0 && mExitCallback)
        mExitCallback(child->mProgram, child->mArguments, exitCode, child->mLogFile);
}

bool WinWatchdogServer::StartScheduled()
{
    // Each scheduled record is started once; the list is emptied, so that a child which ends is not
    // started again and again.
    std::vector<std::unique_ptr<WatchdogChild>> due;
    // A record that fails to start is reported by Execute through the exit callback and is not
    // tried again.
    due.swap(mScheduled);
    bool started = false;
    for (const auto& record : due) {
        if (Execute(record->mName, record->mProgram, record->mArguments, record->mLogFile))
            started = true;
    }
    return started;
}

bool WinWatchdogServer::Dispatch(const String&, const String& command, const TArray<String>& arguments,
                                 TArray<String>& results)
{
    struct Known {
        const char* name;
        int argumentCount;
    };
    static const Known kCommands[] = {
        {"Execute", 4}, {"Schedule", 4}, {"SetParameter", 2}, {"GetParameter", 1}, {"LogToConsole", 1},
    };
    const Known* known = nullptr;
    for (const Known& candidate : kCommands) {
        if (command == candidate.name) {
            known = &candidate;
            break;
        }
    }
    if (!known) {
        LogError("unknown command %s", command.c_str());
        results.Append("unknown command");
        return false;
    }
    // The count check keeps the indexing below in range; for example "SetParameter;a" has one
    // argument against 2 and fails.
    if (arguments.GetQuantity() != known->argumentCount) {
        results.Append("invalid number of arguments");
        return false;
    }
    // Execute's result becomes the request's success; every other known command succeeds once its
    // count matches.
    if (command == "Execute")
        return Execute(arguments[0], arguments[1], arguments[2], arguments[3]);
    if (command == "Schedule") {
        Schedule(arguments[0], arguments[1], arguments[2], arguments[3]);
    } else if (command == "SetParameter") {
        SetParameter(arguments[0], arguments[1]);
    } else if (command == "GetParameter") {
        String value;
        GetParameter(arguments[0], value);
        results.Append(value);
    } else {
        std::wstring text;
        // The UTF-8 argument is widened for LogToConsole, which turns it back into UTF-8 for
        // stdout.
        Utf8ToUtf16(text, arguments[0].c_str());
        LogToConsole(text);
    }
    return true;
}

bool WinWatchdogServer::HandleRequest(const String& process, const String& request, TArray<String>& results)
{
    TArray<String> fields;
    // A successful decode always yields at least one field, so fields[0] exists; an empty line
    // gives the command "", which Dispatch rejects as unknown.
    if (!DecodeFields(request, fields)) {
        results.Append("could not decode");
        return false;
    }
    return Dispatch(process, fields[0], Tail(fields), results);
}

bool WinWatchdogServer::ExecuteLine(const String& process, const String& request, String& response)
{
    TArray<String> results;
    bool succeeded = HandleRequest(process, request, results);
    // Results are encoded even on failure, so error texts such as "unknown command" reach the
    // response.
    EncodeFields(results, response);
    return succeeded;
}

std::unique_ptr<WatchdogChild> WinWatchdogServer::CreateChild(const String& name, const String& program,
                                                              const String& arguments, const String& logFile)
{
    // With program "C:\my app.exe", server command line "-x" and arguments "-y", the process gets
    // "\"C:\my app.exe\" -x -y" while the record keeps "-x -y".
    String childArguments = mCommandLine + " " + arguments;
    auto child = std::make_unique<WatchdogChild>(name, program, childArguments, logFile);
    // A program path with a blank would otherwise be split into a different program and an extra
    // argument; quoted, the line splits back into the path itself.
    bool quote = program[0] != '"' && program.View().find_first_of(" \t") != std::string_view::npos;
    String quotedProgram = quote ? String("\"") + program + "\"" : program;
    // On failure the unique_ptr frees the record, so nothing is kept.
    if (!StartChildProcess(quotedProgram + " " + childArguments, child->mPid, child->mInputFd, child->mOutputFd))
        return nullptr;
    return child;
}
