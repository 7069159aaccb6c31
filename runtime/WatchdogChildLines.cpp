/*
 * Turns the bytes a child writes to its output pipe into lines and acts on each. ReadChildLines
 * reads what is waiting, TakeByte assembles lines in the child's mLineBuffer, and ActOnLine
 * dispatches by the first character. A line starting with '<' is a request from the child,
 * answered at once on its input pipe; one starting with '>' answers an earlier server request and
 * goes to MatchResponse. A partial line stays in the child record between calls, so a line split
 * across reads is acted on once complete.
 */
#include "runtime/Log.h"
#include "runtime/WatchdogPipeProtocol.h"
#include "runtime/WinWatchdogServer.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

void ActOnLine(WinWatchdogServer& server, WatchdogChild& child, const std::string& line)
{
    if (line.empty()) {
        LogError("got empty line from client");
        return;
    }
    if (line[0] == '<') {
        String request(line.substr(1));
        TArray<String> results;
        bool succeeded = server.HandleRequest(child.mName, request, results);
        if (!succeeded) {
            String encoded;
            EncodeFields(results, encoded);
            LogError("command '%s' failed, '%s'", request.c_str(), encoded.c_str());
        }
        // WriteAll waits while the child's input pipe is full; a reply is written whether or not
        // the request succeeded.
        if (!WriteAll(child.mInputFd, BuildServerReply(succeeded, results)))
            LogError("could not write response!");
        return;
    }
    if (line[0] == '>') {
        TArray<String> fields;
        bool decoded = DecodeFields(String(line.substr(1)), fields);
        MatchResponse(server, child, fields, decoded);
        return;
    }
    LogError("got invalid line from client '%s'", line.c_str());
}

void TakeByte(WinWatchdogServer& server, WatchdogChild& child, char c)
{
    // A '\r' is dropped wherever it appears, so CRLF and LF lines read alike.
    if (c == '\r')
        return;
    if (c != '\n') {
        if (child.mDiscardingLine)
            return;
        // The check runs before appending, so a line of exactly kMaxChildLineBytes characters is
        // kept; one more character discards the whole line up to its '\n'. Swapping with an empty
        // string also frees the memory.
        if (child.mLineBuffer.size() >= kMaxChildLineBytes) {
            LogError("got too long line from client, discarded");
            child.mDiscardingLine = true;
            std::string().swap(child.mLineBuffer);
            return;
        }
        child.mLineBuffer += c;
        return;
    }
    if (child.mDiscardingLine) {
        child.mDiscardingLine = false;
        return;
    }
    std::string line;
    // Swapping leaves mLineBuffer empty for the next line without copying.
    line.swap(child.mLineBuffer);
    ActOnLine(server, child, line);
}

} // namespace

void ReadChildLines(WinWatchdogServer& server, WatchdogChild& child)
{
    // Only what has arrived is read, so a child that writes without pause cannot hold the server
    // in one call.
    int available = 0;
    if (ioctl(child.mOutputFd, FIONREAD, &available) != 0) {
        LogError("could not peek pipe");
        return;
    }
    char buffer[16384];
    // Bounded by the count taken once above; bytes arriving meanwhile wait for the next call.
    while (available > 0) {
        size_t wanted = std::min(sizeof buffer, static_cast<size_t>(available));
        ssize_t got = read(child.mOutputFd, buffer, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            LogError("could not read from pipe");
            return;
        }
        available -= static_cast<int>(got);
        for (ssize_t i = 0; i < got; ++i)
            TakeByte(server, child, buffer[i]);
    }
}

void MatchResponse(WinWatchdogServer& server, WatchdogChild& child, const TArray<String>& fields, bool decoded)
{
    // The response goes to the first request in this process's list that is not yet answered; with
    // none, it is dropped.
    const std::vector<int>* ids = server.mRequestsByProcess.Find(child.mName);
    if (!ids)
        return;
    for (int id : *ids) {
        WinWatchdogServer::Request* request = server.mRequestsById.Find(id);
        if (!request || request->mAnswered)
            continue;
        request->mAnswered = true;
        // DecodeFields always yields at least one field, so fields[0] exists; an undecodable line
        // counts as not OK, and its results are still stored.
        request->mNotOk = !decoded || !(fields[0] == "OK");
        for (int i = 1; i < fields.GetQuantity(); ++i)
            request->mResults.Append(fields[i]);
        return;
    }
}
