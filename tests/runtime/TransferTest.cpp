/*
 * Tests the HTTP header parser and the Transfer class, which runs one request over a connection
 * kept by HTTPConnection, against a loopback server that plays scripts of sends, pauses, silence
 * and resets. The HttpClientTest fixture supplies RunToEnd, WaitUntil, UseShortLimits, mLogPath
 * and the server helpers. Several tests change the shared HTTPConnection timings, or shut it down
 * and start it again, before their transfers run. Transfer::ReleaseConnection drops the kept
 * connection between cases that must each talk to a fresh server.
 */
#include "tests/runtime/HttpClientTest.h"

#include <cstring>
#include <memory>

namespace {

using Server = LoopbackHttpServer;

TEST(HTTPHeaderParseTest, ReadsStatusLengthAndHeaderEnd)
{
    struct Case {
        std::string text;
        bool complete;
        int headerLength;
        int status;
        int contentLength;
        bool valid;
    };
    // headerLength counts through the blank line: a 17-byte status line, a 19-byte Content-Length
    // line and the 2-byte blank line give 38. The status is read once its line ends, so a cut
    // status line gives 0, as does a non-numeric one. contentLength is -1 when the field is absent
    // or cut. An overflowing, negative or empty Content-Length marks the header invalid even
    // though it completes.
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, 38, 200, 5, true},
        {"HTTP/1.1 404 Not Found\r\nServer: x\r\n\r\n", true, 37, 404, -1, true},
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n", false, 0, 200, 5, true},
        {"HTTP/1.0 200 OK\r\nContent-Len", false, 0, 200, -1, true},
        {"HTTP/1.0 200 OK\r\n\r", false, 0, 200, -1, true},
        {"HTTP/1.0 200", false, 0, 0, -1, true},
        {"HTTP/1.0 abc\r\n\r\n", true, 16, 0, -1, true},
        {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\n", true, 48, 200, -1, false},
        {"HTTP/1.0 200 OK\r\nContent-Length: -3\r\n\r\n", true, 39, 200, -1, false},
        {"HTTP/1.0 200 OK\r\nContent-Length: \r\n\r\n", true, 37, 200, -1, false},
        {"\r\nbody", true, 2, 0, -1, true},
        {"", false, 0, 0, -1, true},
    };
    for (const Case& c : cases) {
        // A copy without a terminator, so that reading past the bytes shows under ASan.
        std::unique_ptr<char[]> bytes(new char[c.text.size() + 1]);
        std::memcpy(bytes.get(), c.text.data(), c.text.size());
        // A CRLF at the very start ends an empty header after 2 bytes, with status 0.
        HTTPHeaderInfo info = ParseHTTPHeaders(bytes.get(), static_cast<int>(c.text.size()));
        EXPECT_EQ(info.complete, c.complete) << c.text;
        EXPECT_EQ(info.headerLength, c.headerLength) << c.text;
        EXPECT_EQ(info.statusCode, c.status) << c.text;
        EXPECT_EQ(info.contentLength, c.contentLength) << c.text;
        EXPECT_EQ(info.valid, c.valid) << c.text;
    }
}

class TransferTest : public HttpClientTest {};

