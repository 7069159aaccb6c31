#include "runtime/HTTPConnection.h"

#include "runtime/HTTPHeaders.h"
#include "runtime/NetLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The answer is gathered in pieces of this size, so that the worker never reallocates while
// receiving.
constexpr int kChunkSize = 131070;
// The early copy only has to hold the header; copying more would cost up to the whole answer
// each time a caller asks.
constexpr int kSnapshotLimit = 1024 * 1024;

struct ClientProcess {
    std::mutex listLock;
    std::vector<HTTPConnection*> connections;
    bool startedUp = false;
    int shutdownCount = 0;

    std::mutex settingsLock;
    HTTPTimings timings;
    ConnectedQuery query = &QueryNetworkInterfacesUp;
    std::atomic<bool> largePages{true};
    std::atomic<HTTPConnection::StateListener> stateListener{nullptr};
};

ClientProcess& Process()
{
    static ClientProcess* process = new ClientProcess; // outlives every detached worker
    return *process;
}

std::atomic<unsigned> gNextId{1};

int MsSince(Clock::time_point start)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Host names go to the resolver and into the request header: letters, digits, '-', '_' and dots,
// at most 253 bytes, labels of 1 to 63 bytes. Anything else cannot name a server.
bool IsValidHostName(const String& host)
{
    const std::string& h = host.Std();
    if (h.empty() || h.size() > 253)
        return false;
    size_t label = 0;
    for (char c : h) {
        if (c == '.') {
            if (label == 0)
                return false;
            label = 0;
            continue;
        }
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok || ++label > 63)
            return false;
    }
    return true;
}

// A large answer buffer is written once from end to end; backing it with large pages saves most
// of the page faults of its first touch, which is most of a fresh process's download time (the
// HTTP benchmark measures it). Only a hint: where the system does not follow it, the buffer works
// all the same.
void PreferLargePages(char* bytes, size_t size)
{
    if (!Process().largePages)
        return;
    constexpr uintptr_t kLargePage = 2 * 1024 * 1024;
    uintptr_t begin = (reinterpret_cast<uintptr_t>(bytes) + kLargePage - 1) & ~(kLargePage - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(bytes) + size) & ~(kLargePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

bool QueryNetworkInterfacesUp(int* flags)
{
    int up = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
            if (!entry->ifa_addr || (entry->ifa_addr->sa_family != AF_INET && entry->ifa_addr->sa_family != AF_INET6))
                continue;
            if ((entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING) && !(entry->ifa_flags & IFF_LOOPBACK))
                ++up;
        }
        freeifaddrs(list);
    }
    if (flags)
        *flags = up;
    return up > 0;
}

// ---- process-wide operations ----

void HTTPConnection::startup(const char* logFileName)
{
    if (!NetLog::IsOpen() && NetLog::Open(logFileName))
        NetLog::Write(0, "============================== LOGFILE OPENED ==============================");
    NetLog::Write(0, ">HTTPConnection::startup");
    ClientProcess& process = Process();
    std::lock_guard<std::mutex> guard(process.listLock);
    if (process.startedUp) {
        NetLog::Write(0, "E901: already started up");
        return;
    }
    process.startedUp = true;
}

int HTTPConnection::shutdown()
{
    NetLog::Write(0, ">HTTPConnection::shutdown");
    ClientProcess& process = Process();
    std::unique_lock<std::mutex> lock(process.listLock);
    if (!process.startedUp) {
        NetLog::Write(0, "E902: not started up");
    } else {
        for (HTTPConnection* connection : process.connections)
            destroyConnection(connection);
        // The stop wakes every worker out of its wait or socket call at once (only a name lookup
        // runs to its end), so this wait is short.
        while (!process.connections.empty()) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(getTimings().stepMs, 20)));
            lock.lock();
        }
        process.startedUp = false;
        ++process.shutdownCount;
    }
    lock.unlock();
    if (NetLog::IsOpen()) {
        NetLog::Write(0, "============================== LOGFILE CLOSED ==============================");
        NetLog::Close();
    }
    return 0;
}

bool HTTPConnection::isStartedUp()
{
    NetLog::Write(0, ">HTTPConnection::isStartedUp");
    ClientProcess& process = Process();
    bool started;
    {
        std::lock_guard<std::mutex> guard(process.listLock);
        started = process.startedUp;
    }
    NetLog::Write(0, started ? "started up" : "not started up");
    return started;
}

