/*
 * Drives one HTTP exchange over a connection kept in a process-wide SharedState, which a mutex
 * guards and which is tagged with the HTTPConnection shut-down round it was made in. The
 * constructor reuses that connection or replaces it. Each Update reads the connection's state: it
 * first claims the connection by connecting it or draining a leftover answer, then sends the
 * request, parses headers from snapshots while the answer arrives, and finally takes and splits
 * the answer. Every access goes through ValidSharedLocked, so a pointer from before a shut-down is
 * forgotten, not used.
 */
#include "runtime/Transfer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// The one connection all transfers of the process share, and the shut-down round it belongs
// to: a shut-down deletes every connection, so a reference from an earlier round is void.
struct SharedState {
    std::mutex lock;
    HTTPConnection* connection = nullptr;
    int round = 0;
};

// Created on first use and never deleted, so the lock and pointer stay usable from code that runs
// during static destruction.
SharedState& Shared()
{
    static SharedState* state = new SharedState;
    return *state;
}

// The caller must hold shared.lock. A stored round that differs from the current shut-down count
// means a shut-down already deleted the connection, so the pointer is only forgotten, never
// destroyed again.
HTTPConnection* ValidSharedLocked(SharedState& shared)
{
    if (shared.connection && shared.round != HTTPConnection::getShutdownCount())
        shared.connection = nullptr;
    return shared.connection;
}

} // namespace

Transfer::Transfer(const String& host, int port, const String& path, const String& postData, const String& proxyHost,
                   int proxyPort, int maxAnswerBytes)
    : mPath(path),
      mPostData(postData),
      mAnswerLimit(maxAnswerBytes),
      mClockStart(std::chrono::steady_clock::now()),
      mStartTimeoutMs(HTTPConnection::getTimings().startTimeoutMs)
{
    SharedState& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.lock);
    HTTPConnection* connection = ValidSharedLocked(shared);
    // A connection without a proxy stores its own address as the proxy's, so only a transfer
    // through the same proxy matches: without one, every transfer gets a fresh connection.
    if (connection && connection->getHost() == host && connection->getPort() == port &&
        connection->getViaHost() == proxyHost && connection->getViaPort() == proxyPort)
        return;
    // Another server or proxy: the old connection is destroyed before the new one is stored, so
    // the shared state never holds two.
    if (connection)
        HTTPConnection::destroyConnection(connection);
    shared.connection = HTTPConnection::createConnection(host, port, proxyHost, proxyPort);
    shared.round = HTTPConnection::getShutdownCount();
}

Transfer::~Transfer()
{
    // The connection stays shared: it is aborted and disconnected, not destroyed. Taking the error
    // text clears it, so the next transfer does not report this one's error.
    if (HTTPConnection* connection = SharedConnection()) {
        connection->abortReceive();
        connection->disconnect();
        connection->getErrorText();
    }
}

HTTPConnection* Transfer::SharedConnection()
{
    SharedState& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.lock);
    return ValidSharedLocked(shared);
}

void Transfer::ReleaseConnection()
{
    SharedState& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.lock);
    // Only a connection of the current round is destroyed; a stale pointer died with its shut-down
    // and is just cleared.
    if (HTTPConnection* connection = ValidSharedLocked(shared))
        HTTPConnection::destroyConnection(connection);
    shared.connection = nullptr;
}