TEST_F(TransferTest, AnswersGiveStatusBodyAndLength)
{
    struct Case {
        std::string answer;
        bool failed;
        int status;
        const char* body; // null: none
        int contentLength;
    };
    // Without Content-Length the body runs until the server closes, so its length is whatever
    // arrived: 14 here.
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, 200, "hello", 5},
        {"HTTP/1.0 200 OK\r\n\r\nno length here", false, 200, "no length here", 14},
        {"HTTP/1.0 404 Not Found\r\nServer: x\r\n\r\n", false, 404, "", 0},
        // Longer than announced: cut at the length.
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello world", false, 200, "hello", 5},
        // Shorter than announced: the server lied or the link broke; nothing is usable.
        {"HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\nhello", true, 200, nullptr, 500},
        {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\nhello", true, 200, nullptr, 0},
        // No empty line: the whole answer is the body.
        {"HTTP/1.0 200 OK\r\nServer: x\r\n", false, 200, "HTTP/1.0 200 OK\r\nServer: x\r\n", 28},
        {"", true, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        Server server({{Server::SendBytes(c.answer)}});
        Transfer transfer("127.0.0.1", server.Port(), "/file", "", "", 0);
        // RunToEnd succeeds for failed answers too; failure shows only through IsFailed.
        ASSERT_TRUE(RunToEnd(transfer)) << c.answer;
        EXPECT_EQ(transfer.IsFailed(), c.failed) << c.answer;
        EXPECT_EQ(transfer.GetStatusCode(), c.status) << c.answer;
        // A null expected body means GetBody must return null, as it does in every failed case
        // here.
        if (c.body) {
            ASSERT_NE(transfer.GetBody(), nullptr) << c.answer;
            EXPECT_EQ(std::string(transfer.GetBody()), c.body);
        } else {
            EXPECT_EQ(transfer.GetBody(), nullptr) << c.answer;
        }
        EXPECT_EQ(transfer.GetContentLength(), c.contentLength) << c.answer;
        // On success, the received count equals the body length, with the headers left out.
        if (!c.failed) {
            EXPECT_EQ(transfer.GetReceivedBytes(), c.contentLength);
        }
        // A finished transfer keeps answering true to Update.
        EXPECT_TRUE(transfer.Update());
        EXPECT_GE(transfer.GetElapsedMs(), 0);
    }
}

TEST_F(TransferTest, GetAndPostRequestBytesDirectAndThroughTheProxy)
{
    struct Case {
        const char* host;
        int port; // 0: the server's own
        bool proxy;
        const char* post;
        std::string expected; // PORT stands for the server's port
    };
    // Direct requests send the path alone, with Host given as ip:port. Through the proxy, the
    // request line carries the full URL, and the port is written in the URL and in Host only when
    // it is not 80. A POST adds the form content type and the body length, for example 9 for
    // a=1&b=%20.
    const Case cases[] = {
        {"127.0.0.1", 0, false, "", "GET /vqm9/v.txt?e=1 HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\n\r\n"},
        {"127.0.0.1", 0, false, "a=1&b=%20",
         "POST /vqm9/v.txt?e=1 HTTP/1.0\r\nHost: 127.0.0.1:PORT\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 9\r\n\r\na=1&b=%20"},
        {"updates.skirace.invalid", 80, true, "",
         "GET http://updates.skirace.invalid/vqm9/v.txt?e=1 HTTP/1.0\r\nHost: updates.skirace.invalid\r\n\r\n"},
        {"updates.skirace.invalid", 8080, true, "",
         "GET http://updates.skirace.invalid:8080/vqm9/v.txt?e=1 HTTP/1.0\r\nHost: updates.skirace.invalid:8080\r\n\r\n"},
        {"updates.skirace.invalid", 8080, true, "a=1",
         "POST http://updates.skirace.invalid:8080/vqm9/v.txt?e=1 HTTP/1.0\r\nHost: updates.skirace.invalid:8080\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\na=1"},
    };
    for (const Case& c : cases) {
        Server server({{Server::SendBytes(Server::Answer(200, "ok"))}});
        int port = c.port ? c.port : server.Port();
        // The host and port name the target, and the last two arguments name the proxy. Here the
        // proxy is the loopback server itself, so it receives the proxied form of the request.
        Transfer transfer(c.host, port, "/vqm9/v.txt?e=1", c.post, c.proxy ? "127.0.0.1" : "", c.proxy ? server.Port() : 0);
        ASSERT_TRUE(RunToEnd(transfer));
        ASSERT_FALSE(transfer.IsFailed());
        EXPECT_EQ(std::string(transfer.GetBody()), "ok");
        std::string expected = c.expected;
        size_t at = expected.find("PORT");
        if (at != std::string::npos)
            expected.replace(at, 4, std::to_string(server.Port()));
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0], expected);
        // Dropped after each case so the next case connects to its own new server.
        Transfer::ReleaseConnection();
    }
}