HTTPConnection* HTTPConnection::createConnection(const String& host, int port, const String& proxyHost, int proxyPort)
{
    NetLog::Write(0, ">#HTTPConnection::createConnection");
    ClientProcess& process = Process();
    {
        std::lock_guard<std::mutex> guard(process.listLock);
        if (!process.startedUp) {
            NetLog::Write(0, "E902: not started up");
            return nullptr;
        }
    }
    HTTPConnection* connection = new HTTPConnection(host, port, proxyHost, proxyPort);
    connection->Log("connection newed");
    connection->Log("CreateThread");
    // Without its wake channel the worker could not be woken, so it is not started.
    int cause = connection->mWakeFd < 0 ? (errno != 0 ? errno : EMFILE) : 0;
    if (cause == 0) {
        try {
            std::thread(&HTTPConnection::WorkerMain, connection).detach();
        } catch (const std::system_error& error) {
            cause = error.code().value();
        }
    }
    if (cause != 0) {
        connection->Logf("E001: failed to create thread (cause %i)", cause);
        delete connection;
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(process.listLock);
        process.connections.push_back(connection);
    }
    {
        std::lock_guard<std::mutex> guard(connection->mLock);
        connection->mRun = true;
        connection->Wake();
    }
    return connection;
}

void HTTPConnection::destroyConnection(HTTPConnection* connection)
{
    if (!connection)
        return;
    connection->Log(">#HTTPConnection::destroyConnection");
    // Woken under the lock: the worker takes the lock before it deletes the connection, so
    // nothing here touches a deleted one.
    std::lock_guard<std::mutex> guard(connection->mLock);
    connection->mStepped = false;
    connection->mStop = true;
    connection->Wake();
    connection->mStepDone.notify_all();
}

int HTTPConnection::getShutdownCount()
{
    std::lock_guard<std::mutex> guard(Process().listLock);
    return Process().shutdownCount;
}

void HTTPConnection::setTimings(const HTTPTimings& timings)
{
    std::lock_guard<std::mutex> guard(Process().settingsLock);
    Process().timings = timings;
}

HTTPTimings HTTPConnection::getTimings()
{
    std::lock_guard<std::mutex> guard(Process().settingsLock);
    return Process().timings;
}

void HTTPConnection::setLargePageHint(bool on)
{
    Process().largePages = on;
}

void HTTPConnection::setStateListener(StateListener listener)
{
    Process().stateListener = listener;
}

void HTTPConnection::setConnectedQuery(ConnectedQuery query)
{
    std::lock_guard<std::mutex> guard(Process().settingsLock);
    Process().query = query ? query : &QueryNetworkInterfacesUp;
}

void HTTPConnection::WorkerMain(HTTPConnection* self)
{
    while (!self->mRun && !self->mStop)
        self->Await(-1, 0, self->mTimings.stepMs);
    while (!self->mStop) {
        self->step();
        if (!self->mStop && !self->ShouldGoOn())
            self->WaitForWork();
    }
    {
        // destroyConnection wakes the worker under the lock: let it finish with the connection.
        std::lock_guard<std::mutex> guard(self->mLock);
    }
    ClientProcess& process = Process();
    // Deleted under the list lock, so that shutdown never sees a listed connection that is gone.
    std::lock_guard<std::mutex> guard(process.listLock);
    auto& list = process.connections;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    delete self;
}

// ---- construction ----

HTTPConnection::HTTPConnection(const String& host, int port, const String& proxyHost, int proxyPort)
    : mId(gNextId++),
      mHost(host),
      mPort(port),
      mViaHost(proxyHost.IsEmpty() ? host : proxyHost),
      mViaPort(proxyHost.IsEmpty() ? port : proxyPort),
      mTimings(getTimings()),
      mWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    Log(">HTTPConnection::HTTPConnection");
    Log("########## CONNECTION CREATED ##########");
}

HTTPConnection::~HTTPConnection()
{
    Log(">HTTPConnection::~HTTPConnection");
    CloseSocket();
    if (mWakeFd >= 0)
        ::close(mWakeFd);
    Log("########## CONNECTION DESTROYED ##########");
}

void HTTPConnection::Log(const char* text) const
{
    NetLog::Write(mId, text);
}

