#pragma once

#include "runtime/HTTPConnection.h"
#include "runtime/String.h"

#include <chrono>
#include <memory>

// What the header block at the start of an answer says.
struct HTTPHeaderInfo {
    // The empty line was reached inside the bytes given.
    bool complete = false;
    // Bytes up to and including the empty line; 0 while incomplete.
    int headerLength = 0;
    // From the status line, 0 when none was found.
    int statusCode = 0;
    // From "Content-Length: ", -1 when none was found.
    int contentLength = -1;
    // False when a Content-Length line does not hold a number from 0 to the largest int.
    bool valid = true;
};

// Reads the header block of an answer from its first size bytes (never past them): lines end
// at "\r" and the next starts two bytes later; the line that starts with "\r" is the empty one.
HTTPHeaderInfo ParseHTTPHeaders(const char* text, int size);

// Where the body of a received answer lies.
struct HTTPBody {
    // The body, null when the answer gives none.
    const char* body = nullptr;
    // Bytes of the body.
    int length = 0;
    // The body is shorter than its Content-Length, or the answer is empty.
    bool failed = false;
};

// Splits an answer of size bytes (with a terminating zero after them) at its first empty line,
// ending the header text with a zero at the line's second "\r"; contentLength is what the
// header said (-1 for nothing). A longer body is cut at contentLength with a zero; without an
// empty line the whole answer is the body.
HTTPBody SplitHTTPAnswer(char* answer, int size, int contentLength);

// One HTTP GET or POST exchange, driven by polling Update (the updater every 100 ms). All
// transfers of a process share one connection, which stays open between them and is replaced
// when a transfer names another server or proxy; only one transfer at a time may use it.
class Transfer {
public:
    // Empty postData makes a GET. proxyHost "" and proxyPort 0 when no proxy is used. The answer
    // may be at most maxAnswerBytes long, header included; a longer one fails the transfer.
    Transfer(const String& host, int port, const String& path, const String& postData, const String& proxyHost,
             int proxyPort, int maxAnswerBytes = HTTPConnection::kDefaultAnswerLimit);
    // Aborts a running receive and asks the connection to close. This may wait one worker step
    // (200 ms by default) on the calling thread; a frame loop should delete transfers elsewhere.
    virtual ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Advances the exchange; true once it has finished, with or without success.
    virtual bool Update();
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
    bool mConnectRequested = false;
    bool mStartTimeout = true;
    bool mBodyKnown = false;
    bool mFinished = false;
    bool mFailed = false;
};