int Transfer::NowMs() const
{
    auto elapsed = std::chrono::steady_clock::now() - mClockStart;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

bool Transfer::Finish(bool failed)
{
    mFinished = true;
    // Failure is sticky, so a later Finish(false) cannot clear it. Returning true lets Update end
    // with return Finish(...).
    mFailed = mFailed || failed;
    return true;
}

void Transfer::ApplyHeaders(const HTTPHeaderInfo& info)
{
    // complete stays false for a partial header, so snapshots keep being parsed and TakeAnswer
    // parses the whole answer otherwise.
    mHeadersParsed = info.complete;
    mStatusCode = info.statusCode;
    mContentLength = info.contentLength;
    mHeaderLength = info.headerLength;
    if (!info.valid)
        mFailed = true;
}

void Transfer::TakeAnswer(HTTPConnection& connection)
{
    connection.receive(mAnswer, mAnswerSize);
    // Nothing received: a failed finish, so GetData and GetBody both give null.
    if (!mAnswer) {
        mAnswerSize = -1;
        Finish(true);
        return;
    }
    if (!mHeadersParsed)
        ApplyHeaders(ParseHTTPHeaders(mAnswer.get(), mAnswerSize));
    // From here GetReceivedBytes reports the content length instead of asking the connection.
    mBodyKnown = true;
    if (mFailed)
        return;
    HTTPBody split = SplitHTTPAnswer(mAnswer.get(), mAnswerSize, mContentLength);
    if (split.failed) {
        // The server closed before the length it announced: a cut answer is no answer.
        mFailed = true;
        return;
    }
    mBody = split.body;
    mContentLength = split.length;
}

bool Transfer::Update()
{
    // Stamped before the early return, so GetElapsedMs keeps advancing after the transfer has
    // finished.
    mLastUpdateMs = NowMs();
    if (mFinished)
        return true;
    HTTPConnection* connection = SharedConnection();
    if (!connection)
        return Finish(true);
    // mStartMs is 0, the moment of construction: with a start timeout of 5000 ms, an Update at
    // 5100 ms fails the transfer unless state 3, 4, 5 or 6 was handled below, which clears
    // mStartTimeout.
    if (mStartTimeout && mLastUpdateMs - mStartMs > mStartTimeoutMs)
        return Finish(true);

    int state = connection->getState();
    mSeenState = state;
    // Until this transfer has claimed the connection, states are leftovers of earlier use;
    // mConnectRequested marks the claim.
    if (!mConnectRequested) {
        switch (state) {
        case 0:
        case 1:
            connection->connect();
            mConnectRequested = true;
            return false;
        case 3:
            mConnectRequested = true; // connected and unused: serve this transfer
            break;
        case 6: {
            // An answer an earlier transfer left behind belongs to nobody: drop it, then connect.
            std::unique_ptr<char[]> stale;
            int size = 0;
            connection->receive(stale, size);
            return false;
        }
        default:
            // The end of an earlier exchange; it returns to idle within a step or two.
            return false;
        }
    }

    switch (state) {
    case 0:
    case 1:
        return Finish(!mAnswer);
    case 2:
        return false;
    case 3: {
        mStartTimeout = false;
        String request = mPostData.IsEmpty() ? connection->buildGetHeader(mPath)
                                             : connection->buildPostHeader(mPath, mPostData);
        connection->send(request.c_str(), request.GetLength(), mAnswerLimit);
        return false;
    }
    case 4:
        mStartTimeout = false;
        return false;
    case 5:
        mStartTimeout = false;
        if (!mHeadersParsed) {
            // When takeSnapshot yields nothing, the next Update in this state asks again.
            connection->requestSnapshot();
            std::string snapshot;
            if (connection->takeSnapshot(snapshot))
                ApplyHeaders(ParseHTTPHeaders(snapshot.data(), static_cast<int>(snapshot.size())));
        }
        return false;
    case 6:
        mStartTimeout = false;
        // TakeAnswer sets mFinished only when nothing was received, so a received answer returns
        // false here.
        TakeAnswer(*connection);
        return mFinished;
    default:
        return Finish(!mAnswer);
    }
}

bool Transfer::IsUpdateDue()
{
    if (mFinished || mSeenState < 0)
        return true;
    HTTPConnection* connection = SharedConnection();
    return !connection || connection->getState() != mSeenState;
}

void Transfer::WaitForProgress(int timeoutMs)
{
    if (IsUpdateDue())
        return;
    if (HTTPConnection* connection = SharedConnection())
        connection->waitForStateOtherThan(mSeenState, timeoutMs);
}

bool Transfer::IsFailed()
{
    HTTPConnection* connection = SharedConnection();
    // State 0 counts as failed even after an answer was taken.
    return !connection || connection->getState() == 0 || mFailed;
}

const char* Transfer::GetData()
{
    return mAnswer.get();
}

int Transfer::GetStatusCode()
{
    return mStatusCode;
}

const char* Transfer::GetBody()
{
    return mFailed ? nullptr : mBody;
}

int Transfer::GetContentLength()
{
    // -1, no length found, reads as 0.
    return std::max(mContentLength, 0);
}

int Transfer::GetReceivedBytes()
{
    if (mBodyKnown)
        return GetContentLength();
    HTTPConnection* connection = SharedConnection();
    // Before the split, the connection's count less the header length: 300 received with a
    // 120-byte header gives 180. While mHeaderLength is 0, header bytes count too.
    return connection ? std::max(connection->getReceivedCount() - mHeaderLength, 0) : 0;
}

int Transfer::GetElapsedMs()
{
    // mLastUpdateMs starts at 1, so this gives 1 before any Update.
    return mLastUpdateMs - mStartMs;
}

String Transfer::GetErrorText()
{
    HTTPConnection* connection = SharedConnection();
    return connection ? connection->getErrorText() : String("an unspecified error occured.");
}