void HTTPConnection::Logf(const char* format, ...) const
{
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    NetLog::Write(mId, line);
}

// ---- texts and errors ----

String HTTPConnection::StateTextLocked() const
{
    char text[160];
    std::snprintf(text, sizeof text, "State:%i, IntSt.(+LastAIntSt.):%i(%i), ConnSt.:%i / ESock.:%i", mState.load(),
                  mInternalState, mPrevInternalState, mConnectionFlags, mSocketError);
    return String(text);
}

String HTTPConnection::getStateText()
{
    std::lock_guard<std::mutex> guard(mLock);
    return StateTextLocked();
}

String HTTPConnection::getInfoText()
{
    std::string text = "Game-Server: " + mHost.Std() + ":" + std::to_string(mPort);
    if (mViaHost != mHost || mViaPort != mPort)
        text += "   Proxy-Server: " + mViaHost.Std() + ":" + std::to_string(mViaPort);
    else
        text += "   no Proxy-Server";
    return String(std::move(text));
}

void HTTPConnection::SetErrorLocked(const char* message)
{
    mErrorText = std::string(message) + " (" + StateTextLocked().Std() + ")";
    Log(("[E]setE.:" + mErrorText).c_str());
}

void HTTPConnection::FailStepLocked()
{
    mErrorText += " =>";
    mErrorText += " (" + StateTextLocked().Std() + ")";
    Log(("[E]addESt.:" + mErrorText).c_str());
    mErrorPending = true;
    mStepFailed = true;
}

String HTTPConnection::getErrorText()
{
    std::lock_guard<std::mutex> guard(mLock);
    if (!mErrorPending)
        return String();
    mErrorPending = false;
    return String(mErrorText);
}

// ---- getters ----

bool HTTPConnection::hasStepped()
{
    return mStepped;
}

int HTTPConnection::getState()
{
    return mState;
}

int HTTPConnection::getReceivedCount()
{
    int state = mState;
    return (state == 5 || state == 6) ? mReceivedTotal.load() : 0;
}

void HTTPConnection::abortReceive()
{
    mAbort = true;
    Wake();
}

bool HTTPConnection::isAborted()
{
    int state = mState;
    return (state == 5 || state == 6) && mAbort;
}

// ---- caller operations ----

void HTTPConnection::connect()
{
    Log(">HTTPConnection::connect");
    std::lock_guard<std::mutex> guard(mLock);
    if (mInternalState == 1) {
        mInternalState = 3;
    } else if (mInternalState == 4) {
        mInternalState = 5;
    } else {
        SetErrorLocked("E101: cannot connect in this state (function call)");
        mErrorPending = true;
        return;
    }
    mState = 2;
    Wake();
}

void HTTPConnection::disconnect()
{
    Log(">HTTPConnection::disconnect");
    std::unique_lock<std::mutex> lock(mLock);
    if (mInternalState != 6) {
        // A step may be about to reach the connected state: look once more after one step
        // time, or as soon as the worker is connected or in a state from which no step leads
        // there (only a connect under way does).
        mStepDone.wait_for(lock, std::chrono::milliseconds(mTimings.stepMs), [this] {
            return mStop || (mInternalState != 3 && mInternalState != 5);
        });
        if (mInternalState != 6) {
            SetErrorLocked("E102: cannot disconnect in this state (function call)");
            mErrorPending = true;
            return;
        }
        Log("retry");
    }
    mState = 7;
    mInternalState = 9;
    Wake();
}

void HTTPConnection::send(const char* data, int length, int maxAnswerBytes)
{
    Log(">HTTPConnection::send");
    std::lock_guard<std::mutex> guard(mLock);
    if (mInternalState != 6) {
        SetErrorLocked("E103: cannot send in this state (function call)");
        mErrorPending = true;
        return;
    }
    mRequest.assign(data ? data : "", data && length > 0 ? static_cast<size_t>(length) : 0);
    // An abort belongs to one exchange: from here on it ends this one's receive, whenever it
    // comes, and one left from an earlier exchange is void.
    mAbort = false;
    // The total and the terminator must fit an int.
    mAnswerLimit = std::clamp(maxAnswerBytes, 0, std::numeric_limits<int>::max() - 1);
    mState = 4;
    mInternalState = 7;
    Wake();
}

