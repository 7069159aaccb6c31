#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A scripted HTTP server for tests on 127.0.0.1 with an ephemeral port, run by its own thread.
// Each accepted connection first records the request (its header and Content-Length bytes), then
// plays the next script; the last script repeats. It serves as a proxy as well: the request line
// it records is whatever the client sent. Stop (or the destructor) ends every script promptly.
class LoopbackHttpServer {
public:
    struct Action {
        enum Kind {
            Send,    // the bytes
            Pause,   // ms without sending
            Silent,  // nothing more until the client closes or the server stops
            Endless, // data without end until the client closes or the server stops
            Reset,   // close with a reset instead of an orderly close
        };
        Kind kind;
        std::string bytes;
        int ms = 0;
    };
    using Script = std::vector<Action>;

    static Action SendBytes(std::string bytes) { return {Action::Send, std::move(bytes), 0}; }
    static Action PauseMs(int ms) { return {Action::Pause, {}, ms}; }
    static Action Silence() { return {Action::Silent, {}, 0}; }
    static Action Stream() { return {Action::Endless, {}, 0}; }
    static Action ResetConnection() { return {Action::Reset, {}, 0}; }
    // A whole answer: status line, Content-Length (when withLength), empty line, body.
    static std::string Answer(int status, const std::string& body, bool withLength = true);
    // A port on 127.0.0.1 on which nothing listens (connecting is refused).
    static int RefusedPort();

    explicit LoopbackHttpServer(std::vector<Script> scripts);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return mPort; }
    void Stop();
    // The request bytes received on each connection so far, in order of acceptance.
    std::vector<std::string> Requests() const;

private:
    void Run();
    void Serve(int client, const Script& script);
    std::string ReadRequest(int client);
    bool SendAll(int client, const char* data, size_t size);

    std::vector<Script> mScripts;
    int mListener = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    mutable std::mutex mLock;
    std::vector<std::string> mRequests;
    std::thread mThread;
};

// A listening port on 127.0.0.1 whose queue is full, so that a further connect is never
// answered: the way to test a connect timeout without leaving loopback.
class UnansweredPort {
public:
    UnansweredPort();
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;
    int Port() const { return mPort; }

private:
    int mListener = -1;
    int mPort = 0;
    std::vector<int> mFillers;
};

// A listening port on 127.0.0.1 that never accepts: connects complete in the kernel's queue,
// and nothing is ever read, so a large request stalls once the socket buffers are full.
class NonReadingPort {
public:
    NonReadingPort();
    ~NonReadingPort();
    NonReadingPort(const NonReadingPort&) = delete;
    NonReadingPort& operator=(const NonReadingPort&) = delete;
    int Port() const { return mPort; }

private:
    int mListener = -1;
    int mPort = 0;
};
