/*
 * Tests for `Network` and `Session` against a `FakeGameServer` on the loopback address. Each test
 * builds `ClientRequest`s and sends them either through a `Session`, which adds login fields and
 * session parameters, or straight through `Network`. It then pumps `Network::Update` until a
 * recording receiver has logged the expected events. `Describe` snapshots each delivered event's
 * type, request, error result and session code and message at the moment of delivery. The fixture
 * installs loopback timings before creating the `Network` and restores the defaults only after
 * destroying it. Cases cover text round trips, results per server behaviour, session id renewal,
 * session parameters, wire limits, cancellation, receiver lifetime, delivery to the current
 * receiver only, and the fake server's race bookkeeping.
 */
#include "platform/engine/KroApplication.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/Mode.h"
#include "platform/engine/ModeState.h"
#include "platform/engine/NetworkEvent.h"
#include "platform/engine/SessionEvent.h"
#include "platform/network/Network.h"
#include "platform/network/Session.h"

#include "runtime/HTTPConnection.h"
#include "tests/support/FakeGameServer.h"
#include "tests/support/NetworkPump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

// What a receiving state saw: every event with the request's result at that moment.
struct Seen {
    // Compared by address with `&SessionEvent::TYPE` or `&NetworkEvent::TYPE`.
    const Du3::Rtti* type;
    ClientRequest* request;
    int result;
    int sessionCode;
    std::wstring message;
};

Seen Describe(const Event& event)
{
    // Defaults: no request, result -1, session code 0, empty message; they stay so for events of
    // neither kind.
    Seen seen{&event.GetType(), nullptr, -1, 0, {}};
    // `SessionEvent` is tested first so its session code and message are captured whenever it
    // applies.
    if (event.IsDerived(SessionEvent::TYPE)) {
        auto& session = static_cast<const SessionEvent&>(event);
        seen.request = session.GetRequest();
        seen.sessionCode = session.GetSessionCode();
        seen.message = session.GetMessage();
    } else if (event.IsDerived(NetworkEvent::TYPE)) {
        seen.request = static_cast<const NetworkEvent&>(event).GetRequest();
    }
    // The error is read at delivery, so a later resend of the same request does not change what
    // was recorded.
    if (seen.request)
        seen.result = seen.request->GetError();
    return seen;
}

class RecordingMode : public Mode {
public:
    bool HandleEvent(const Event& event) override
    {
        // Records every event and reports it handled.
        events.push_back(Describe(event));
        return true;
    }
    std::vector<Seen> events;
};

class RecordingState : public ModeState {
public:
    explicit RecordingState(Mode* mode = nullptr) : ModeState(mode) {}
    bool HandleEvent(const Event& event) override
    {
        events.push_back(Describe(event));
        // The callback runs after recording, so a handler that sends again already sees its own
        // event counted.
        if (onEvent)
            onEvent(event);
        return true;
    }
    std::vector<Seen> events;
    std::function<void(const Event&)> onEvent;
};

// A session that, like the game's, adds a command to every request it builds.
class CountingSession : public Session {
public:
    using Session::Session;
    ClientRequest* CreateSessionRequest(ClientRequest* request) override
    {
        ++built;
        // `track` carries the running count, so the server can tell a rebuilt request (2) from a
        // resent one (still 1).
        request->AddCommand("stats_player").AddParameter("track", built);
        return Session::CreateSessionRequest(request);
    }
    int built = 0;
};

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Timings must be set before the `Network` exists; `TearDown` destroys it before restoring
        // defaults.
        HTTPConnection::setTimings(LoopbackTimings());
        network = std::make_unique<Network>();
        network->SetServer("127.0.0.1", server.Port(), "/vqm9");
    }
    void TearDown() override
    {
        network.reset();
        HTTPConnection::setTimings(HTTPTimings());
    }

    // Runs the frame loop's network step until the receiver has count events (or 10 s pass).
    bool PumpUntil(const RecordingState& state, size_t count)
    {
        // Returns false if the count is not reached within the pump's time limit.
        return PumpNetworkUntil(*network, [&] { return state.events.size() >= count; });
    }
    // A few more frames, to show that nothing further arrives.
    void PumpIdle(int ms)
    {
        // Keeps updating for `ms` milliseconds, so that a late or duplicate event would have the
        // chance to arrive.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            network->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void ConnectPlayer(Session& session)
    {
        session.Connect(3, "de", L"J\u00fcrg", "0123456789abcdef0123456789abcdef", "", "fedcba9876543210fedcba9876543210");
    }

    FakeGameServer server;
    std::unique_ptr<Network> network;
};