void HTTPConnection::receive(std::unique_ptr<char[]>& data, int& length)
{
    Log(">HTTPConnection::receive");
    data.reset();
    length = 0;
    std::lock_guard<std::mutex> guard(mLock);
    if (mState != 6 || !mAnswer) {
        SetErrorLocked("E104: cannot receive in this state (function call)");
        mErrorPending = true;
        return;
    }
    data = std::move(mAnswer);
    length = mAnswerSize;
    mAnswerSize = 0;
    if (mInternalState == 4)
        mState = 1;
    else if (mInternalState == 1)
        mState = 0;
    else
        mState = 8;
}

bool HTTPConnection::requestSnapshot()
{
    std::lock_guard<std::mutex> guard(mLock);
    if (mState != 5 || mSnapshotRequested || mSnapshotReady)
        return false;
    mSnapshotRequested = true;
    // Once data has come, a receive waiting for more serves the request at once.
    if (mReceivedTotal > 0)
        Wake();
    return true;
}

bool HTTPConnection::takeSnapshot(std::string& data)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (!mSnapshotReady)
        return false;
    data = std::move(mSnapshot);
    mSnapshot.clear();
    mSnapshotReady = false;
    return true;
}

// ---- request headers ----

String HTTPConnection::PortPart() const
{
    return mPort == 80 ? String() : String(":" + std::to_string(mPort));
}

String HTTPConnection::BuildRequestLine(const char* method, const String& path)
{
    bool proxy;
    {
        std::lock_guard<std::mutex> guard(mLock);
        proxy = mProxy;
    }
    std::string line = method;
    line += ' ';
    if (proxy)
        line += "http://" + mHost.Std() + PortPart().Std();
    static const char kHex[] = "0123456789ABCDEF";
    for (char c : path.Std()) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            line += '%';
            line += kHex[byte >> 4];
            line += kHex[byte & 15];
        } else {
            line += c;
        }
    }
    line += " HTTP/1.0\r\nHost: " + mHost.Std() + PortPart().Std() + "\r\n";
    return String(std::move(line));
}

String HTTPConnection::buildGetHeader(const String& path)
{
    Log(">HTTPConnection::buildGetHeader");
    return BuildRequestLine("GET", path) + "\r\n";
}

String HTTPConnection::buildPostHeader(const String& path, const String& postData)
{
    Log(">HTTPConnection::buildPostHeader");
    return BuildRequestLine("POST", path) + "Content-Type: application/x-www-form-urlencoded\r\n" +
           String("Content-Length: " + std::to_string(postData.GetLength()) + "\r\n") + "\r\n" + postData;
}

// ---- the worker ----

void HTTPConnection::CloseSocket()
{
    if (mSocket >= 0)
        ::close(mSocket);
    mSocket = -1;
}

void HTTPConnection::Wake()
{
    uint64_t one = 1;
    // Fails only when the counter is already far from zero: a wake is pending either way.
    [[maybe_unused]] ssize_t written = ::write(mWakeFd, &one, sizeof one);
}

bool HTTPConnection::Await(int fd, short events, int timeoutMs)
{
    pollfd entries[2] = {{mWakeFd, POLLIN, 0}, {fd, events, 0}};
    int result = ::poll(entries, fd >= 0 ? 2 : 1, std::max(timeoutMs, 0));
    if (result > 0 && (entries[0].revents & POLLIN)) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t got = ::read(mWakeFd, &count, sizeof count);
    }
    return result > 0 && fd >= 0 && entries[1].revents != 0;
}

bool HTTPConnection::WaitForSocket(short events, Clock::time_point deadline)
{
    for (;;) {
        if (mStop)
            return false;
        auto now = Clock::now();
        if (now >= deadline)
            return false;
        // Rounded up, so that the last wait does not end just before the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        if (Await(mSocket, events, static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max()))))
            return true;
    }
}

int HTTPConnection::MsUntilTooSlow(long long total, int runMs) const
{
    if (mTimings.minimumRate <= 0)
        return std::numeric_limits<int>::max();
    const long long allowedMs = std::max<long long>(mTimings.rateGraceMs, total * 1000 / mTimings.minimumRate);
    if (runMs > allowedMs)
        return 0;
    return static_cast<int>(std::min<long long>(allowedMs - runMs + 1, std::numeric_limits<int>::max()));
}

