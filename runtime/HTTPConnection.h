#pragma once

#include "runtime/Connection.h"
#include "runtime/String.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The client's timing settings. The defaults are the product's; tests shorten them.
struct HTTPTimings {
    // Pause between two worker steps, and the caller's wait in disconnect, in ms.
    int stepMs = 200;
    // How long a send or a receive may go without any progress before it fails, in ms.
    int idleTimeoutMs = 60000;
    // How long a transfer may take to reach the connected state, in ms; a connect gives up
    // after the same time.
    int startTimeoutMs = 30000;
    // Once a receive has run this long (ms, from the request's end), it must have averaged at
    // least minimumRate bytes per second, else it fails as too slow: a server that trickles its
    // answer cannot hold a transfer forever. A 1 GiB download on a line of 2 KiB/s still meets it.
    int rateGraceMs = 60000;
    int minimumRate = 1024;
};

// Reports whether the machine could reach a network: true when it can; *flags receives a value
// for the state text. The default counts the network interfaces other than loopback that are up.
using ConnectedQuery = bool (*)(int* flags);
bool QueryNetworkInterfacesUp(int* flags);

// An HTTP/1.0 client connection over a TCP socket with its own worker thread, which advances the
// state machine step by step: connect (directly or through a proxy), send one request, receive
// the whole answer until the server closes, disconnect. A step that completes its work goes on to
// the next at once; the worker only waits (at most one step time) where nothing happens: idle,
// for the server's first data, and after a failure. A caller's request and the stop flag end the
// wait early. The caller's thread only asks for transitions and polls. Everything is traced into
// the network log (NetLog).
class HTTPConnection : public Connection {
public:
    // Bytes of an answer when the caller names no limit.
    static constexpr int kDefaultAnswerLimit = 256 * 1024 * 1024;

    // Opens the network log logFileName (emptied) and starts the client. Each program names its
    // own log, so that two processes in one installation never empty each other's.
    static void startup(const char* logFileName = "logNet.txt");
    // Stops every connection, waits until their workers have deleted them, closes the log; 0.
    static int shutdown();
    static bool isStartedUp();
    // A new connection to host:port, through proxyHost:proxyPort unless proxyHost is empty; null
    // when the client is not started or no worker could be started. Owned by its worker: release
    // it with destroyConnection only.
    static HTTPConnection* createConnection(const String& host, int port, const String& proxyHost, int proxyPort);
    // Asks the connection's worker to end and delete it; returns at once. The connection must not
    // be used afterwards.
    static void destroyConnection(HTTPConnection* connection);
    // How many times the client was shut down; a connection from an earlier round is gone.
    static int getShutdownCount();

    // Settings for connections created from now on (and for transfers).
    static void setTimings(const HTTPTimings& timings);
    static HTTPTimings getTimings();
    // Whether a large answer's buffer asks for large pages (on by default; the benchmark measures
    // without).
    static void setLargePageHint(bool on);
    // A function that a worker calls (on its own thread, holding no lock) after each step that
    // changed its connection's state: for an owner whose loop waits on other events too, to wake
    // it. Null for none.
    using StateListener = void (*)();
    static void setStateListener(StateListener listener);
    // Replaces the network query that feeds the state text; null restores the default.
    static void setConnectedQuery(ConnectedQuery query);

    bool hasStepped() override;
    int getState() override;
    String getErrorText() override;
    void connect() override;
    void disconnect() override;
    void send(const char* data, int length, int maxAnswerBytes = kDefaultAnswerLimit) override;
    void receive(std::unique_ptr<char[]>& data, int& length) override;
    int getReceivedCount() override;
    void abortReceive() override;
    bool isAborted() override;

    // Waits on the calling thread until the state is other than `state` (the worker moved on),
    // at most timeoutMs; true when it is. Returns early, false, once destruction was asked.
    bool waitForStateOtherThan(int state, int timeoutMs);

    // "State:%i, IntSt.(+LastAIntSt.):%i(%i), ConnSt.:%i / ESock.:%i".
    virtual String getStateText();
    // "Game-Server: host:port" and the proxy, or "   no Proxy-Server".
    virtual String getInfoText();

    // The request header of a GET, or of a POST followed by its data. With a proxy the request
    // line carries the absolute URI. Bytes of the path that would end or split the request line
    // (controls and blanks) are sent percent-encoded.
    String buildGetHeader(const String& path);
    String buildPostHeader(const String& path, const String& postData);

