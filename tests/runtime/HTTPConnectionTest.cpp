/*
 * Drives HTTPConnection against loopback servers and ports that refuse, never answer or never
 * read, through the HttpClientTest fixture, which starts the client with a 20 ms worker step and a
 * private network log. The tests poll getState from the test thread while the client's worker
 * moves the connection on. They cover request headers, path encoding, one large answer, calls made
 * in the wrong state and their E1xx errors, connect failures and timeouts, snapshots, the state
 * text, shutdown in every state and the contents of the log. getErrorText is read once per error,
 * because a second read returns an empty string.
 */
#include "tests/runtime/HttpClientTest.h"

#include "runtime/NetLog.h"

#include <memory>
#include <vector>

namespace {

using Server = LoopbackHttpServer;

class HTTPConnectionTest : public HttpClientTest {
protected:
    // A connection's states as seen by a caller polling it, without repeats.
    struct StateTrace {
        // Consecutive duplicates are dropped, so the vector holds the order of the state changes,
        // not how often each state was polled.
        std::vector<int> states;
        void Look(HTTPConnection& connection)
        {
            int state = connection.getState();
            if (states.empty() || states.back() != state)
                states.push_back(state);
        }
    };

    // Returns false if the connection never settles in state 3 or state 1, or if it ends in state
    // 1; the request is sent only in state 3.
    static bool ConnectAndSend(HTTPConnection& connection, const String& request)
    {
        connection.connect();
        if (!WaitUntil([&] { return connection.getState() == 3 || connection.getState() == 1; }) ||
            connection.getState() != 3)
            return false;
        connection.send(request.c_str(), request.GetLength());
        return true;
    }
};

TEST_F(HTTPConnectionTest, DirectRequestHeadersNameThePortUnlessItIs80)
{
    struct Case {
        int port;
        const char* post;
        const char* expected;
    };
    const Case cases[] = {
        {80, nullptr, "GET /v/a.txt?x=1 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"},
        {8080, nullptr, "GET /v/a.txt?x=1 HTTP/1.0\r\nHost: 127.0.0.1:8080\r\n\r\n"},
        {80, "a=1",
         "POST /v/a.txt?x=1 HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 3\r\n\r\na=1"},
    };
    for (const Case& c : cases) {
        // An empty proxy host and port 0 give a direct connection, and the info text then reports
        // "no Proxy-Server".
        HTTPConnection* connection = HTTPConnection::createConnection("127.0.0.1", c.port, "", 0);
        ASSERT_NE(connection, nullptr);
        // Only the port-80 cases leave the port out of the Host line; the POST case also adds a
        // form content type and a Content-Length of 3 for "a=1".
        String header = c.post ? connection->buildPostHeader("/v/a.txt?x=1", c.post) : connection->buildGetHeader("/v/a.txt?x=1");
        EXPECT_EQ(header.Std(), c.expected) << c.port;
        EXPECT_EQ(connection->getInfoText().Std(), "Game-Server: 127.0.0.1:" + std::to_string(c.port) + "   no Proxy-Server");
        HTTPConnection::destroyConnection(connection);
    }
}

TEST_F(HTTPConnectionTest, PathBytesThatWouldSplitTheRequestAreEncoded)
{
    HTTPConnection* connection = HTTPConnection::createConnection("127.0.0.1", 80, "", 0);
    ASSERT_NE(connection, nullptr);
    // Space becomes %20 and CR LF becomes %0D%0A, so the injected header line stays inside the
    // request path.
    EXPECT_EQ(connection->buildGetHeader("/a b\r\nX-Evil: 1").Std(),
              "GET /a%20b%0D%0AX-Evil:%201 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    HTTPConnection::destroyConnection(connection);
}

TEST_F(HTTPConnectionTest, AnswerOf300000BytesArrivesAsOneZeroTerminatedBuffer)
{
    std::string body;
    // The body cycles through the letters a to z; the loop may stop past 300000 bytes, so resize
    // trims it to exactly that length.
    for (int i = 0; body.size() < 300000; ++i)
        body += static_cast<char>('a' + i % 26);
    body.resize(300000);
    // The server sends raw bytes with no status line, and all 300000 of them still come back as
    // the answer.
    Server server({{Server::SendBytes(body)}});
    HTTPConnection* connection = HTTPConnection::createConnection("127.0.0.1", server.Port(), "", 0);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(ConnectAndSend(*connection, connection->buildGetHeader("/big")));
    ASSERT_TRUE(WaitUntil([&] { return connection->getState() == 6; }));
    EXPECT_EQ(connection->getReceivedCount(), 300000);

    std::unique_ptr<char[]> data;
    // Starts at -1 so the test can see that receive sets it.
    int length = -1;
    connection->receive(data, length);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(length, 300000);
    EXPECT_EQ(std::string(data.get(), 300000), body);
    // The buffer is one byte longer than the answer, which is the "+1" in the logged total.
    EXPECT_EQ(data[300000], '\0');
    EXPECT_EQ(connection->getState(), 1);
    EXPECT_EQ(connection->getErrorText().Std(), "");
    EXPECT_NE(NetLogText().find("(received total: 300000+1)"), std::string::npos);
    EXPECT_NE(NetLogText().find("no proxy"), std::string::npos);
    HTTPConnection::destroyConnection(connection);
}

TEST_F(HTTPConnectionTest, SendWhileConnectingIsRefusedOnceAndLeavesTheState)
{
    // A port that never answers keeps the connect going whatever the threads' timing.
    UnansweredPort unanswered;
    HTTPConnection* connection = HTTPConnection::createConnection("127.0.0.1", unanswered.Port(), "", 0);
    ASSERT_NE(connection, nullptr);
    connection->connect();
    // State 2 is already set when connect returns, before the worker has done anything.
    ASSERT_EQ(connection->getState(), 2);
    connection->send("GET / HTTP/1.0\r\n\r\n", 18);
    EXPECT_EQ(connection->getState(), 2);
    String error = connection->getErrorText();
    EXPECT_EQ(error.Std().rfind("E103: cannot send in this state (function call) (State:2, IntSt.", 0), 0u) << error.Std();
    // The first read returned the E103 text; this second read shows that reading the error clears
    // it.
    EXPECT_EQ(connection->getErrorText().Std(), "");
    HTTPConnection::destroyConnection(connection);
}

TEST_F(HTTPConnectionTest, CallerRequestsOutOfOrderSetTheirErrors)
{
    HTTPConnection* connection = HTTPConnection::createConnection("127.0.0.1", LoopbackHttpServer::RefusedPort(), "", 0);
    ASSERT_NE(connection, nullptr);
    std::unique_ptr<char[]> data;
    // Starts at 7 so the test can see receive reset it to 0 when there is nothing to take.
    int length = 7;
    connection->receive(data, length);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(connection->getErrorText().Std().rfind("E104: ", 0), 0u);
    connection->disconnect();
    EXPECT_EQ(connection->getErrorText().Std().rfind("E102: ", 0), 0u);
    HTTPConnection::destroyConnection(connection);

    // A connect to a port that never answers is still under way when the second one comes, so
    // the second is refused whatever the worker's timing.
    UnansweredPort unanswered;
    connection = HTTPConnection::createConnection("127.0.0.1", unanswered.Port(), "", 0);
    ASSERT_NE(connection, nullptr);
    connection->connect();
    // This second connect comes while the first is still under way and is refused with E101.
    connection->connect();
    EXPECT_EQ(connection->getErrorText().Std().rfind("E101: ", 0), 0u);
    HTTPConnection::destroyConnection(connection);
}

TEST_F(HTTPConnectionTest, ConnectFailuresFallBackToIdleWithTheirError)
{
    // The unanswered port gives up only when the short start limit runs out.
    UseShortLimits();
    UnansweredPort unanswered;
    struct Case {
        const char* host;
        int port;
        const char* error;
    };
    // No case asks a resolver: a name that cannot be a host name fails before the lookup.
    const Case cases[] = {
        {"127.0.0.1", LoopbackHttpServer::RefusedPort(), "E401: connection failed (socket connect)"},
        {"127.0.0.1", unanswered.Port(), "E401: connection failed (socket connect)"},
        {"no such host!", 80, "E402: connection failed (socket gethostbyname)"},
        {"127.0.0.1", 0, "E401: connection failed (socket connect)"},
    };
    for (const Case& c : cases) {
        HTTPConnection* connection = HTTPConnection::createConnection(c.host, c.port, "", 0);
        ASSERT_NE(connection, nullptr);
        // Connecting only after the worker's first step keeps the failure path independent of
        // start-up timing.
        ASSERT_TRUE(WaitUntil([&] { return connection->hasStepped(); }));
        connection->connect();
        // Every case, including port 0, must leave state 2 and fall back to state 1.
        ASSERT_TRUE(WaitUntil([&] { return connection->getState() != 2; })) << c.host;
        EXPECT_EQ(connection->getState(), 1) << c.host << ":" << c.port;
        String error = connection->getErrorText();
        EXPECT_EQ(error.Std().rfind(c.error, 0), 0u) << error.Std();
        EXPECT_NE(error.Std().find(" =>"), std::string::npos);
        HTTPConnection::destroyConnection(connection);
    }
}

TEST_F(HTTPConnectionTest, SilentServerTimesOutThroughTheFailureStates)
{
    UseShortLimits();
    // The product's step, so that the failure state lasts long enough to be seen by polling.
    HTTPTimings timings = HTTPConnection::getTimings();
    // At 200 ms the short-lived state 7 lasts for many of WaitUntil's 2 ms polls instead of
    // slipping between them.
    timings.stepMs = 200;
    HTTPConnection::setTimings(timings);
    Server server({{Server::Silence()}});
    HTTPConnection* connection = HTTPConnection::createConnection("127.0.0.1", server.Port(), "", 0);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(ConnectAndSend(*connection, connection->buildGetHeader("/")));
    StateTrace trace;
    ASSERT_TRUE(WaitUntil([&] {
        trace.Look(*connection);
        return connection->getState() == 1;
    }));
    // The worker may have sent the request before the first look.
    if (!trace.states.empty() && trace.states.front() == 4)
        trace.states.erase(trace.states.begin());
    EXPECT_EQ(trace.states, (std::vector<int>{5, 7, 1}));
    String error = connection->getErrorText();
    EXPECT_EQ(error.Std().rfind("E406: receiving failed (timeout)", 0), 0u) << error.Std();
    // The state text appended to the error shows socket error -5.
    EXPECT_NE(error.Std().find("ESock.:-5"), std::string::npos) << error.Std();
    HTTPConnection::destroyConnection(connection);
}

TEST_F(HTTPConnectionTest, SnapshotHoldsTheBeginningWhileTheAnswerArrives)
{
    std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 400000\r\n\r\n";
    std::string first = head + std::string(200000, 'b');
    // The byte counts add up to head.size() + 200000 + (200000 - head.size()) = 400000, which
    // matches the Content-Length, and the 400 ms pause keeps the answer in progress while the
    // snapshot is taken.
    Server server({{Server::SendBytes(first), Server::PauseMs(400), Server::SendBytes(std::string(200000 - head.size(), 'c'))}});
    HTTPConnection* connection = HTTPConnection::createConnection("127.0.0.1", server.Port(), "", 0);
    ASSERT_NE(connection, nullptr);
    // A snapshot cannot be requested before a connection exists.
    EXPECT_FALSE(connection->requestSnapshot());
    ASSERT_TRUE(ConnectAndSend(*connection, connection->buildGetHeader("/")));
    ASSERT_TRUE(WaitUntil([&] { return connection->getState() == 5; }));
    ASSERT_TRUE(connection->requestSnapshot());
    // A second request is refused while the first is still pending.
    EXPECT_FALSE(connection->requestSnapshot());
    std::string snapshot;
    ASSERT_TRUE(WaitUntil([&] { return connection->takeSnapshot(snapshot); }));
    EXPECT_GE(snapshot.size(), head.size());
    EXPECT_EQ(snapshot.substr(0, head.size()), head);
    // A snapshot is handed out only once per request.
    EXPECT_FALSE(connection->takeSnapshot(snapshot));
    ASSERT_TRUE(WaitUntil([&] { return connection->getState() == 6; }));
    EXPECT_EQ(connection->getReceivedCount(), 400000);
    HTTPConnection::destroyConnection(connection);
}

TEST_F(HTTPConnectionTest, StateTextShowsTheNetworkQuery)
{
    // The query is process-wide, which is why TearDown resets it to nullptr.
    HTTPConnection::setConnectedQuery([](int* flags) {
        *flags = 7;
        return true;
    });
    HTTPConnection* connection = HTTPConnection::createConnection("127.0.0.1", 80, "", 0);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return connection->hasStepped(); }));
    // The flags value 7 from the query shows up in the text as ConnSt.:1007.
    EXPECT_EQ(connection->getStateText().Std(), "State:1, IntSt.(+LastAIntSt.):4(0), ConnSt.:1007 / ESock.:0");
    HTTPConnection::destroyConnection(connection);
}