bool HTTPConnection::ShouldGoOn()
{
    std::lock_guard<std::mutex> guard(mLock);
    // In the idle and the connected state only a caller's request brings work.
    return mAdvanced && mInternalState != 4 && mInternalState != 6;
}

void HTTPConnection::WaitForWork()
{
    int awaited = -1;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mInternalState == 8)
            awaited = mSocket;
    }
    Await(awaited, POLLIN, mTimings.stepMs);
}

void HTTPConnection::step()
{
    ++mStepCount;
    mAdvanced = false;
    mStepFailed = false;
    if (mStop)
        return;

    if (--mCountdown < 1) {
        ConnectedQuery query;
        {
            std::lock_guard<std::mutex> guard(Process().settingsLock);
            query = Process().query;
        }
        int flags = 0;
        bool connected = query(&flags);
        std::lock_guard<std::mutex> guard(mLock);
        mConnectionFlags = flags + (connected ? 1000 : 0);
        // The query only feeds the state text: a machine that reports no network may still
        // reach a server on its own loopback, so the client stays online either way.
        mOnline = true;
        mCountdown = 5;
    }

    std::unique_lock<std::mutex> lock(mLock);
    const int before = mInternalState;
    const int stateBefore = mState;
    switch (mInternalState) {
    case 1:
        mState = 1;
        mInternalState = 4;
        Log("----- DONE -----");
        break;
    case 3:
        Log("+++++ INTERNALSTATE_OFFLINE_TOCONNECT +++++");
        mPrevInternalState = 3;
        mSocketError = 0;
        mState = 2;
        mInternalState = 5;
        Log("----- DONE -----");
        break;
    case 4:
    case 6:
        break;
    case 5:
        StepConnect(lock);
        break;
    case 7:
        StepSend(lock);
        break;
    case 8:
        StepReceive(lock);
        break;
    case 9:
        Log("+++++ INTERNALSTATE_ONLINE_TODISCONNECT +++++");
        mPrevInternalState = 9;
        mSocketError = 0;
        Log("::closesocket");
        CloseSocket();
        mState = mState == 5 ? 6 : (mState == 6 ? 6 : 1);
        mInternalState = 4;
        Log("----- DONE -----");
        break;
    default:
        mPrevInternalState = mInternalState;
        break;
    }
    // A caller's request changes only the idle and the connected state, during which no step lets
    // go of the lock: a change seen here is the step's own work.
    mAdvanced = mInternalState != before && !mStepFailed;
    mStepped = true;
    const bool moved = mState != stateBefore;
    mStepDone.notify_all();
    lock.unlock();
    if (moved) {
        if (StateListener listener = Process().stateListener)
            listener();
    }
}

bool HTTPConnection::waitForStateOtherThan(int state, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mLock);
    return mStepDone.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                              [&] { return mState != state || mStop; }) &&
           mState != state;
}

int HTTPConnection::ConnectSocket(std::unique_lock<std::mutex>& lock)
{
    // The name lookup and the connect run without any lock held, so that the caller's polls
    // and other connections never wait for the network.
    lock.unlock();
    int error = 0;
    const char* failure = nullptr;
    sockaddr_in address{};
    Log("::gethostbyname");
    if (!IsValidHostName(mViaHost) || !IsValidHostName(mHost)) {
        failure = "E402: connection failed (socket gethostbyname)";
    } else {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(mViaHost.c_str(), nullptr, &hints, &found) != 0 || !found) {
            failure = "E402: connection failed (socket gethostbyname)";
        } else {
            std::memcpy(&address, found->ai_addr, sizeof address);
            freeaddrinfo(found);
        }
    }
    if (!failure) {
        Log("::socket");
        mSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (mSocket < 0) {
            error = errno;
            failure = "E401: connection failed (socket connect)";
        }
    }
    if (!failure) {
        Log("::ioctlsocket");
        int flags = ::fcntl(mSocket, F_GETFL, 0);
        if (flags < 0 || ::fcntl(mSocket, F_SETFL, flags | O_NONBLOCK) < 0) {
            error = errno;
            failure = "E411: connection failed (socket connect)";
        }
    }
    if (!failure) {
        Log("::connect");
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(mViaPort));
        if (mViaPort <= 0 || mViaPort > 65535) {
            error = EINVAL;
            failure = "E401: connection failed (socket connect)";
        } else if (::connect(mSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            if (errno != EINPROGRESS) {
                error = errno;
                failure = "E401: connection failed (socket connect)";
            } else {
                auto deadline = Clock::now() + std::chrono::milliseconds(mTimings.startTimeoutMs);
                int pending = 0;
                socklen_t size = sizeof pending;
                if (!WaitForSocket(POLLOUT, deadline)) {
                    error = mStop ? ECANCELED : ETIMEDOUT;
                    failure = "E401: connection failed (socket connect)";
                } else if (::getsockopt(mSocket, SOL_SOCKET, SO_ERROR, &pending, &size) != 0 || pending != 0) {
                    error = pending ? pending : errno;
                    failure = "E401: connection failed (socket connect)";
                }
            }
        }
    }
    lock.lock();
    if (failure) {
        CloseSocket();
        mSocketError = error;
        SetErrorLocked(failure);
        return -1;
    }
    return 0;
}

