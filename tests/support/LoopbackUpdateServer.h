#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTP/1.0 update server for tests on 127.0.0.1 with an ephemeral port: serves the files
// under a directory (the query text is ignored), records every request line, and answers a
// proxy's absolute-URI requests the same way, so that it can serve as the proxy too. Faults
// can be scripted per path for a number of requests. Stop (or the destructor) ends promptly.
class LoopbackUpdateServer {
public:
    enum class Fault {
        None,
        CloseEarly,    // the header and half the body, then close (the full Content-Length stated)
        CloseAtOnce,   // close without any answer
        Stall,         // read the request, answer nothing until the client gives up
        LongerLength,  // a Content-Length larger than the body, and close after the body
        NegativeLength,// Content-Length: -5
        ErrorPage,     // status 200 with an HTML error page
        NotFound,      // status 404
        Trickle,       // the header, then the body one byte at a time, a pause (SetTricklePause) apart
        ExtraBytes,    // the file and 100 bytes more, its Content-Length saying so
        Hold,          // the header and half the body, the rest once Release names the path
    };

    explicit LoopbackUpdateServer(std::filesystem::path root);
    ~LoopbackUpdateServer();
    LoopbackUpdateServer(const LoopbackUpdateServer&) = delete;
    LoopbackUpdateServer& operator=(const LoopbackUpdateServer&) = delete;

    int Port() const { return mPort; }
    // "127.0.0.1:PORT"
    std::string Address() const { return "127.0.0.1:" + std::to_string(mPort); }
    void Stop();

    // The next `count` requests for `path` (without query) get `fault`.
    void SetFault(const std::string& path, Fault fault, int count = 1);
    // Every request whose path begins with `prefix` is answered with the file `path` (under the
    // served directory) from now on.
    void ServeForEveryPath(const std::string& prefix, const std::string& path);
    // Lets a held answer for `path` go on to its end (also one that is held later).
    void Release(const std::string& path);
    // The pause between two bytes of a Trickle answer.
    void SetTricklePause(int ms);
    // The request lines received so far, in order.
    std::vector<std::string> RequestLines() const;
    // The request paths (absolute URIs reduced to their path, no query) received so far.
    std::vector<std::string> RequestPaths() const;

private:
    void Run();
    void Serve(int client);
    bool SendAll(int client, const std::string& bytes);

    std::filesystem::path mRoot;
    int mListener = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    mutable std::mutex mLock;
    std::vector<std::string> mLines;
    std::map<std::string, std::pair<Fault, int>> mFaults;
    std::map<std::string, std::string> mEveryPath;
    std::vector<std::string> mReleased;
    int mTricklePauseMs = 100;
    std::thread mThread;
};