TEST_F(HTTPConnectionTest, ShutdownEndsLiveConnectionsInEveryState)
{
    // Ten-minute limits keep every connection in its state until shutdown instead of letting it
    // time out first.
    HTTPTimings slow;
    slow.stepMs = 20;
    slow.idleTimeoutMs = 600000;
    slow.startTimeoutMs = 600000;
    HTTPConnection::setTimings(slow);
    Server silent({{Server::Silence()}});
    Server endless({{Server::SendBytes("HTTP/1.0 200 OK\r\n\r\n"), Server::Stream()}});
    UnansweredPort unanswered;
    NonReadingPort stalled;
    HTTPConnection* receiving = HTTPConnection::createConnection("127.0.0.1", silent.Port(), "", 0);
    HTTPConnection* streaming = HTTPConnection::createConnection("127.0.0.1", endless.Port(), "", 0);
    HTTPConnection* connecting = HTTPConnection::createConnection("127.0.0.1", unanswered.Port(), "", 0);
    ASSERT_TRUE(receiving && streaming && connecting);
    ASSERT_TRUE(ConnectAndSend(*receiving, receiving->buildGetHeader("/")));
    connecting->connect();
    HTTPConnection* sending = HTTPConnection::createConnection("127.0.0.1", stalled.Port(), "", 0);
    ASSERT_NE(sending, nullptr);
    // 32 MiB sent to a port that never reads keeps this connection stuck while sending.
    ASSERT_TRUE(ConnectAndSend(*sending, sending->buildPostHeader("/", std::string(32 * 1024 * 1024, 'p'))));
    ASSERT_TRUE(WaitUntil([&] { return receiving->getState() == 5; }));
    // Last, so that the stream is still running, far from the answer limit, at the shutdown.
    ASSERT_TRUE(ConnectAndSend(*streaming, streaming->buildGetHeader("/")));
    ASSERT_TRUE(WaitUntil([&] { return streaming->getReceivedCount() > 0; }));
    // Returns once every worker has deleted its connection (the test program's time limit
    // catches a hang).
    EXPECT_EQ(HTTPConnection::shutdown(), 0);
    EXPECT_FALSE(HTTPConnection::isStartedUp());
}