void HTTPConnection::StepConnect(std::unique_lock<std::mutex>& lock)
{
    Log("+++++ INTERNALSTATE_ONLINE_TOCONNECT +++++");
    Logf("connectvia = %s:%i", mViaHost.c_str(), mViaPort);
    mPrevInternalState = 5;
    mSocketError = 0;
    if (ConnectSocket(lock) != 0) {
        mState = 1;
        mInternalState = 4;
        FailStepLocked();
        return;
    }
    mProxy = mViaHost != mHost || mViaPort != mPort;
    if (mProxy)
        Logf("proxy = %s:%i", mViaHost.c_str(), mViaPort);
    else
        Log("no proxy");
    Log("OK");
    mState = 3;
    mInternalState = 6;
    Log("----- DONE -----");
}

int HTTPConnection::sendData(const char* data, int length)
{
    Log("<HTTPConnection::sendData");
    auto deadline = Clock::now() + std::chrono::milliseconds(mTimings.idleTimeoutMs);
    for (;;) {
        ssize_t sent = ::send(mSocket, data, static_cast<size_t>(length), MSG_NOSIGNAL);
        if (sent >= 0) {
            Logf("result(sent): %i", static_cast<int>(sent));
            return static_cast<int>(sent);
        }
        if (errno == EINTR)
            continue;
        int error = errno;
        if ((error == EAGAIN || error == EWOULDBLOCK) && WaitForSocket(POLLOUT, deadline))
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            error = mStop ? ECANCELED : ETIMEDOUT;
        Log("result(sent): -1");
        errno = error;
        return -1;
    }
}

void HTTPConnection::StepSend(std::unique_lock<std::mutex>& lock)
{
    Log("+++++ INTERNALSTATE_ONLINE_TOSEND +++++");
    mPrevInternalState = 7;
    mSocketError = 0;
    std::string request = std::move(mRequest);
    mRequest.clear();
    lock.unlock();
    size_t sent = 0;
    int error = 0;
    bool ok = true;
    while (sent < request.size()) {
        Log("sendData");
        int result = sendData(request.data() + sent, static_cast<int>(std::min<size_t>(request.size() - sent, 1 << 30)));
        if (result < 0) {
            error = errno;
            ok = false;
            break;
        }
        sent += static_cast<size_t>(result);
    }
    lock.lock();
    if (!ok) {
        mSocketError = error;
        SetErrorLocked("E403: sending failed (send data)");
        mState = 7;
        mInternalState = 9;
        FailStepLocked();
        return;
    }
    mReceivedTotal = 0;
    mSnapshotRequested = false;
    mSnapshotReady = false;
    mSnapshot.clear();
    mState = 5;
    mInternalState = 8;
    mReceiveStart = Clock::now();
    Log("----- DONE -----");
}

int HTTPConnection::checkForData()
{
    pollfd entry{mSocket, POLLIN, 0};
    int result = ::poll(&entry, 1, 0);
    if (result < 0) {
        int error = errno;
        Logf("result(selected): %i", result);
        std::lock_guard<std::mutex> guard(mLock);
        mSocketError = error;
        SetErrorLocked("E405: checking for data failed (socket select)");
        mCheckFailed = true;
        return 0;
    }
    if (result > 0)
        Logf("result(selected): %i", result);
    return result > 0 ? 1 : 0;
}

