#include "runtime/Transfer.h"

#include <algorithm>
#include <charconv>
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

SharedState& Shared()
{
    static SharedState* state = new SharedState;
    return *state;
}

HTTPConnection* ValidSharedLocked(SharedState& shared)
{
    if (shared.connection && shared.round != HTTPConnection::getShutdownCount())
        shared.connection = nullptr;
    return shared.connection;
}

bool StartsWith(const char* text, int size, const char* prefix)
{
    int length = static_cast<int>(std::strlen(prefix));
    return size >= length && std::memcmp(text, prefix, static_cast<size_t>(length)) == 0;
}

} // namespace

HTTPHeaderInfo ParseHTTPHeaders(const char* text, int size)
{
    HTTPHeaderInfo info;
    if (!text || size <= 0)
        return info;
    int pos = 0;
    while (pos < size) {
        if (text[pos] == '\r') {
            // The empty line counts once its line feed is there too.
            if (pos + 1 < size) {
                info.complete = true;
                info.headerLength = pos + 2;
            }
            return info;
        }
        const void* found = std::memchr(text + pos, '\r', static_cast<size_t>(size - pos));
        if (!found)
            return info;
        int end = static_cast<int>(static_cast<const char*>(found) - text);
        const char* line = text + pos;
        int length = end - pos;
        if (StartsWith(line, length, "Content-Length: ")) {
            int value = -1;
            auto [next, error] = std::from_chars(line + 16, line + length, value);
            if (error != std::errc() || next == line + 16 || value < 0) {
                info.valid = false;
                info.contentLength = -1;
            } else {
                info.contentLength = value;
            }
        } else if (StartsWith(line, length, "HTTP/") && length > 9) {
            int value = 0;
            auto [next, error] = std::from_chars(line + 9, line + length, value);
            info.statusCode = (error == std::errc() && value > 0) ? value : 0;
        }
        pos = end + 2;
    }
    return info;
}

HTTPBody SplitHTTPAnswer(char* answer, int size, int contentLength)
{
    HTTPBody result;
    if (!answer || size <= 0) {
        result.failed = true;
        return result;
    }
    char* end = answer + size;
    static const char kEmptyLine[] = "\r\n\r\n";
    char* match = std::search(answer, end, kEmptyLine, kEmptyLine + 4);
    char* body = answer;
    if (match != end) {
        match[2] = '\0';
        body = match + 4;
    }
    int bodyBytes = static_cast<int>(end - body);
    if (contentLength > bodyBytes) {
        result.failed = true;
        return result;
    }
    if (contentLength >= 0 && contentLength < bodyBytes)
        body[contentLength] = '\0';
    result.body = body;
    result.length = contentLength >= 0 ? contentLength : bodyBytes;
    return result;
}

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
    if (connection)
        HTTPConnection::destroyConnection(connection);
    shared.connection = HTTPConnection::createConnection(host, port, proxyHost, proxyPort);
    shared.round = HTTPConnection::getShutdownCount();
}

Transfer::~Transfer()
{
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
    mFailed = mFailed || failed;
    return true;
}

void Transfer::ApplyHeaders(const HTTPHeaderInfo& info)
{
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
    if (!mAnswer) {
        mAnswerSize = -1;
        Finish(true);
        return;
    }
    if (!mHeadersParsed)
        ApplyHeaders(ParseHTTPHeaders(mAnswer.get(), mAnswerSize));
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
    mLastUpdateMs = NowMs();
    if (mFinished)
        return true;
    HTTPConnection* connection = SharedConnection();
    if (!connection)
        return Finish(true);
    if (mStartTimeout && mLastUpdateMs - mStartMs > mStartTimeoutMs)
        return Finish(true);

    int state = connection->getState();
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
            connection->requestSnapshot();
            std::string snapshot;
            if (connection->takeSnapshot(snapshot))
                ApplyHeaders(ParseHTTPHeaders(snapshot.data(), static_cast<int>(snapshot.size())));
        }
        return false;
    case 6:
        mStartTimeout = false;
        TakeAnswer(*connection);
        return mFinished;
    default:
        return Finish(!mAnswer);
    }
}

bool Transfer::IsFailed()
{
    HTTPConnection* connection = SharedConnection();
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
    return std::max(mContentLength, 0);
}

int Transfer::GetReceivedBytes()
{
    if (mBodyKnown)
        return GetContentLength();
    HTTPConnection* connection = SharedConnection();
    return connection ? std::max(connection->getReceivedCount() - mHeaderLength, 0) : 0;
}

int Transfer::GetElapsedMs()
{
    return mLastUpdateMs - mStartMs;
}

String Transfer::GetErrorText()
{
    HTTPConnection* connection = SharedConnection();
    return connection ? connection->getErrorText() : String("an unspecified error occured.");
}
