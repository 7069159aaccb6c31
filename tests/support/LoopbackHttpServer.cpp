/*
 * Runs the scripted loopback servers. The constructor opens a non-blocking listener and starts Run
 * on its own thread. Run accepts connections, reserves a slot in mRequests under mLock, and gives
 * each connection a session thread that reads the request and then plays a script through Serve.
 * Every wait loop checks the shared mStop flag at least every 10 ms, so Stop can set it and join
 * Run, which joins every session before the listener is closed. UnansweredPort and NonReadingPort
 * only hold listeners that nothing accepts from.
 */
#include "tests/support/LoopbackHttpServer.h"

#include "tests/support/LoopbackListener.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

std::string LoopbackHttpServer::Answer(int status, const std::string& body, bool withLength)
{
    // The reason phrase is arbitrary. Answer(200, "hi") gives "HTTP/1.0 200
    // Whatever\r\nContent-Length: 2\r\n\r\nhi"; without withLength only the close marks the body's
    // end.
    std::string answer = "HTTP/1.0 " + std::to_string(status) + " Whatever\r\n";
    if (withLength)
        answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return answer + "\r\n" + body;
}

int LoopbackHttpServer::RefusedPort()
{
    // A socket bound to the port and never listening holds it for the whole process: nobody else
    // can take the port, and a connection to it is refused. (A port that was only closed again could
    // be handed to another program before the test connects.)
    static const int port = [] {
        // Binding to port 0 lets the system pick the port, and getsockname reads it back; 0 is
        // returned on any failure.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd);
            return 0;
        }
        // The static initializer runs once, so every call returns the same port, and the socket
        // stays open for the rest of the process.
        return static_cast<int>(ntohs(address.sin_port));
    }();
    return port;
}

LoopbackHttpServer::LoopbackHttpServer(std::vector<Script> scripts) : mScripts(std::move(scripts))
{
    // On failure mPort stays 0 and no thread starts, so Stop has nothing to join.
    mListener = ListenOnLoopback(16, &mPort);
    if (mListener >= 0) {
        SetNonBlocking(mListener);
        mThread = std::thread(&LoopbackHttpServer::Run, this);
    }
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    Stop();
}

void LoopbackHttpServer::Stop()
{
    // Set before the join, so Run and every session leave their loops within one wait step.
    mStop = true;
    if (mThread.joinable())
        mThread.join();
    // Closed only after the join, so Run never polls a closed descriptor.
    if (mListener >= 0)
        ::close(mListener);
    mListener = -1;
}

std::vector<std::string> LoopbackHttpServer::Requests() const
{
    std::lock_guard<std::mutex> guard(mLock);
    // A copy taken under the lock; connections still reading show an empty string in their slot.
    return mRequests;
}

void LoopbackHttpServer::Run()
{
    size_t served = 0;
    std::vector<std::thread> sessions;
    while (!mStop) {
        if (!WaitForSocket(mListener, POLLIN, 10))
            continue;
        int client = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            continue;
        // served counts accepted connections, so the last script repeats: with three scripts,
        // connection 5 gets mScripts[min(5, 2)]. With no scripts the session plays kNothing, an
        // empty script, and closes after the read.
        const Script* script = mScripts.empty() ? nullptr : &mScripts[std::min(served, mScripts.size() - 1)];
        size_t slot;
        {
            std::lock_guard<std::mutex> guard(mLock);
            // The slot is reserved in accept order, so Requests keeps that order even when
            // sessions finish reading out of order.
            slot = mRequests.size();
            mRequests.emplace_back();
        }
        ++served;
        // Each connection has its own thread, so that a slow script does not hold up the next.
        sessions.emplace_back([this, client, script, slot] {
            std::string request = ReadRequest(client);
            {
                std::lock_guard<std::mutex> guard(mLock);
                mRequests[slot] = std::move(request);
            }
            static const Script kNothing;
            Serve(client, script ? *script : kNothing);
        });
    }
    for (std::thread& session : sessions)
        session.join();
}