void HTTPConnection::StepReceive(std::unique_lock<std::mutex>& lock)
{
    Log("+++++ INTERNALSTATE_ONLINE_TORECEIVE +++++");
    mPrevInternalState = 8;
    mSocketError = 0;
    mReceivedTotal = 0;
    // A snapshot request made since the send stays: it is for this answer.
    mSnapshotReady = false;
    mSnapshot.clear();
    mAnswer.reset();
    mAnswerSize = 0;
    if (mAbort) {
        // The caller gave up before any data came: no answer, and the socket is closed.
        mState = 7;
        mInternalState = 9;
        Log("----- DONE -----");
        return;
    }
    lock.unlock();
    mCheckFailed = false;
    int ready = checkForData();
    lock.lock();
    if (mCheckFailed) {
        mState = 7;
        mInternalState = 9;
        FailStepLocked();
        return;
    }
    if (ready == 0) {
        if (MsSince(mReceiveStart) > mTimings.idleTimeoutMs) {
            mSocketError = -5;
            SetErrorLocked("E406: receiving failed (timeout)");
            mState = 7;
            mInternalState = 9;
            FailStepLocked();
        }
        return;
    }
    Log("receiveData");
    lock.unlock();
    std::unique_ptr<char[]> answer;
    int size = 0;
    int total = receiveData(answer, size);
    lock.lock();
    if (total >= 0) {
        mAnswer = std::move(answer);
        mAnswerSize = size;
        mInternalState = 9;
        Log("----- DONE -----");
        return;
    }
    mState = 7;
    mInternalState = 9;
    switch (mReceiveFailure) {
    case ReceiveFailure::Timeout:
        mSocketError = -5;
        SetErrorLocked("E406: receiving failed (timeout)");
        break;
    case ReceiveFailure::TooSlow:
        mSocketError = -5;
        SetErrorLocked("E408: receiving failed (too slow)");
        break;
    case ReceiveFailure::TooLarge:
        SetErrorLocked("E407: receiving failed (answer too large)");
        break;
    case ReceiveFailure::BadError:
        mSocketError = mReceiveErrno;
        SetErrorLocked("E404: receiving failed (socket recv)");
        break;
    case ReceiveFailure::Aborted:
    case ReceiveFailure::None:
        // The caller asked for the end: no failure, close at once.
        Log("----- DONE -----");
        return;
    }
    FailStepLocked();
}

bool HTTPConnection::StoreSnapshot(const std::vector<Segment>& segments)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (!mSnapshotRequested)
        return false;
    std::string copy;
    for (const Segment& segment : segments) {
        if (static_cast<int>(copy.size()) >= kSnapshotLimit)
            break;
        int take = std::min(segment.fill, kSnapshotLimit - static_cast<int>(copy.size()));
        copy.append(segment.bytes.get(), static_cast<size_t>(take));
    }
    mSnapshot = std::move(copy);
    mSnapshotReady = true;
    mSnapshotRequested = false;
    return true;
}

