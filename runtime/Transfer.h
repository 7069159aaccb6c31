#pragma once

#include "runtime/HTTPConnection.h"
#include "runtime/HTTPHeaders.h"
#include "runtime/String.h"

#include <chrono>
#include <memory>

// One HTTP GET or POST exchange, driven by polling Update (the updater every 100 ms). All
// transfers of a process share one connection, which stays open between them and is replaced
// when a transfer names another server or proxy; only one transfer at a time may use it.
class Transfer {
public:
    // Empty postData makes a GET. proxyHost "" and proxyPort 0 when no proxy is used. The answer
    // may be at most maxAnswerBytes long, header included; a longer one fails the transfer.
    Transfer(const String& host, int port, const String& path, const String& postData, const String& proxyHost,
             int proxyPort, int maxAnswerBytes = HTTPConnection::kDefaultAnswerLimit);
    // Aborts a running receive and asks the connection to close. While a connect is under way
    // this waits for it, at most one worker step (200 ms by default), on the calling thread; a
    // frame loop should delete transfers elsewhere.
    virtual ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Advances the exchange; true once it has finished, with or without success.
    virtual bool Update();
    // True when the next Update has something to do at once: there has been none yet, the
    // transfer has finished, or the connection's state has moved on since the last Update looked
    // at it. Otherwise the exchange waits for the worker or the server.
    bool IsUpdateDue();
    // Waits on the calling thread until an Update is due, at most timeoutMs: an owner that polls
    // learns at once that its transfer moved on instead of waiting out its own interval.
    void WaitForProgress(int timeoutMs);
    // True when the transfer cannot or did not deliver a whole answer: no shared connection,
    // the connection offline, the exchange ended without an answer, the start timeout, or a
    // body shorter than its Content-Length.
    virtual bool IsFailed();
    // The raw answer (zero-terminated), or null before it was taken. The header part ends at
    // the first "\r" of its empty line once the answer was split.
    virtual const char* GetData();
    // The HTTP status code, 0 while none was parsed.
    virtual int GetStatusCode();
    // The body (zero-terminated after GetContentLength bytes), the whole raw answer when it
    // has no empty line, or null (nothing received, or a failed transfer).
    virtual const char* GetBody();
    // Bytes of the body: the Content-Length, or the bytes after the empty line when there was
    // none; 0 before a length was found.
    virtual int GetContentLength();
    // Body bytes received so far.
    virtual int GetReceivedBytes();
    // Milliseconds from the start to the last Update.
    virtual int GetElapsedMs();
    // The shared connection's pending error text (taking it clears it), empty when none is
    // pending, "an unspecified error occured." when there is no shared connection.
    virtual String GetErrorText();

    // Destroys the shared connection.
    static void ReleaseConnection();
    // The shared connection, or null.
    static HTTPConnection* SharedConnection();

private:
    int NowMs() const;
    bool Finish(bool failed);
    void TakeAnswer(HTTPConnection& connection);
    void ApplyHeaders(const HTTPHeaderInfo& info);

    String mPath;
    String mPostData;
    int mAnswerLimit;
    std::unique_ptr<char[]> mAnswer;
    int mAnswerSize = -1;
    const char* mBody = nullptr;
    std::chrono::steady_clock::time_point mClockStart;
    int mStartMs = 0;
    int mLastUpdateMs = 1;
    int mStartTimeoutMs;
    bool mHeadersParsed = false;
    int mContentLength = -1;
    int mStatusCode = 0;
    int mHeaderLength = 0;
    // The connection's state that the last Update acted on; -1 before the first.
    int mSeenState = -1;
    bool mConnectRequested = false;
    bool mStartTimeout = true;
    bool mBodyKnown = false;
    bool mFinished = false;
    bool mFailed = false;
};