TEST_F(TransferTest, TransfersReuseTheConnectionOnlyThroughTheSameProxy)
{
    Server server({{Server::SendBytes(Server::Answer(200, "one"))}});
    unsigned first = 0;
    // Two proxied transfers must leave the same connection in place, matched by its id.
    for (int round = 0; round < 2; ++round) {
        Transfer transfer("updates.skirace.invalid", 80, "/a", "", "127.0.0.1", server.Port());
        ASSERT_TRUE(RunToEnd(transfer));
        EXPECT_FALSE(transfer.IsFailed());
        ASSERT_NE(Transfer::SharedConnection(), nullptr);
        if (round == 0)
            first = Transfer::SharedConnection()->getId();
        else
            EXPECT_EQ(Transfer::SharedConnection()->getId(), first);
    }
    // Direct transfers do not reuse the connection: each one leaves a connection whose id differs
    // from the one before, even for the same host.
    for (int round = 0; round < 2; ++round) {
        Transfer transfer("127.0.0.1", server.Port(), "/a", "", "", 0);
        ASSERT_TRUE(RunToEnd(transfer));
        EXPECT_FALSE(transfer.IsFailed());
        EXPECT_NE(Transfer::SharedConnection()->getId(), first);
        first = Transfer::SharedConnection()->getId();
    }
    // All four requests, two proxied and two direct, reach the server.
    EXPECT_EQ(server.Requests().size(), 4u);
}

TEST_F(TransferTest, FailuresFinishWithoutStatusOrBody)
{
    UseShortLimits();
    UnansweredPort unanswered;
    struct Case {
        const char* name;
        std::vector<Server::Script> scripts;
        int port; // 0: the server's
        const char* error;
    };
    // Each failure is matched by the prefix of its error text. A refused connection gives E401,
    // and no data within the idle limit gives E406, whether before or after part of the answer. A
    // reset after data gives E404. A port that never accepts is checked only for failing.
    const Case cases[] = {
        {"refused", {}, Server::RefusedPort(), "E401"},
        {"never accepted", {}, unanswered.Port(), nullptr},
        {"silent", {{Server::Silence()}}, 0, "E406"},
        {"stops sending", {{Server::SendBytes("HTTP/1.0 200 OK\r\n\r\nabc"), Server::Silence()}}, 0, "E406"},
        {"reset", {{Server::SendBytes("HTTP/1.0 200 OK\r\n\r\nabc"), Server::PauseMs(50), Server::ResetConnection()}}, 0, "E404"},
    };
    for (const Case& c : cases) {
        Server server(c.scripts);
        Transfer transfer("127.0.0.1", c.port ? c.port : server.Port(), "/", "", "", 0);
        ASSERT_TRUE(RunToEnd(transfer)) << c.name;
        EXPECT_TRUE(transfer.IsFailed()) << c.name;
        // No failure leaves a partial body behind.
        EXPECT_EQ(transfer.GetBody(), nullptr) << c.name;
        String error = transfer.GetErrorText();
        if (c.error) {
            EXPECT_EQ(error.Std().rfind(c.error, 0), 0u) << c.name << ": " << error.Std();
        }
    }
}

TEST_F(TransferTest, ARequestThatCannotBeSentFailsAfterTheIdleLimit)
{
    UseShortLimits();
    NonReadingPort port;
    // Far more than the socket buffers on both sides hold.
    Transfer transfer("127.0.0.1", port.Port(), "/vqm9", String(std::string(32 * 1024 * 1024, 'p')), "", 0);
    ASSERT_TRUE(RunToEnd(transfer));
    EXPECT_TRUE(transfer.IsFailed());
    // The stalled send ends at the idle limit with error E403.
    EXPECT_EQ(transfer.GetErrorText().Std().rfind("E403: sending failed (send data)", 0), 0u);
}

TEST_F(TransferTest, ASlowAnswerIsNotCutWhileDataKeepsComing)
{
    UseShortLimits();
    // Each pause is shorter than the idle limit (600 ms) while the whole answer takes longer.
    Server::Script script = {Server::SendBytes("HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\n")};
    for (char c : std::string("abcdef")) {
        script.push_back(Server::PauseMs(250));
        script.push_back(Server::SendBytes(std::string(1, c)));
    }
    Server server({script});
    Transfer transfer("127.0.0.1", server.Port(), "/", "", "", 0);
    ASSERT_TRUE(RunToEnd(transfer));
    // Six 250 ms pauses add up to 1.5 s, longer than the idle limit, yet the transfer still
    // finishes, so each arriving byte must keep it alive.
    EXPECT_FALSE(transfer.IsFailed());
    ASSERT_NE(transfer.GetBody(), nullptr);
    EXPECT_EQ(std::string(transfer.GetBody()), "abcdef");
}