int HTTPConnection::receiveData(std::unique_ptr<char[]>& data, int& length)
{
    Log("<HTTPConnection::receiveData");
    data.reset();
    length = 0;
    mReceivedTotal = 0;
    mReceiveFailure = ReceiveFailure::None;
    int limit;
    {
        std::lock_guard<std::mutex> guard(mLock);
        mSnapshotReady = false;
        mSnapshot.clear();
        limit = mAnswerLimit;
    }
    auto fail = [&](ReceiveFailure why) {
        mReceiveFailure = why;
        return -1;
    };

    // The answer is gathered in segments of a fixed size, each with room for a terminator. Once
    // the first one shows a Content-Length, one segment for the whole answer takes its place, so
    // that a large download is received straight into the buffer handed over and never copied.
    std::vector<Segment> segments;
    auto addSegment = [&](long long capacity) {
        Segment segment;
        segment.bytes.reset(new (std::nothrow) char[static_cast<size_t>(capacity) + 1]);
        segment.capacity = static_cast<int>(capacity);
        if (!segment.bytes)
            return false;
        segments.push_back(std::move(segment));
        return true;
    };
    if (!addSegment(kChunkSize))
        return fail(ReceiveFailure::TooLarge);
    long long total = 0;
    long long reported = 0;
    // What the last early copy held: while the server pauses, a new one is only worth making
    // when more has come.
    long long copied = 0;
    bool sizeLooked = false;
    // The header's empty line has arrived: its Content-Length is looked at once, not only when
    // the first segment is full.
    bool headerEnded = false;
    auto lastData = Clock::now();
    for (;;) {
        Segment& current = segments.back();
        if (current.fill == current.capacity || (headerEnded && !sizeLooked)) {
            if (!sizeLooked) {
                sizeLooked = true;
                HTTPHeaderInfo info = ParseHTTPHeaders(current.bytes.get(), current.fill);
                if (info.complete && info.valid && info.contentLength >= 0) {
                    long long expected = static_cast<long long>(info.headerLength) + info.contentLength;
                    if (expected > limit) {
                        Log("size error occured");
                        return fail(ReceiveFailure::TooLarge);
                    }
                    if (expected > current.fill) {
                        Segment first = std::move(current);
                        segments.clear();
                        if (!addSegment(expected))
                            return fail(ReceiveFailure::TooLarge);
                        PreferLargePages(segments.back().bytes.get(), static_cast<size_t>(expected));
                        std::memcpy(segments.back().bytes.get(), first.bytes.get(), static_cast<size_t>(first.fill));
                        segments.back().fill = first.fill;
                        continue;
                    }
                }
                if (current.fill < current.capacity)
                    continue;
            }
            if (!addSegment(kChunkSize))
                return fail(ReceiveFailure::TooLarge);
            continue;
        }
        ssize_t got = ::recv(mSocket, current.bytes.get() + current.fill, static_cast<size_t>(current.capacity - current.fill), 0);
        if (got > 0) {
            if (!sizeLooked && segments.size() == 1) {
                static const char kEmptyLine[] = "\r\n\r\n";
                const char* from = current.bytes.get() + std::max(0, current.fill - 3);
                const char* end = current.bytes.get() + current.fill + got;
                headerEnded = std::search(from, end, kEmptyLine, kEmptyLine + 4) != end;
            }
            current.fill += static_cast<int>(got);
            total += got;
            lastData = Clock::now();
            if (total > limit) {
                Log("size error occured");
                return fail(ReceiveFailure::TooLarge);
            }
            if (total - reported >= kChunkSize) {
                reported = total;
                mReceivedTotal = static_cast<int>(total);
                if (StoreSnapshot(segments))
                    copied = total;
            }
        } else if (got == 0) {
            break;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (mAbort || mStop) {
                Log("(aborted)");
                return fail(ReceiveFailure::Aborted);
            }
            // The limit counts from the last data, so that a long answer on a slow link is not
            // cut short; a server that stops sending without closing fails here.
            int idleMs = MsSince(lastData);
            if (idleMs > mTimings.idleTimeoutMs) {
                Log("(timeout)");
                return fail(ReceiveFailure::Timeout);
            }
            const int untilTooSlow = MsUntilTooSlow(total, MsSince(mReceiveStart));
            if (untilTooSlow == 0) {
                Log("(too slow)");
                return fail(ReceiveFailure::TooSlow);
            }
            // While the server pauses, the progress and an early copy the caller asks for show
            // what has come so far rather than waiting for the next chunk.
            if (total != reported) {
                reported = total;
                mReceivedTotal = static_cast<int>(total);
            }
            if (total != copied && StoreSnapshot(segments))
                copied = total;
            // Woken by data, an abort, the stop or a request for an early copy.
            Await(mSocket, POLLIN, std::min(mTimings.idleTimeoutMs - idleMs + 1, untilTooSlow));
        } else {
            mReceiveErrno = errno;
            Log("(bad error)");
            return fail(ReceiveFailure::BadError);
        }
    }
    // A segment started when the one before was full may have stayed empty.
    if (segments.size() > 1 && segments.back().fill == 0)
        segments.pop_back();
    mReceivedTotal = static_cast<int>(total);
    StoreSnapshot(segments);

    Logf("(received total: %i+1)", static_cast<int>(total));
    if (segments.size() == 1) {
        data = std::move(segments.front().bytes);
    } else {
        data.reset(new (std::nothrow) char[static_cast<size_t>(total) + 1]);
        if (!data)
            return fail(ReceiveFailure::TooLarge);
        size_t at = 0;
        for (const Segment& segment : segments) {
            std::memcpy(data.get() + at, segment.bytes.get(), static_cast<size_t>(segment.fill));
            at += static_cast<size_t>(segment.fill);
        }
    }
    data[static_cast<size_t>(total)] = '\0';
    length = static_cast<int>(total);
    return length;
}