std::string LoopbackHttpServer::ReadRequest(int client)
{
    std::string request;
    // The total length stays unknown until the blank line arrives; without a Content-Length the
    // read stops right after it.
    size_t wanted = std::string::npos;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!mStop && std::chrono::steady_clock::now() < deadline && request.size() < wanted) {
        if (!WaitForSocket(client, POLLIN, 10))
            continue;
        char buffer[4096];
        ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.append(buffer, static_cast<size_t>(got));
        size_t end = request.find("\r\n\r\n");
        // Worked out once. Blank line at index 40 and "Content-Length: 10" give wanted = 40 + 4 +
        // 10 = 54.
        if (end != std::string::npos && wanted == std::string::npos) {
            size_t length = 0;
            // Only a match before the blank line counts, so text in the body is not taken for the
            // header.
            size_t at = request.find("Content-Length: ");
            if (at != std::string::npos && at < end)
                length = std::stoul(request.substr(at + 16));
            wanted = end + 4 + length;
        }
    }
    return request;
}

bool LoopbackHttpServer::SendAll(int client, const char* data, size_t size)
{
    // Partial sends advance the pointer, and a full buffer waits for POLLOUT. MSG_NOSIGNAL turns a
    // closed peer into an error instead of SIGPIPE. The result is false when bytes are left.
    while (size > 0 && !mStop) {
        ssize_t sent = ::send(client, data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<size_t>(sent);
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            WaitForSocket(client, POLLOUT, 10);
        } else {
            return false;
        }
    }
    return size == 0;
}

void LoopbackHttpServer::Serve(int client, const Script& script)
{
    // The reset is applied only at close, after the loop has ended.
    bool reset = false;
    for (const Action& action : script) {
        if (mStop)
            break;
        bool goOn = true;
        switch (action.kind) {
        case Action::Send:
            goOn = SendAll(client, action.bytes.data(), action.bytes.size());
            break;
        case Action::Pause: {
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(action.ms);
            while (!mStop && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            break;
        }
        // Incoming bytes are read and dropped until the client closes or the server stops, and the
        // script ends there.
        case Action::Silent:
            while (!mStop) {
                if (WaitForSocket(client, POLLIN, 10)) {
                    char buffer[256];
                    if (::recv(client, buffer, sizeof buffer, 0) <= 0)
                        break;
                }
            }
            goOn = false;
            break;
        case Action::Endless: {
            // 64 KiB blocks are sent until a send fails or the server stops.
            std::string block(64 * 1024, 'x');
            while (!mStop && SendAll(client, block.data(), block.size())) {
            }
            goOn = false;
            break;
        }
        case Action::Reset:
            reset = true;
            goOn = false;
            break;
        }
        if (!goOn)
            break;
    }
    if (reset) {
        // An enabled linger of 0 seconds makes close send a reset instead of an orderly close.
        linger hard{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    ::close(client);
}

UnansweredPort::UnansweredPort()
{
    mListener = ListenOnLoopback(0, &mPort);
    if (mListener < 0)
        return;
    // With a backlog of 0 the queue holds one finished handshake; the kernel drops the SYNs of
    // every connect after that, which then waits for its own timeout.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(mPort));
    // Three non-blocking connects fill the queue; their results are not checked.
    for (int i = 0; i < 3; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            break;
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        mFillers.push_back(fd);
    }
    // Gives the kernel time to finish the fillers' handshakes before a test connects.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

UnansweredPort::~UnansweredPort()
{
    for (int fd : mFillers)
        ::close(fd);
    if (mListener >= 0)
        ::close(mListener);
}

NonReadingPort::NonReadingPort()
{
    // Connects complete into this queue of 16 but are never accepted.
    mListener = ListenOnLoopback(16, &mPort);
}

NonReadingPort::~NonReadingPort()
{
    if (mListener >= 0)
        ::close(mListener);
}