TEST_F(NetworkTest, SessionRequestWithEveryParameterTypeRoundTrips)
{
    Session session(*network);
    ConnectPlayer(session);
    // Session parameters go out with the `p.` prefix, as checked below.
    session.SetSessionParameter("paidtrack", "1");
    auto request = std::make_shared<ClientRequest>();
    ClientCommand& command = request->AddCommand("echo");
    command.AddParameter("count", -12);
    command.AddParameter("name", String("plain"));
    command.AddParameter("wide", std::wstring(L"Z\u00fcrich \U0001F3BF"));
    // The queued fourth column was never sent; it checks that a decimal column parses to 12.75.
    server.QueueCommandAnswer("echo", {0, "", {"-12", "plain", "Z\xc3\xbcrich \xf0\x9f\x8e\xbf", "12.75"}});
    RecordingState state;
    session.Send(request, nullptr, &state);
    ASSERT_TRUE(PumpUntil(state, 1));

    ASSERT_EQ(state.events.size(), 1u);
    EXPECT_EQ(state.events[0].type, &SessionEvent::TYPE);
    EXPECT_EQ(state.events[0].request, request.get());
    EXPECT_EQ(state.events[0].result, ClientRequest::RESULT_OK);
    EXPECT_EQ(state.events[0].sessionCode, 0);
    const ClientCommand* answered = request->GetCommand(0);
    EXPECT_EQ(answered->GetResponseColumnQuantity(), 4);
    EXPECT_EQ(answered->GetResponseColumnInt(0), -12);
    EXPECT_EQ(answered->GetResponseColumn(1), String("plain"));
    EXPECT_EQ(answered->GetResponseColumnW(2), std::wstring(L"Z\u00fcrich \U0001F3BF"));
    EXPECT_DOUBLE_EQ(answered->GetResponseColumnDouble(3), 12.75);

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const FakeGameServer::Request& sent = requests[0];
    EXPECT_EQ(sent.head.substr(0, sent.head.find("\r\n")), "POST /vqm9 HTTP/1.0");
    EXPECT_TRUE(sent.hashValid);
    EXPECT_EQ(sent.Field("v"), "1");
    EXPECT_EQ(sent.Field("edition"), "3");
    EXPECT_EQ(sent.Field("language"), "de");
    EXPECT_EQ(sent.Field("nick"), "J\xc3\xbcrg");
    EXPECT_EQ(sent.Field("pass"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(sent.Field("client"), "fedcba9876543210fedcba9876543210");
    EXPECT_EQ(sent.Field("p.paidtrack"), "1");
    // `ts` is only checked to be a large positive number.
    EXPECT_GT(std::atoll(sent.Field("ts").c_str()), 1600000000LL);
    // `n` counts the session's requests; this is its first.
    EXPECT_EQ(sent.Field("n"), "1");
    ASSERT_EQ(sent.commands.size(), 1u);
    EXPECT_EQ(sent.commands[0].name, "echo");
    EXPECT_EQ(sent.commands[0].parameters,
              (FakeGameServer::Fields{{"count", "-12"}, {"name", "plain"}, {"wide", "Z\xc3\xbcrich \xf0\x9f\x8e\xbf"}}));
}

TEST_F(NetworkTest, TextsThatLookLikeSyntaxArriveUnchangedBothWays)
{
    // Each text holds characters a form encoding treats specially: ampersand, equals, percent,
    // tab, line breaks, plus, space and non-ASCII.
    const std::vector<std::wstring> texts = {L"a&b=c", L"100%", L"%41", L"tab\there", L"two\nlines\r\n",
                                             L"+plus ", L"&hash=0", L"\u00e4\u00f6\u00fc \u65e5\u672c"};
    Session session(*network);
    ConnectPlayer(session);
    auto request = std::make_shared<ClientRequest>();
    ClientCommand& command = request->AddCommand("echo");
    std::vector<std::string> columns;
    for (size_t i = 0; i < texts.size(); ++i) {
        command.AddParameter("t" + std::to_string(i), texts[i]);
        String utf8;
        // A throwaway command yields the stored, encoded form of each text; echoing it as the
        // answer column makes the server return exactly what was sent.
        ClientCommand probe("x");
        probe.AddParameter("x", texts[i]);
        columns.push_back(probe.GetParameters()[0].value.Std());
    }
    server.QueueCommandAnswer("echo", {0, "", columns});
    RecordingState state;
    session.Send(request, nullptr, &state);
    ASSERT_TRUE(PumpUntil(state, 1));
    ASSERT_EQ(state.events[0].result, ClientRequest::RESULT_OK);

    auto sent = server.Requests().at(0);
    EXPECT_TRUE(sent.hashValid);
    ASSERT_EQ(sent.commands.at(0).parameters.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(sent.commands[0].parameters[i].first, "t" + std::to_string(i));
        // The server must see the same bytes that were encoded, and decoding the answer must give
        // the original wide text back.
        EXPECT_EQ(sent.commands[0].parameters[i].second, columns[i]) << i;
        EXPECT_EQ(request->GetCommand(0)->GetResponseColumnW(static_cast<int>(i)), texts[i]) << i;
    }
}

TEST_F(NetworkTest, ResultsOfTheRequestFollowTheAnswer)
{
    struct Case {
        const char* why;
        FakeGameServer::Behaviour behaviour;
        int result;
    };
    const std::vector<Case> cases = {
        {"proper answer", FakeGameServer::Behaviour::Answer, ClientRequest::RESULT_OK},
        {"answer in tiny segments", FakeGameServer::Behaviour::Split, ClientRequest::RESULT_OK},
        {"busy", FakeGameServer::Behaviour::Busy, ClientRequest::RESULT_RETRY},
        {"other status", FakeGameServer::Behaviour::Status500, ClientRequest::RESULT_NETWORK_FAILED},
        {"garbage", FakeGameServer::Behaviour::Garbage, ClientRequest::RESULT_NETWORK_FAILED},
        {"over 4 MiB", FakeGameServer::Behaviour::Oversized, ClientRequest::RESULT_NETWORK_FAILED},
    };
    Session session(*network);
    ConnectPlayer(session);
    for (const Case& c : cases) {
        server.QueueBehaviour(c.behaviour);
        // The column is `"7"`, and the table checks it is readable only where the request
        // succeeds.
        server.QueueCommandAnswer("echo", {0, "", {"7"}});
        auto request = std::make_shared<ClientRequest>();
        request->AddCommand("echo");
        RecordingState state;
        session.Send(request, nullptr, &state);
        ASSERT_TRUE(PumpUntil(state, 1)) << c.why;
        EXPECT_EQ(state.events[0].result, c.result) << c.why;
        // On success the column reads 7; otherwise no column is filled and the accessor yields 0.
        EXPECT_EQ(request->GetCommand(0)->GetResponseColumnInt(0), c.result == 0 ? 7 : 0) << c.why;
    }
}

TEST_F(NetworkTest, FailedCommandGivesItsCodeAndMessage)
{
    Session session(*network);
    ConnectPlayer(session);
    // Only the second of three commands fails; the request reports its code and message, and the
    // other commands keep code 0.
    server.QueueCommandAnswer("sendgame", {13, "credit expired", {}});
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand("newgame");
    request->AddCommand("sendgame");
    request->AddCommand("getranking");
    RecordingState state;
    session.Send(request, nullptr, &state);
    ASSERT_TRUE(PumpUntil(state, 1));
    EXPECT_EQ(state.events[0].result, ClientRequest::RESULT_COMMAND_FAILED);
    EXPECT_EQ(request->GetErrorCommandCode(), 13);
    EXPECT_EQ(request->GetErrorCommandMessage(), L"credit expired");
    EXPECT_EQ(request->GetCommand(1)->GetErrorCode(), 13);
    EXPECT_EQ(request->GetCommand(0)->GetErrorCode(), 0);
}

TEST_F(NetworkTest, UnreachableServerIsANetworkFailure)
{
    int port = server.Port();
    // The port is freed by stopping the server, then set again, so the connection finds nothing
    // listening.
    server.Stop();
    network->SetServer("127.0.0.1", port, "/vqm9");
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand("register");
    RecordingState state;
    network->Send(request, nullptr, &state);
    ASSERT_TRUE(PumpUntil(state, 1));
    EXPECT_EQ(state.events[0].result, ClientRequest::RESULT_NETWORK_FAILED);
}

TEST_F(NetworkTest, SessionErrorReachesTheStateWithItsMessage)
{
    Session session(*network);
    ConnectPlayer(session);
    // Status 5 with a message reaches the state as a `SessionEvent` carrying both.
    server.QueueSessionStatus(5, "", "ERROR_WRONGPASSWORD");
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand("startqualifyingmode");
    RecordingState state;
    session.Send(request, nullptr, &state);
    ASSERT_TRUE(PumpUntil(state, 1));
    EXPECT_EQ(state.events[0].type, &SessionEvent::TYPE);
    EXPECT_EQ(state.events[0].sessionCode, 5);
    EXPECT_EQ(state.events[0].message, L"ERROR_WRONGPASSWORD");
}

TEST_F(NetworkTest, NewSessionIdResendsTheBuiltRequestOnce)
{
    // Without a session id the server answers with a new id, and the session resends.
    server.RequireSession(true);
    CountingSession session(*network);
    ConnectPlayer(session);
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand("getfriends");
    RecordingState state;
    session.Send(request, nullptr, &state);
    ASSERT_TRUE(PumpUntil(state, 1));
    PumpIdle(50);

    ASSERT_EQ(state.events.size(), 1u);
    EXPECT_EQ(state.events[0].sessionCode, 0);
    EXPECT_EQ(state.events[0].result, ClientRequest::RESULT_OK);
    // `built` stays 1, so the resend reuses the built request instead of building it again.
    EXPECT_EQ(session.built, 1);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The first send has no session id; the resend carries the one the server gave.
    EXPECT_EQ(requests[0].Field("sid"), "");
    EXPECT_EQ(requests[1].Field("sid"), "sid-1");
    EXPECT_EQ(session.GetSessionId(), String("sid-1"));
    // The resend carries the same commands, the added one included, and is hashed anew.
    for (const auto& sent : requests) {
        ASSERT_EQ(sent.commands.size(), 2u);
        EXPECT_EQ(sent.commands[1].name, "stats_player");
        EXPECT_EQ(sent.commands[1].Get("track"), "1");
        EXPECT_TRUE(sent.hashValid);
    }

    // The next request uses the session id at once.
    auto next = std::make_shared<ClientRequest>();
    next->AddCommand("getfriends");
    session.Send(next, nullptr, &state);
    ASSERT_TRUE(PumpUntil(state, 2));
    // One more server request and no resend: the stored id was accepted straight away.
    EXPECT_EQ(server.Requests().size(), 3u);
}

TEST_F(NetworkTest, SecondNewSessionIdReachesTheState)
{
    Session session(*network);
    ConnectPlayer(session);
    // Two new-id answers are queued. The first is absorbed by a resend; the second reaches the
    // state with code 2, and no third request is made.
    server.QueueSessionStatus(2, "a", "");
    server.QueueSessionStatus(2, "b", "ERROR_NEWSESSIONID");
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand("getfriends");
    RecordingState state;
    session.Send(request, nullptr, &state);
    ASSERT_TRUE(PumpUntil(state, 1));
    PumpIdle(50);
    ASSERT_EQ(state.events.size(), 1u);
    EXPECT_EQ(state.events[0].sessionCode, 2);
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(session.GetSessionId(), String("b"));
}

TEST_F(NetworkTest, ParameterLinesSetSessionParametersForLaterRequests)
{
    Session session(*network);
    ConnectPlayer(session);
    // Queued parameters arrive with the first answer. The second request carries them; the third
    // drops `paidtrack`, removed just before it.
    server.QueueSessionParameter("paidtrack", "3&4");
    server.QueueSessionParameter("bonus", "x");
    RecordingState state;
    for (int i = 0; i < 3; ++i) {
        if (i == 2) {
            EXPECT_TRUE(session.RemoveSessionParameter("paidtrack"));
        }
        auto request = std::make_shared<ClientRequest>();
        request->AddCommand("getfriends");
        session.Send(request, nullptr, &state);
        ASSERT_TRUE(PumpUntil(state, static_cast<size_t>(i + 1)));
    }
    auto requests = server.Requests();
    EXPECT_FALSE(requests[0].HasField("p.paidtrack"));
    EXPECT_EQ(requests[1].Field("p.paidtrack"), "3&4");
    EXPECT_EQ(requests[1].Field("p.bonus"), "x");
    EXPECT_FALSE(requests[2].HasField("p.paidtrack"));
    EXPECT_TRUE(requests[2].HasField("p.bonus"));
    // Removing an absent parameter returns false.
    EXPECT_FALSE(session.RemoveSessionParameter("paidtrack"));
}

TEST_F(NetworkTest, AnswerOverTheParameterLimitIsRefusedAndSetsNothing)
{
    Session session(*network);
    ConnectPlayer(session);
    RecordingState state;
    struct Case {
        int lines;
        int result;
    };
    // Exactly `kMaxParameters` lines are accepted; one more fails the whole answer.
    const Case cases[] = {{WireFormat::kMaxParameters, ClientRequest::RESULT_OK},
                          {WireFormat::kMaxParameters + 1, ClientRequest::RESULT_NETWORK_FAILED}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string prefix = "answer" + std::to_string(i) + ".";
        for (int k = 0; k < cases[i].lines; ++k)
            server.QueueSessionParameter(prefix + std::to_string(k), "v");
        auto request = std::make_shared<ClientRequest>();
        request->AddCommand("getfriends");
        session.Send(request, nullptr, &state);
        ASSERT_TRUE(PumpUntil(state, i + 1));
        EXPECT_EQ(state.events.back().result, cases[i].result) << cases[i].lines;
        bool applied = cases[i].result == ClientRequest::RESULT_OK;
        // A refused answer applies none of its lines, not even the first.
        EXPECT_EQ(session.GetSessionParameter(String(prefix + "0")), String(applied ? "v" : ""));
    }
    // The accepted parameters go out with the next request, in the order the server set them.
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand("getfriends");
    session.Send(request, nullptr, &state);
    ASSERT_TRUE(PumpUntil(state, 3));
    auto sent = server.Requests().back();
    // The last accepted line is still present in the next request.
    EXPECT_TRUE(sent.HasField("p.answer0." + std::to_string(WireFormat::kMaxParameters - 1)));
    EXPECT_FALSE(sent.HasField("p.answer1.0"));
}

TEST_F(NetworkTest, RemovedParameterKeepsTheOthersInPlace)
{
    // Needs no connection: the parameter list is purely local.
    Session session(*network);
    for (const char* name : {"a", "b", "c", "d"})
        session.SetSessionParameter(name, name);
    EXPECT_TRUE(session.RemoveSessionParameter("b"));
    session.SetSessionParameter("c", "changed");
    session.SetSessionParameter("e", "e");
    EXPECT_EQ(session.GetSessionParameter("a"), String("a"));
    EXPECT_EQ(session.GetSessionParameter("b"), String());
    EXPECT_EQ(session.GetSessionParameter("c"), String("changed"));
    EXPECT_EQ(session.GetSessionParameter("d"), String("d"));
    EXPECT_EQ(session.GetSessionParameter("e"), String("e"));
}

TEST_F(NetworkTest, RequestWithoutSessionCarriesNoLoginAndAnswersAsNetworkEvent)
{
    Session session(*network);
    ConnectPlayer(session);
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand("register").AddParameter("nick", std::wstring(L"Ann"));
    RecordingMode mode;
    RecordingState state;
    // `Network::Send` bypasses the session, so no login fields are added. The state, not the mode,
    // gets the `NetworkEvent`.
    network->Send(request, &mode, &state);
    ASSERT_TRUE(PumpUntil(state, 1));
    EXPECT_EQ(state.events[0].type, &NetworkEvent::TYPE);
    EXPECT_EQ(state.events[0].result, ClientRequest::RESULT_OK);
    EXPECT_TRUE(mode.events.empty());
    auto sent = server.Requests().at(0);
    for (const char* field : {"sid", "edition", "language", "nick", "pass", "pass2", "client"})
        EXPECT_FALSE(sent.HasField(field)) << field;
    EXPECT_TRUE(sent.hashValid);

    // A session event of someone else's request is not the session's.
    NetworkEvent foreign(request.get());
    EXPECT_FALSE(session.HandleEvent(foreign));
}

TEST_F(NetworkTest, ReceiverDestroyedBeforeTheAnswerGetsNothing)
{
    Session session(*network);
    ConnectPlayer(session);
    // `Split` delays the answer, so the receiver is destroyed before anything can arrive.
    server.QueueBehaviour(FakeGameServer::Behaviour::Split);
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand("getfriends");
    auto state = std::make_unique<RecordingState>();
    bool reached = false;
    state->onEvent = [&](const Event&) { reached = true; };
    session.Send(request, nullptr, state.get());
    state.reset();
    // A new receiver, possibly at the same address, must not get the old answer.
    RecordingState next;
    ASSERT_TRUE(server.WaitForRequests(1, 5000));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Pumps until nothing is pending, because no event is expected that could end the wait.
    while (network->GetPendingQuantity() > 0 && std::chrono::steady_clock::now() < deadline) {
        network->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(network->GetPendingQuantity(), 0);
    EXPECT_FALSE(reached);
    EXPECT_TRUE(next.events.empty());
}

TEST_F(NetworkTest, CancelDeliversCancelledOnceAndDropsTheLateAnswer)
{
    Session session(*network);
    ConnectPlayer(session);
    // `Silence` keeps the first request unanswered; `queued` waits behind it and is never sent.
    server.QueueBehaviour(FakeGameServer::Behaviour::Silence);
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand("newgame");
    auto queued = std::make_shared<ClientRequest>();
    queued->AddCommand("register");
    RecordingState state, other;
    session.Send(request, nullptr, &state);
    network->Send(queued, nullptr, &other);
    ASSERT_TRUE(server.WaitForRequests(1, 5000));
    // `Cancel` only marks both requests. Their `RESULT_CANCELLED` events come from later `Update`
    // calls, each once.
    network->Cancel();
    EXPECT_TRUE(state.events.empty()); // not from inside Cancel
    ASSERT_TRUE(PumpUntil(state, 1));
    ASSERT_TRUE(PumpUntil(other, 1));
    PumpIdle(100);
    ASSERT_EQ(state.events.size(), 1u);
    EXPECT_EQ(state.events[0].type, &SessionEvent::TYPE);
    EXPECT_EQ(state.events[0].result, ClientRequest::RESULT_CANCELLED);
    ASSERT_EQ(other.events.size(), 1u);
    EXPECT_EQ(other.events[0].result, ClientRequest::RESULT_CANCELLED);
    EXPECT_EQ(server.Requests().size(), 1u); // the queued one never went out

    // The network goes on working, and the caller may send its request again.
    session.Send(request, nullptr, &state);
    ASSERT_TRUE(PumpUntil(state, 2));
    EXPECT_EQ(state.events[1].result, ClientRequest::RESULT_OK);
}

TEST_F(NetworkTest, SilentServerFailsAfterTheIdleLimit)
{
    HTTPTimings timings = HTTPConnection::getTimings();
    // A 200 ms idle limit turns the silent server into a quick network failure; `TearDown`
    // restores the timings.
    timings.idleTimeoutMs = 200;
    HTTPConnection::setTimings(timings);
    server.QueueBehaviour(FakeGameServer::Behaviour::Silence);
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand("register");
    RecordingState state;
    network->Send(request, nullptr, &state);
    ASSERT_TRUE(PumpUntil(state, 1));
    EXPECT_EQ(state.events[0].result, ClientRequest::RESULT_NETWORK_FAILED);
}

TEST_F(NetworkTest, RequestOverTheCommandLimitIsNotSent)
{
    Session session(*network);
    ConnectPlayer(session);
    RecordingState state;
    // `kMaxCommands` commands are sent; one more fails locally, which is why the server sees only
    // one request.
    for (int commands : {WireFormat::kMaxCommands, WireFormat::kMaxCommands + 1}) {
        auto request = std::make_shared<ClientRequest>();
        for (int i = 0; i < commands; ++i)
            request->AddCommand("stats_player").AddParameter("track", i);
        size_t before = state.events.size();
        session.Send(request, nullptr, &state);
        ASSERT_TRUE(PumpUntil(state, before + 1));
        EXPECT_EQ(state.events.back().result,
                  commands > WireFormat::kMaxCommands ? ClientRequest::RESULT_NETWORK_FAILED : ClientRequest::RESULT_OK);
    }
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(NetworkTest, AnswerOverTheColumnLimitIsANetworkFailure)
{
    Session session(*network);
    ConnectPlayer(session);
    // One answer has one column too many; the next has a field one byte too long.
    server.QueueCommandAnswer("getghost", {0, "", std::vector<std::string>(WireFormat::kMaxColumns + 1, "1")});
    server.QueueCommandAnswer("getghost", {0, "", {std::string(WireFormat::kMaxFieldBytes + 1, 'x')}});
    RecordingState state;
    for (size_t i = 1; i <= 2; ++i) {
        auto request = std::make_shared<ClientRequest>();
        request->AddCommand("getghost");
        session.Send(request, nullptr, &state);
        ASSERT_TRUE(PumpUntil(state, i));
        EXPECT_EQ(state.events.back().result, ClientRequest::RESULT_NETWORK_FAILED);
        // A refused answer leaves the command without columns.
        EXPECT_EQ(request->GetCommand(0)->GetResponseColumnQuantity(), 0);
    }
}

TEST_F(NetworkTest, SentRunComesBackAsGhost)
{
    Session session(*network);
    ConnectPlayer(session);
    const std::string run = "QUJD+/=="; // race-data text is Base64
    auto send = std::make_shared<ClientRequest>();
    ClientCommand& command = send->AddCommand("sendgame");
    command.AddParameter("credit", 77);
    command.AddParameter("data", String(run));
    command.AddParameter("time", 61234);
    RecordingState state;
    session.Send(send, nullptr, &state);
    ASSERT_TRUE(PumpUntil(state, 1));
    ASSERT_EQ(state.events[0].result, ClientRequest::RESULT_OK);

    auto ghost = std::make_shared<ClientRequest>();
    // The fake server returns stored run data in column 1 and the list as rank, name and time in
    // column 2.
    ghost->AddCommand("getghost").AddParameter("mode", 3);
    session.Send(ghost, nullptr, &state);
    ASSERT_TRUE(PumpUntil(state, 2));
    ASSERT_EQ(state.events[1].result, ClientRequest::RESULT_OK);
    EXPECT_EQ(ghost->GetCommand(0)->GetResponseColumn(1), String(run));
    EXPECT_EQ(ghost->GetCommand(0)->GetResponseColumnW(2), std::wstring(L"1,J\u00fcrg,61234"));
}

TEST_F(NetworkTest, ReceiverMaySendAgainFromItsHandler)
{
    Session session(*network);
    ConnectPlayer(session);
    server.QueueBehaviour(FakeGameServer::Behaviour::Busy);
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand("getghost");
    RecordingState state;
    // Resends from inside the handler while the result is `RESULT_RETRY`; the `Busy` behaviour
    // applies only to the first send.
    state.onEvent = [&](const Event&) {
        if (request->GetError() == ClientRequest::RESULT_RETRY)
            session.Send(request, nullptr, &state);
    };
    session.Send(request, nullptr, &state);
    ASSERT_TRUE(PumpUntil(state, 2));
    EXPECT_EQ(state.events[0].result, ClientRequest::RESULT_RETRY);
    EXPECT_EQ(state.events[1].result, ClientRequest::RESULT_OK);
}

// An answer reaches its receiver only while the receiver is what the player sees: a state while
// it is its mode's current state and that mode the application's current one, a mode while it is
// current. Otherwise it is dropped, and no other receiver gets it either.
TEST_F(NetworkTest, AnswerReachesOnlyTheCurrentReceiver)
{
    struct Case {
        const char* what;
        bool toState;
        // After sending: 0 nothing, 1 the mode goes to its other state, 2 the application goes to
        // the other mode, 3 the mode leaves the state and comes back to it.
        int change;
        bool delivered;
    };
    const Case cases[] = {
        {"current state", true, 0, true},
        {"state left for another of its mode", true, 1, false},
        {"state of a mode that is no longer current", true, 2, false},
        {"state left and entered again", true, 3, true},
        {"current mode", false, 0, true},
        {"mode that is no longer current", false, 2, false},
    };
    KroSystem system;
    KroApplication application;
    system.mpApplication = &application;
    // Receivers check currency through the global system's application, so it is installed here
    // and cleared at the end.
    KroSystem::mpSystem = &system;
    Session session(*network);
    ConnectPlayer(session);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingMode mode, otherMode;
        // `state` and `otherState` belong to `mode`, and `stateOfOther` belongs to `otherMode`.
        RecordingState state(&mode), otherState(&mode), stateOfOther(&otherMode);
        otherMode.SetState(&stateOfOther);
        mode.SetState(&state);
        application.SetMode(&mode);
        bool reached = false;
        state.onEvent = [&](const Event&) { reached = true; };
        auto request = std::make_shared<ClientRequest>();
        request->AddCommand("getfriends");
        if (c.toState)
            session.Send(request, &mode, &state);
        else
            network->Send(request, &mode, nullptr);
        if (c.change == 1 || c.change == 3)
            mode.SetState(&otherState);
        if (c.change == 2)
            application.SetMode(&otherMode);
        if (c.change == 3)
            mode.SetState(&state);
        // Waits for nothing pending rather than for an event count, since undelivered cases
        // produce none.
        ASSERT_TRUE(PumpNetworkUntil(*network, [&] { return network->GetPendingQuantity() == 0; }));
        // For a state the callback shows delivery; for a mode, its recorded events do.
        EXPECT_EQ(reached || !mode.events.empty(), c.delivered);
        EXPECT_TRUE(otherState.events.empty());
        EXPECT_TRUE(stateOfOther.events.empty());
        EXPECT_TRUE(otherMode.events.empty());
        // Clears the current mode so the next case starts from none.
        application.SetMode(nullptr);
    }
    KroSystem::mpSystem = nullptr;
    system.mpApplication = nullptr;
}

// The fake server's race vocabulary, which the race and TV tests rely on: credits for a race,
// runs stored per race, the ranking and the ghost of the race asked for.
TEST_F(NetworkTest, FakeServerKeepsCreditsAndRunsPerRace)
{
    Session session(*network);
    ConnectPlayer(session);
    server.CheckCredits(true);
    // The credit time limit comes back as column 1 of every `newgame` answer.
    server.SetCreditTimeLimit(720000);
    RecordingState state;
    // Sends the commands as one request and waits for exactly one more event.
    auto exchange = [&](std::vector<ClientCommand> commands) {
        auto request = std::make_shared<ClientRequest>();
        for (ClientCommand& command : commands)
            request->AddCommand(command);
        const size_t before = state.events.size();
        session.Send(request, nullptr, &state);
        EXPECT_TRUE(PumpUntil(state, before + 1));
        return request;
    };
    auto command = [](const char* name, std::vector<std::pair<const char*, std::string>> parameters) {
        ClientCommand made(name);
        for (const auto& [parameter, value] : parameters)
            made.AddParameter(parameter, String(value));
        return made;
    };
    auto newGame = [&](std::vector<std::pair<const char*, std::string>> race) {
        ClientRequestPtr answer = exchange({command("newgame", race)});
        EXPECT_EQ(answer->GetCommand(0)->GetResponseColumn(1), String("720000"));
        return answer->GetCommand(0)->GetResponseColumn(0).Std();
    };
    auto sendGame = [&](const std::string& credit, const std::string& data, int time) {
        return exchange({command("sendgame", {{"credit", credit}, {"data", data}, {"time", std::to_string(time)}})});
    };

    const std::string first = newGame({{"track", "3"}, {"weather", "2"}});
    EXPECT_EQ(first, std::to_string(FakeGameServer::kFirstCredit));
    ClientRequestPtr sent = sendGame(first, "RUNA", 61000);
    ASSERT_EQ(sent->GetError(), ClientRequest::RESULT_OK);
    EXPECT_EQ(sent->GetCommand(0)->GetResponseColumn(0), String("-"));
    EXPECT_EQ(sent->GetCommand(0)->GetResponseColumn(1), String("1"));
    EXPECT_EQ(sent->GetCommand(0)->GetResponseColumn(2), String(FakeGameServer::kSendGameMessage));
    // A used, an unknown and an expired credit store nothing.
    const std::string expiring = newGame({{"track", "3"}, {"weather", "2"}});
    // A used credit, an unknown one and one expired just before sending are all refused with code
    // 13.
    for (const std::string& credit : {first, std::string("99"), expiring}) {
        if (credit == expiring)
            server.ExpireCredits();
        ClientRequestPtr refused = sendGame(credit, "LOST", 1000);
        EXPECT_EQ(refused->GetError(), ClientRequest::RESULT_COMMAND_FAILED);
        EXPECT_EQ(refused->GetErrorCommandCode(), 13);
    }
    // Other runs: another weather, a tournament, players of the same race.
    sendGame(newGame({{"track", "3"}, {"weather", "4"}}), "SNOW", 50000);
    sendGame(newGame({{"tournamentid", "12"}}), "TOUR", 40000);
    server.AddRun(FakeGameServer::Race::Track(3, 2), "Beat", "RUNB", 59000);
    server.AddRun(FakeGameServer::Race::Track(3, 2), "Beat", "RUNB2", 65000);
    server.AddRun(FakeGameServer::Race::Track(3, 2), "Zoe, \"Z\"", "RUNZ", 70000);
    // `RUNA` plus the three added runs; `SNOW` belongs to weather 4, and the refused sends stored
    // nothing.
    EXPECT_EQ(server.Runs(FakeGameServer::Race::Track(3, 2)).size(), 4u);
    EXPECT_EQ(server.Runs(FakeGameServer::Race::Tournament("12")).size(), 1u);

    struct Query {
        ClientCommand command;
        std::string column0, column1; // ranking list, or the ghost's data
        std::wstring list;            // the ghost list
    };
    // Rankings list each player once with their best time, as rank, name, time. A name with a
    // comma or quotes is quoted with doubled quotes, and `maxquantity` 2 keeps the first two
    // entries. A ghost in mode 1 gives the best run and in mode 4 the named player's run; an
    // unknown name still gets the race's run. A race without runs gives empty columns.
    const Query queries[] = {
        {command("getranking", {{"track", "3"}, {"weather", "2"}, {"maxquantity", "8"}}),
         "1,Beat,59000,2,J\xc3\xbcrg,61000,3,\"Zoe, \"\"Z\"\"\",70000", "", L""},
        {command("getranking", {{"track", "3"}, {"weather", "2"}, {"maxquantity", "2"}}),
         "1,Beat,59000,2,J\xc3\xbcrg,61000", "", L""},
        {command("getghost", {{"mode", "1"}, {"track", "3"}, {"weather", "2"}}), "", "RUNB",
         L"1,Beat,59000,2,J\u00fcrg,61000,3,\"Zoe, \"\"Z\"\"\",70000"},
        {command("getghost", {{"mode", "4"}, {"parameter", "J\xc3\xbcrg"}, {"track", "3"}, {"weather", "2"}}), "",
         "RUNA", L"1,Beat,59000,2,J\u00fcrg,61000,3,\"Zoe, \"\"Z\"\"\",70000"},
        {command("getghost", {{"mode", "4"}, {"parameter", "Nobody"}, {"track", "3"}, {"weather", "4"}}), "", "SNOW",
         L"1,J\u00fcrg,50000"},
        {command("getghost", {{"mode", "2"}, {"tournamentid", "12"}}), "", "TOUR", L"1,J\u00fcrg,40000"},
        {command("getghost", {{"mode", "1"}, {"track", "5"}, {"weather", "2"}}), "", "", L""},
    };
    for (const Query& query : queries) {
        SCOPED_TRACE(query.command.GetName().Std());
        ClientRequestPtr answer = exchange({query.command});
        ASSERT_EQ(answer->GetError(), ClientRequest::RESULT_OK);
        EXPECT_EQ(answer->GetCommand(0)->GetResponseColumn(0), String(query.column0));
        // Only `getghost` fills the data and list columns.
        if (query.command.GetName() == String("getghost")) {
            EXPECT_EQ(answer->GetCommand(0)->GetResponseColumn(1), String(query.column1));
            EXPECT_EQ(answer->GetCommand(0)->GetResponseColumnW(2), query.list);
        }
    }
}

} // namespace