TEST_F(TransferTest, AnEndlessAnswerFailsAtTheCallersLimit)
{
    Server server({{Server::SendBytes("HTTP/1.0 200 OK\r\n\r\n"), Server::Stream()}});
    // The last argument caps the answer at 1 MiB. A stream with no length can end only at that
    // cap, with E407.
    Transfer transfer("127.0.0.1", server.Port(), "/", "", "", 0, 1024 * 1024);
    ASSERT_TRUE(RunToEnd(transfer));
    EXPECT_TRUE(transfer.IsFailed());
    EXPECT_EQ(transfer.GetBody(), nullptr);
    EXPECT_EQ(transfer.GetErrorText().Std().rfind("E407: receiving failed (answer too large)", 0), 0u);
}

TEST_F(TransferTest, AnAnnouncedLengthOverTheLimitFailsBeforeTheBodyArrives)
{
    // The server then goes silent: only the announced length can end this before the idle limit
    // (here long, so that a slow server cannot end it first), whether a whole piece of the answer
    // has come or only its header.
    HTTPTimings timings = HTTPConnection::getTimings();
    timings.idleTimeoutMs = 10000;
    HTTPConnection::setTimings(timings);
    // 2000000 announced bytes exceed the 1048576-byte cap. The three sizes cover a large part of
    // the body arriving with the header, the header alone, and a few bytes after it, and each must
    // fail with E407.
    for (size_t bodyBytes : {size_t(200000), size_t(0), size_t(10)}) {
        SCOPED_TRACE(bodyBytes);
        Server server({{Server::SendBytes("HTTP/1.0 200 OK\r\nContent-Length: 2000000\r\n\r\n" +
                                          std::string(bodyBytes, 'x')),
                        Server::Silence()}});
        Transfer transfer("127.0.0.1", server.Port(), "/", "", "", 0, 1024 * 1024);
        ASSERT_TRUE(RunToEnd(transfer));
        EXPECT_TRUE(transfer.IsFailed());
        EXPECT_EQ(transfer.GetErrorText().Std().rfind("E407: receiving failed (answer too large)", 0), 0u);
        Transfer::ReleaseConnection();
    }
}

TEST_F(TransferTest, AnAnswerTrickledBelowTheMinimumRateFails)
{
    // A byte every 40 ms keeps the idle limit from ever ending it, and the whole answer would take
    // four seconds; past a grace of 300 ms it must average 200 bytes a second.
    HTTPTimings timings = HTTPConnection::getTimings();
    timings.idleTimeoutMs = 10000;
    timings.rateGraceMs = 300;
    timings.minimumRate = 200;
    HTTPConnection::setTimings(timings);
    Server::Script script = {Server::SendBytes("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n")};
    for (int i = 0; i < 100; ++i) {
        script.push_back(Server::PauseMs(40));
        script.push_back(Server::SendBytes("x"));
    }
    Server server({script});
    Transfer transfer("127.0.0.1", server.Port(), "/", "", "", 0);
    ASSERT_TRUE(RunToEnd(transfer));
    // Past the 300 ms grace, the answer runs at about 25 bytes a second (one byte per 40 ms),
    // below the 200 required. So it fails with E408 and keeps no body.
    EXPECT_TRUE(transfer.IsFailed());
    EXPECT_EQ(transfer.GetBody(), nullptr);
    EXPECT_EQ(transfer.GetErrorText().Std().rfind("E408: receiving failed (too slow)", 0), 0u);
}