TEST_F(HTTPConnectionTest, StartupAndShutdownTwiceAreLoggedAndHarmless)
{
    // SetUp has already started the client, so this second startup logs E901 and keeps the log
    // file that is already open.
    HTTPConnection::startup(mLogPath.c_str());
    EXPECT_TRUE(HTTPConnection::isStartedUp());
    EXPECT_EQ(HTTPConnection::shutdown(), 0);
    EXPECT_FALSE(NetLog::IsOpen());
    // After shutdown, createConnection returns nullptr.
    EXPECT_EQ(HTTPConnection::createConnection("127.0.0.1", 80, "", 0), nullptr);
    std::string log = NetLogText();
    EXPECT_EQ(log.rfind("(0) ============================== LOGFILE OPENED ==============================", 0), 0u);
    EXPECT_NE(log.find("(0) E901: already started up (clock:"), std::string::npos);
    EXPECT_NE(log.find("LOGFILE CLOSED"), std::string::npos);

    // Without a start-up the error is logged, and a log that is open is closed all the same.
    std::string second = mDir.File("second.txt");
    // A log opened without the client started is still closed by shutdown, which writes E902 to it
    // first.
    ASSERT_TRUE(NetLog::Open(second.c_str()));
    EXPECT_EQ(HTTPConnection::shutdown(), 0);
    EXPECT_FALSE(NetLog::IsOpen());
    EXPECT_NE(ReadFileBytes(second).find("(0) E902: not started up"), std::string::npos);

    // Starting again leaves the client running for TearDown's shutdown.
    HTTPConnection::startup(mLogPath.c_str());
    EXPECT_TRUE(HTTPConnection::isStartedUp());
}

TEST_F(HTTPConnectionTest, NetworkLogHoldsNoBodies)
{
    Server server({{Server::SendBytes(Server::Answer(200, "address=Bergweg 3"))}});
    // The post body reaches the server, as the next checks confirm, but must appear nowhere in the
    // network log, and neither may the answer's body.
    Transfer transfer("127.0.0.1", server.Port(), "/vqm9", "nick=x&pass=5ecret0hash", "", 0);
    ASSERT_TRUE(RunToEnd(transfer));
    ASSERT_NE(transfer.GetBody(), nullptr);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_NE(server.Requests()[0].find("pass=5ecret0hash"), std::string::npos);
    std::string log = NetLogText();
    EXPECT_NE(log.find("INTERNALSTATE_ONLINE_TORECEIVE"), std::string::npos);
    EXPECT_EQ(log.find("5ecret0hash"), std::string::npos);
    EXPECT_EQ(log.find("Bergweg"), std::string::npos);
}

} // namespace
