/*
 * Runs the update server. The constructor starts Run, which gives each accepted connection its own
 * thread running Serve. Serve reads up to the blank line and records the request line. It then
 * maps the path through the ServeForEveryPath prefixes, takes one use of a fault set by SetFault,
 * reads the file under mRoot, and answers as the fault asks. mLock guards the lines, faults,
 * prefix map, release list and trickle pause, which the test thread changes while sessions read
 * them. mStop, checked every 10 ms or less, lets Stop end every session and then join Run.
 */
#include "tests/support/LoopbackUpdateServer.h"

#include "tests/support/LoopbackListener.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The path of a request line: "GET http://host:port/p?q HTTP/1.0" and "GET /p?q HTTP/1.0" give "/p".
std::string PathOf(const std::string& line)
{
    const size_t start = line.find(' ');
    if (start == std::string::npos)
        return {};
    // With no second space, find gives npos, and substr takes everything to the end of the line.
    std::string target = line.substr(start + 1, line.find(' ', start + 1) - start - 1);
    const size_t scheme = target.find("://");
    if (scheme != std::string::npos) {
        const size_t slash = target.find('/', scheme + 3);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    return target.substr(0, target.find('?'));
}

} // namespace

LoopbackUpdateServer::LoopbackUpdateServer(std::filesystem::path root) : mRoot(std::move(root))
{
    mListener = ListenOnLoopback(16, &mPort);
    if (mListener < 0)
        return;
    SetNonBlocking(mListener);
    mThread = std::thread(&LoopbackUpdateServer::Run, this);
}

LoopbackUpdateServer::~LoopbackUpdateServer()
{
    Stop();
}

void LoopbackUpdateServer::Stop()
{
    mStop = true;
    if (mThread.joinable())
        mThread.join();
    if (mListener >= 0)
        ::close(mListener);
    mListener = -1;
}

void LoopbackUpdateServer::SetFault(const std::string& path, Fault fault, int count)
{
    std::lock_guard<std::mutex> guard(mLock);
    // Replaces any earlier fault for the path, count included. A count of 0 or less is stored but
    // never applied.
    mFaults[path] = {fault, count};
}

void LoopbackUpdateServer::ServeForEveryPath(const std::string& prefix, const std::string& path)
{
    std::lock_guard<std::mutex> guard(mLock);
    mEveryPath[prefix] = path;
}

void LoopbackUpdateServer::SetTricklePause(int ms)
{
    std::lock_guard<std::mutex> guard(mLock);
    mTricklePauseMs = ms;
}

std::vector<std::string> LoopbackUpdateServer::RequestLines() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mLines;
}

std::vector<std::string> LoopbackUpdateServer::RequestPaths() const
{
    std::vector<std::string> paths;
    // The lines are copied under the lock and parsed outside it.
    for (const std::string& line : RequestLines())
        paths.push_back(PathOf(line));
    return paths;
}

void LoopbackUpdateServer::Run()
{
    std::vector<std::thread> sessions;
    while (!mStop) {
        if (!WaitForSocket(mListener, POLLIN, 10))
            continue;
        const int client = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client >= 0)
            sessions.emplace_back(&LoopbackUpdateServer::Serve, this, client);
    }
    for (std::thread& session : sessions)
        session.join();
}

bool LoopbackUpdateServer::SendAll(int client, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size() && !mStop) {
        const ssize_t sent = ::send(client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent > 0)
            done += static_cast<size_t>(sent);
        else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            WaitForSocket(client, POLLOUT, 10);
        else
            return false;
    }
    return done == bytes.size();
}

void LoopbackUpdateServer::Release(const std::string& path)
{
    std::lock_guard<std::mutex> guard(mLock);
    mReleased.push_back(path);
}