TEST_F(TransferTest, LargeAnswersWithAndWithoutLengthArriveWhole)
{
    struct Case {
        const char* name;
        int announced; // -1: no Content-Length line
        int sent;
    };
    const Case cases[] = {
        {"announced", 1000000, 1000000},
        {"unannounced", -1, 700000},
        {"more than announced", 400000, 650000},
    };
    // The letters cycle, so a misplaced or missing stretch changes the content. When more is sent
    // than announced, only the first 400000 bytes count.
    for (const Case& c : cases) {
        std::string body;
        for (int i = 0; i < c.sent; ++i)
            body += static_cast<char>('A' + (i * 7) % 26);
        std::string head = "HTTP/1.0 200 OK\r\n";
        if (c.announced >= 0)
            head += "Content-Length: " + std::to_string(c.announced) + "\r\n";
        Server server({{Server::SendBytes(head + "\r\n" + body)}});
        Transfer transfer("127.0.0.1", server.Port(), "/", "", "", 0);
        ASSERT_TRUE(RunToEnd(transfer)) << c.name;
        ASSERT_FALSE(transfer.IsFailed()) << c.name;
        // Without Content-Length, the length becomes the number of bytes sent before the close.
        int expected = c.announced >= 0 ? c.announced : c.sent;
        ASSERT_EQ(transfer.GetContentLength(), expected) << c.name;
        ASSERT_NE(transfer.GetBody(), nullptr);
        EXPECT_EQ(std::string(transfer.GetBody(), static_cast<size_t>(expected)), body.substr(0, static_cast<size_t>(expected)))
            << c.name;
        // The body is zero-terminated just after the counted bytes, so it also reads as a C
        // string.
        EXPECT_EQ(transfer.GetBody()[expected], '\0') << c.name;
    }
}

TEST_F(TransferTest, ProgressShowsTheHeaderFromTheSnapshot)
{
    // The header must show while the server pauses, after several chunks and after less than one.
    for (int before : {300000, 1000}) {
        std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 600000\r\n\r\n";
        Server server({{Server::SendBytes(head + std::string(static_cast<size_t>(before), 'p')), Server::PauseMs(500),
                        Server::SendBytes(std::string(static_cast<size_t>(600000 - before), 'q'))}});
        Transfer transfer("127.0.0.1", server.Port(), "/", "", "", 0);
        // Each pass updates, then stops waiting once the header's length is known. The second
        // Update ends the wait if the transfer finished without the header ever showing.
        ASSERT_TRUE(WaitUntil([&] {
            transfer.Update();
            return transfer.GetContentLength() == 600000 || transfer.Update();
        }));
        // During the 500 ms pause, the status and length from the header are known, while the body
        // is still withheld and only part of it has been counted.
        EXPECT_EQ(transfer.GetStatusCode(), 200) << before;
        EXPECT_EQ(transfer.GetBody(), nullptr) << before;
        EXPECT_GT(transfer.GetReceivedBytes(), 0) << before;
        EXPECT_LT(transfer.GetReceivedBytes(), 600000) << before;
        ASSERT_TRUE(RunToEnd(transfer));
        EXPECT_FALSE(transfer.IsFailed());
        EXPECT_EQ(transfer.GetReceivedBytes(), 600000);
    }
}

TEST_F(TransferTest, DeletingDuringASlowAnswerAbortsItAndLeavesNothingBehind)
{
    // The first script stalls for 5 s after 3 of the 100 announced body bytes. The second script
    // gives the answer the next transfer expects.
    Server server({{Server::SendBytes("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nold"), Server::PauseMs(5000),
                    Server::SendBytes(std::string(97, 'o'))},
                   {Server::SendBytes(Server::Answer(200, "new"))}});
    {
        auto transfer = std::make_unique<Transfer>("updates.skirace.invalid", 80, "/a", "", "127.0.0.1", server.Port());
        // Waits until the connection has received part of the answer or its state reads 5, so that
        // the Transfer is deleted mid-answer.
        ASSERT_TRUE(WaitUntil([&] {
            transfer->Update();
            return Transfer::SharedConnection()->getReceivedCount() > 0 || Transfer::SharedConnection()->getState() == 5;
        }));
        transfer.reset();
    }
    HTTPConnection* connection = Transfer::SharedConnection();
    ASSERT_NE(connection, nullptr);
    // After the deletion, the connection must come back to state 1 without any transfer driving
    // it.
    EXPECT_TRUE(WaitUntil([&] { return connection->getState() == 1; }));
    // The next transfer on the same connection gets its own answer, not the cut one.
    Transfer next("updates.skirace.invalid", 80, "/b", "", "127.0.0.1", server.Port());
    ASSERT_TRUE(RunToEnd(next));
    EXPECT_FALSE(next.IsFailed());
    ASSERT_NE(next.GetBody(), nullptr);
    EXPECT_EQ(std::string(next.GetBody()), "new");
}