    // Asks for a copy of the answer's beginning while it arrives (state 5 only); false when not
    // receiving or a request or a copy is already pending.
    bool requestSnapshot();
    // Hands over the copy once it is ready; false before.
    bool takeSnapshot(std::string& data);

    const String& getHost() const { return mHost; }
    int getPort() const { return mPort; }
    const String& getViaHost() const { return mViaHost; }
    int getViaPort() const { return mViaPort; }
    // The connection's number in the network log.
    unsigned getId() const { return mId; }

protected:
    HTTPConnection(const String& host, int port, const String& proxyHost, int proxyPort);
    ~HTTPConnection() override;

    // One step of the worker.
    virtual void step();
    // Sends from data, waiting while the socket is full; the bytes sent or -1.
    virtual int sendData(const char* data, int length);
    // Receives the whole answer into data (total + 1 bytes, zero-terminated); the total, or -1
    // when the receive ended without an answer (the reason is in mReceiveFailure).
    virtual int receiveData(std::unique_ptr<char[]>& data, int& length);
    // 1 when the socket is readable, else 0.
    virtual int checkForData();

private:
    enum class ReceiveFailure { None, Aborted, Timeout, TooSlow, TooLarge, BadError };
    struct Segment {
        std::unique_ptr<char[]> bytes;
        int capacity = 0;
        int fill = 0;
    };

    static void WorkerMain(HTTPConnection* self);
    // Whether the last step completed its work and the next one has work to do at once.
    bool ShouldGoOn();
    // Waits up to one step time for a caller's request or the stop flag, and while the answer is
    // awaited, for the server's data.
    void WaitForWork();
    // Ends a wait of the worker now or at its next start (any thread).
    void Wake();
    // One wait of the worker: true when fd became ready for events (fd -1: no socket) before
    // timeoutMs passed or a wake came.
    bool Await(int fd, short events, int timeoutMs);
    void Log(const char* text) const;
    void Logf(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // Both need mLock held.
    String StateTextLocked() const;
    void SetErrorLocked(const char* message);
    void FailStepLocked();
    void CloseSocket();
    bool WaitForSocket(short events, std::chrono::steady_clock::time_point deadline);
    // Milliseconds from runMs on (the receive's age) until `total` received bytes fall below the
    // minimum rate; 0 when they are below it now.
    int MsUntilTooSlow(long long total, int runMs) const;
    int ConnectSocket(std::unique_lock<std::mutex>& lock);
    String PortPart() const;
    String BuildRequestLine(const char* method, const String& path);
    // Copies what has arrived when the caller asked for it; true when it did.
    bool StoreSnapshot(const std::vector<Segment>& segments);

    void StepConnect(std::unique_lock<std::mutex>& lock);
    void StepSend(std::unique_lock<std::mutex>& lock);
    void StepReceive(std::unique_lock<std::mutex>& lock);

    const unsigned mId;
    const String mHost;
    const int mPort;
    const String mViaHost;
    const int mViaPort;
    const HTTPTimings mTimings;

    // Guards every field below that both threads touch; never held across a network call.
    mutable std::mutex mLock;
    // Notified after every step and when destruction is asked, for a caller that waits for the
    // worker to move on.
    std::condition_variable mStepDone;
    int mInternalState = 1;
    int mPrevInternalState = 0;
    int mConnectionFlags = 0;
    bool mOnline = false;
    int mCountdown = 0;
    bool mErrorPending = false;
    bool mProxy = false;
    int mSocketError = 0;
    std::string mErrorText;
    std::string mRequest;
    int mAnswerLimit = kDefaultAnswerLimit;
    std::unique_ptr<char[]> mAnswer;
    int mAnswerSize = 0;
    std::chrono::steady_clock::time_point mReceiveStart;
    bool mSnapshotRequested = false;
    bool mSnapshotReady = false;
    std::string mSnapshot;

    std::atomic<bool> mRun{false};
    std::atomic<bool> mStop{false};
    std::atomic<bool> mStepped{false};
    std::atomic<bool> mAbort{false};
    std::atomic<int> mReceivedTotal{0};

    // Readable while a wake is pending; written by the caller's requests and the stop.
    int mWakeFd = -1;

    // The worker's own.
    int mSocket = -1;
    int mStepCount = 0;
    // The last step moved the state on (it completed its work), and did not fail.
    bool mAdvanced = false;
    bool mStepFailed = false;
    ReceiveFailure mReceiveFailure = ReceiveFailure::None;
    bool mCheckFailed = false;
    int mReceiveErrno = 0;
};