void LoopbackUpdateServer::Serve(int client)
{
    std::string request;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!mStop && request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (!WaitForSocket(client, POLLIN, 10))
            continue;
        char buffer[4096];
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.append(buffer, static_cast<size_t>(got));
    }
    const std::string line = request.substr(0, request.find("\r\n"));
    std::string path = PathOf(line);
    Fault fault = Fault::None;
    int tricklePauseMs = 0;
    {
        std::lock_guard<std::mutex> guard(mLock);
        mLines.push_back(line);
        tricklePauseMs = mTricklePauseMs;
        // std::map visits prefixes in sorted order, and each match replaces path, so later
        // prefixes are tested against the replaced path.
        for (const auto& [prefix, served] : mEveryPath)
            if (path.rfind(prefix, 0) == 0)
                path = served;
        auto it = mFaults.find(path);
        // Looked up on the mapped path. Count 2 gives the fault to two requests: the second takes
        // it to 0 and erases the entry.
        if (it != mFaults.end() && it->second.second > 0) {
            fault = it->second.first;
            if (--it->second.second == 0)
                mFaults.erase(it);
        }
    }

    std::string body;
    bool found = false;
    // Paths containing ".." and the empty path of an unreadable request are answered as not found.
    if (path.find("..") == std::string::npos && !path.empty()) {
        // Read in one piece: benchmarks serve packages of hundreds of MiB.
        std::error_code error;
        // The path is appended as text, so it needs its leading "/", which PathOf keeps.
        const std::string file = mRoot.string() + path;
        std::ifstream in(file, std::ios::binary);
        const uintmax_t size = std::filesystem::file_size(file, error);
        // Directories and unreadable files count as not found; found needs every byte read.
        if (in && !error && std::filesystem::is_regular_file(file, error)) {
            body.resize(size);
            found = bool(in.read(body.data(), static_cast<std::streamsize>(size))) && in.gcount() == std::streamsize(size);
        }
    }
    // Every status other than 200 gets "Not Found". The length is taken as text so that faults can
    // state false values such as "-5".
    auto answer = [](int status, const std::string& length) {
        return "HTTP/1.0 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
               "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + length + "\r\n\r\n";
    };
    // Every fault except NotFound and ErrorPage answers 200 even for a missing file, then with an
    // empty body.
    switch (fault) {
    case Fault::None:
        // The header goes first on its own so the body is not copied into a second string; a
        // failed header skips the body.
        if (!found)
            SendAll(client, answer(404, "9") + "not found");
        else if (SendAll(client, answer(200, std::to_string(body.size()))))
            SendAll(client, body);
        break;
    case Fault::CloseEarly:
        SendAll(client, answer(200, std::to_string(body.size())) + body.substr(0, body.size() / 2));
        break;
    case Fault::CloseAtOnce:
        break;
    case Fault::Stall:
        while (!mStop) {
            if (WaitForSocket(client, POLLIN, 10)) {
                char buffer[256];
                if (::recv(client, buffer, sizeof buffer, 0) <= 0)
                    break;
            }
        }
        break;
    case Fault::LongerLength:
        SendAll(client, answer(200, std::to_string(body.size() + 100)) + body);
        break;
    case Fault::NegativeLength:
        SendAll(client, answer(200, "-5") + body);
        break;
    case Fault::ErrorPage: {
        const std::string page = "<!DOCTYPE html><html><body>Service unavailable</body></html>";
        SendAll(client, answer(200, std::to_string(page.size())) + page);
        break;
    }
    case Fault::NotFound:
        SendAll(client, answer(404, "9") + "not found");
        break;
    case Fault::Trickle:
        if (SendAll(client, answer(200, std::to_string(body.size())))) {
            // Each byte waits the pause first: at the default 100 ms, a 1000-byte file takes about
            // 100 s. The pause was read at the request's start, so a later SetTricklePause affects
            // only later requests.
            for (size_t at = 0; at < body.size() && !mStop; ++at) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(tricklePauseMs);
                while (!mStop && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (!SendAll(client, body.substr(at, 1)))
                    break;
            }
        }
        break;
    case Fault::Hold:
        // The first half rounds down: a 5-byte body sends 2 bytes, then 3 after the release, which
        // is polled every 10 ms. Once stopped, SendAll returns at once.
        if (SendAll(client, answer(200, std::to_string(body.size())) + body.substr(0, body.size() / 2))) {
            auto released = [&] {
                std::lock_guard<std::mutex> guard(mLock);
                return std::find(mReleased.begin(), mReleased.end(), path) != mReleased.end();
            };
            while (!mStop && !released())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            SendAll(client, body.substr(body.size() / 2));
        }
        break;
    case Fault::ExtraBytes:
        // The 100 extra bytes are counted in Content-Length, so the stated length matches what is
        // sent.
        SendAll(client, answer(200, std::to_string(body.size() + 100)) + body + std::string(100, 'x'));
        break;
    }
    ::shutdown(client, SHUT_WR);
    ::close(client);
}