TEST_F(TransferTest, AnExchangeGoesOnWithoutWaitingForTheWorkersStep)
{
    // A step longer than this test waits for anything: each state of an exchange that completes
    // its work, the wait for the server's first data and the destructor's look must go on at
    // once. Two rounds: the second reuses the connection through the proxy.
    HTTPTimings timings = HTTPConnection::getTimings();
    timings.stepMs = 30000;
    HTTPConnection::setTimings(timings);
    Server server({{Server::PauseMs(50), Server::SendBytes(Server::Answer(200, "quick"))}});
    for (int round = 0; round < 2; ++round) {
        auto transfer = std::make_unique<Transfer>("updates.skirace.invalid", 80, "/q", "", "127.0.0.1", server.Port());
        // Each round must finish within 10 s, a third of one 30 s step, so no state may wait for a
        // step to pass.
        ASSERT_TRUE(WaitUntil([&] { return transfer->Update(); }, 10000)) << round;
        EXPECT_FALSE(transfer->IsFailed()) << round;
        ASSERT_NE(transfer->GetBody(), nullptr) << round;
        EXPECT_EQ(std::string(transfer->GetBody()), "quick");
        transfer.reset();
    }
    // The second round goes through the same proxied connection, and the server sees exactly two
    // requests.
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(TransferTest, AnOwnerThatWaitsForProgressActsOnEveryStateOnce)
{
    // With a step far longer than the test, only the transfer's own news can end a wait early:
    // each wait ends with an update due, and each update acts on a state the last did not see.
    HTTPTimings timings = HTTPConnection::getTimings();
    timings.stepMs = 30000;
    HTTPConnection::setTimings(timings);
    Server server({{Server::PauseMs(100), Server::SendBytes(Server::Answer(200, "moved on"))}});
    Transfer transfer("127.0.0.1", server.Port(), "/w", "", "", 0);
    // An update is due from the start, before any work has happened.
    EXPECT_TRUE(transfer.IsUpdateDue());
    int updates = 0;
    while (!transfer.Update()) {
        // Fewer than seven updates in all; an extra update would mean one state was acted on
        // twice.
        ASSERT_LT(++updates, 7) << "an update saw a state twice";
        // A 20 s wait can end early only through the transfer's own progress, and when it ends, an
        // update must be due.
        transfer.WaitForProgress(20000);
        ASSERT_TRUE(transfer.IsUpdateDue());
    }
    EXPECT_TRUE(transfer.IsUpdateDue());
    EXPECT_FALSE(transfer.IsFailed());
    ASSERT_NE(transfer.GetBody(), nullptr);
    EXPECT_EQ(std::string(transfer.GetBody()), "moved on");
}

TEST_F(TransferTest, WithoutASharedConnectionEverythingReportsFailure)
{
    // With HTTPConnection shut down there is no shared connection. The transfer fails on its first
    // Update with the generic error text and gives neither body nor data.
    HTTPConnection::shutdown();
    Transfer transfer("127.0.0.1", 80, "/", "", "", 0);
    EXPECT_TRUE(transfer.Update());
    EXPECT_TRUE(transfer.IsFailed());
    EXPECT_EQ(transfer.GetErrorText().Std(), "an unspecified error occured.");
    EXPECT_EQ(transfer.GetBody(), nullptr);
    EXPECT_EQ(transfer.GetData(), nullptr);
    // Restarted with the fixture's log path so the tests that follow have a connection again.
    HTTPConnection::startup(mLogPath.c_str());
}

TEST_F(TransferTest, ShutdownVoidsTheSharedConnection)
{
    Server server({{Server::SendBytes(Server::Answer(200, "x"))}});
    {
        Transfer transfer("updates.skirace.invalid", 80, "/", "", "127.0.0.1", server.Port());
        ASSERT_TRUE(RunToEnd(transfer));
    }
    ASSERT_NE(Transfer::SharedConnection(), nullptr);
    HTTPConnection::shutdown();
    // shutdown clears the kept connection. After startup, a new proxied transfer gets a working
    // connection again.
    EXPECT_EQ(Transfer::SharedConnection(), nullptr);
    HTTPConnection::startup(mLogPath.c_str());
    Transfer again("updates.skirace.invalid", 80, "/", "", "127.0.0.1", server.Port());
    ASSERT_TRUE(RunToEnd(again));
    EXPECT_FALSE(again.IsFailed());
}

} // namespace
