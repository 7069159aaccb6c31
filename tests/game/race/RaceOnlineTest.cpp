// The online live race against a fake game server on 127.0.0.1: the session connected as the
// menu leaves it, the new game, the run sent with the next game's requests, the result pages,
// the failures of each request state, the friends list, answers that come too late.
#include "game/app/ClassRegistration.h"
#include "game/app/GameSession.h"
#include "game/race/RaceDataText.h"
#include "game/race/RaceTimeText.h"
#include "game/race/StateRaceLiveFinished.h"
#include "game/race/StateRaceLiveFriend.h"
#include "game/race/StateRaceLiveGetReplay.h"
#include "game/race/StateRaceLiveNewGame.h"
#include "game/race/StateRaceLiveReplay.h"
#include "game/race/StateRaceLiveSendGame.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "game/race/StateRaceLiveStarting.h"
#include "game/menu/MenuMode.h"
#include "platform/engine/WideText.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiSystem.h"
#include "platform/gui/GuiText.h"
#include "runtime/HTTPConnection.h"
#include "tests/game/race/LiveRaceFixture.h"
#include "tests/support/FakeGameServer.h"
#include "tests/support/NetworkPump.h"

#include <chrono>
#include <thread>

using namespace LiveRace;

namespace {

using Fields = FakeGameServer::Fields;

class OnlineRaceTest : public LiveRaceTest {
protected:
    void SetUp() override
    {
        LiveRaceTest::SetUp();
        HTTPConnection::setTimings(LoopbackTimings());
        SetOptions("  <option id=\"server\" value=\"127.0.0.1:" + std::to_string(server.Port()) + "\"/>\n");
    }
    void TearDown() override
    {
        LiveRaceTest::TearDown();
        HTTPConnection::setTimings(HTTPTimings());
    }
    // The game with Anna's login, its session connected as the menu leaves it before a race.
    void StartOnline()
    {
        Start();
        Profile().SetNickname(L"Anna");
        Profile().SetPassword(GameProfile::HashPasswordModified(L"secret"), GameProfile::HashPassword(L"secret"));
        GetGame().GetSession()->ConnectForMenu();
    }
    // Frames until the condition holds (answers come from the network's thread); false after 10 s.
    bool WaitFor(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            run->Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return condition();
    }
    // Frames until every request sent has been answered (and delivered or dropped).
    bool Settle() { return WaitFor([&] { return run->GetSystem().mpNetwork->GetPendingQuantity() == 0; }); }
    GuiDialog* Top() { return GetGame().GetGui()->GetTopDialog(); }
    std::string TopName() { return Top() ? Top()->GetName().Std() : std::string(); }
    std::wstring Translated(const char* key)
    {
        std::wstring text;
        GetGame().GetGui()->GetText(text, key);
        return text;
    }
    // The action of the dialog's element, as the GUI hands it on.
    void ActOn(RaceLiveMode* race, GuiDialog* dialog, const char* id)
    {
        ASSERT_NE(dialog, nullptr) << id;
        GuiElement* element = dialog->GetElementByID(id);
        ASSERT_NE(element, nullptr) << id << " in " << dialog->GetName().Std();
        race->NotifyElementAction(element);
    }
    GuiDialog* Page(RaceLiveMode* race) { return race->GetStartMenuState()->GetPageDialog(); }
    // The commands of the last request, without the statistics that ride along.
    std::vector<FakeGameServer::Command> LastCommands()
    {
        std::vector<FakeGameServer::Command> commands;
        const auto requests = server.Requests();
        if (requests.empty())
            return commands;
        for (const auto& command : requests.back().commands) {
            if (command.name != "stats_player")
                commands.push_back(command);
        }
        return commands;
    }
    // A qualifying race in its start menu with a credit taken from the server ("race", the new
    // game answered), back in the start menu.
    RaceLiveMode* QualifyingWithCredit()
    {
        RaceLiveMode* race = Race(1);
        if (!race)
            return nullptr;
        Act(race, "race");
        if (!WaitFor([&] { return race->GetState() == race->GetStartingState(); }))
            return nullptr;
        Tap(Key::Escape);
        run->Frame();
        return race->GetState() == race->GetStartMenuState() ? race : nullptr;
    }

    // The send state with a player's run to send: the run started (the player skier on the
    // track) and sent at once, as the finish sends it.
    void SendRun(RaceLiveMode* race)
    {
        race->SetState(race->GetStartingState());
        ASSERT_NE(race->GetPlayerSkier(), nullptr);
        race->SetState(race->GetSendGameState());
    }
    // The "sendgame" commands the server received, in order.
    std::vector<FakeGameServer::Command> Sends()
    {
        std::vector<FakeGameServer::Command> sends;
        for (const auto& request : server.Requests()) {
            for (const auto& command : request.commands) {
                if (command.name == "sendgame")
                    sends.push_back(command);
            }
        }
        return sends;
    }

    FakeGameServer server;
};

TEST_F(OnlineRaceTest, AQualifyingRunIsSentRankedAndRacedAsTheNextGhost)
{
    StartOnline();
    server.CheckCredits(true);
    RaceLiveMode* race = Race(1);
    ASSERT_NE(race, nullptr);
    ASSERT_EQ(race->GetState(), race->GetStartMenuState());
    Act(race, "race");
    ASSERT_EQ(race->GetState(), race->GetNewGameState());
    EXPECT_EQ(TopName(), "monolog");
    ASSERT_TRUE(WaitFor([&] { return race->GetState() == race->GetStartingState(); }));
    auto commands = LastCommands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].name, "newgame");
    EXPECT_EQ(commands[0].parameters, (Fields{{"track", "3"}, {"weather", "2"}}));
    EXPECT_EQ(commands[1].name, "getghost");
    EXPECT_EQ(commands[1].parameters, (Fields{{"mode", "1"}, {"track", "3"}, {"weather", "2"}}));
    EXPECT_EQ(race->GetCredit(), FakeGameServer::kFirstCredit);
    EXPECT_TRUE(race->HasCreditTime(660.0));
    EXPECT_EQ(race->GetGhost(), nullptr); // the server had no run yet
    EXPECT_EQ(Top(), nullptr);

    RunScript(race, FinishingScript());
    ASSERT_EQ(race->GetState(), race->GetSendGameState());
    Avatar* player = race->GetPlayerSkier();
    const std::vector<int> first = CheckpointTimes(player->GetOwnRun());
    ASSERT_EQ(first.size(), 3u);
    // The time sent is the race time at the finish, the last checkpoint's.
    const int time = first.back();
    ASSERT_TRUE(WaitFor([&] { return race->GetState() == race->GetFinishedState(); }));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    ASSERT_GE(requests[1].commands.size(), 5u);
    EXPECT_EQ(requests[1].commands[0].name, "sendgame");
    EXPECT_EQ(requests[1].commands[0].Get("credit"), std::to_string(FakeGameServer::kFirstCredit));
    EXPECT_EQ(requests[1].commands[0].Get("time"), std::to_string(time));
    EXPECT_EQ(requests[1].commands[1].name, "getranking");
    EXPECT_EQ(requests[1].commands[1].parameters, (Fields{{"track", "3"}, {"weather", "2"}, {"maxquantity", "8"}}));
    EXPECT_EQ(requests[1].commands[2].name, "newgame");
    EXPECT_EQ(requests[1].commands[3].name, "getghost");
    EXPECT_EQ(requests[1].commands[4].name, "stats_player");
    // The run sent decodes to the run's checkpoint times.
    const auto stored = server.Runs(FakeGameServer::Race::Track(3, 2));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].nick, "Anna");
    Du3::Pointer<RaceData> sent = DecodeRaceData(String(stored[0].data));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(CheckpointTimes(sent), first);
    EXPECT_EQ(race->GetCredit(), FakeGameServer::kFirstCredit + 1);

    // One message page (the code "-" is none), then the result.
    StateRaceLiveFinished* finished = race->GetFinishedState();
    EXPECT_EQ(finished->GetPageCount(), 2);
    EXPECT_TRUE(GetGame().GetCodeText().empty());
    TapEscape();
    run->Frame();
    ASSERT_EQ(finished->GetPage(), 1);
    ASSERT_EQ(finished->GetDialogs().size(), 1u);
    GuiDialog* message = finished->GetDialogs()[0];
    EXPECT_EQ(message->GetName(), "messagebox");
    EXPECT_EQ(message->GetElementText("messagebox_message"), EngineText::Utf8ToWide(FakeGameServer::kSendGameMessage));
    ASSERT_TRUE(Click(message, "okay"));
    ASSERT_EQ(finished->GetPage(), 2);
    ASSERT_EQ(finished->GetDialogs().size(), 1u);
    GuiDialog* result = finished->GetDialogs()[0];
    EXPECT_EQ(result->GetName(), "race_result");
    EXPECT_EQ(result->GetElementText("rank0"), L"1");
    EXPECT_EQ(result->GetElementText("name0"), L"Anna");
    EXPECT_EQ(result->GetElementText("time0"), FormatRaceTime(time, 3));
    EXPECT_EQ(result->GetElementText("rank1"), L"");
    run->FramesUntil([&] { return GetGame().GetGui()->GetOpacity(result) >= 1.0f; }, 60);
    Keep("online_result.png");
    ASSERT_TRUE(Click(result, "okay"));
    ASSERT_EQ(race->GetState(), race->GetStartMenuState());

    // Within the credit's time the next run starts at once, racing the run just sent.
    Act(race, "race");
    ASSERT_EQ(race->GetState(), race->GetStartingState());
    EXPECT_EQ(server.Requests().size(), 2u);
    ASSERT_NE(race->GetGhost(), nullptr);
    EXPECT_EQ(CheckpointTimes(race->GetGhost()), first);
    Avatar* ghost = race->GetGhostSkier();
    ASSERT_NE(ghost, nullptr);
    RunScript(race, FinishingScript());
    ASSERT_TRUE(WaitFor([&] { return race->GetState() == race->GetFinishedState(); }));
    run->FramesUntil([&] { return ghost->GetCheckpointCount() == 3; }, 100);
    EXPECT_EQ(CheckpointTimes(ghost->GetOwnRun()), first);
    // The second run used the credit the first answer brought.
    ASSERT_EQ(server.Runs(FakeGameServer::Race::Track(3, 2)).size(), 2u);
    EXPECT_EQ(server.Runs(FakeGameServer::Race::Track(3, 2))[1].credit, FakeGameServer::kFirstCredit + 1);

    // A change on the ghost page asks for a new game, with the new ghost mode.
    race->SetState(race->GetStartMenuState());
    Act(race, "ghost");
    ActOn(race, Page(race), "more");
    const size_t before = server.Requests().size();
    Act(race, "race");
    EXPECT_EQ(race->GetState(), race->GetNewGameState());
    ASSERT_TRUE(WaitFor([&] { return race->GetState() == race->GetStartingState(); }));
    ASSERT_EQ(server.Requests().size(), before + 1);
    EXPECT_EQ(LastCommands()[1].Get("mode"), "2");
}

TEST_F(OnlineRaceTest, ATournamentRaceNamesItsTournamentAndNoTrack)
{
    StartOnline();
    RaceLiveMode* race = Race(2);
    ASSERT_NE(race, nullptr);
    Act(race, "race");
    ASSERT_TRUE(WaitFor([&] { return race->GetState() == race->GetStartingState(); }));
    auto commands = LastCommands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].parameters, (Fields{{"tournamentid", "17"}}));
    EXPECT_EQ(commands[1].parameters, (Fields{{"mode", "1"}, {"tournamentid", "17"}}));
    Tap(Key::Escape);
    run->Frame();
    ASSERT_EQ(race->GetState(), race->GetStartMenuState());
    Act(race, "friends");
    ASSERT_TRUE(Settle());
    commands = LastCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].name, "getfriends");
    EXPECT_EQ(commands[0].parameters, (Fields{{"tournamentid", "17"}}));
}

// What each failure shows, per request state; the box's "cancel" leads where the state's does.
TEST_F(OnlineRaceTest, EachRequestStateShowsItsFailuresAndCancelsToItsPlace)
{
    enum class Cause { Session, Busy, Garbage, Command, Cancel };
    struct Case {
        const char* state;
        Cause cause;
    };
    std::vector<Case> cases;
    for (const char* state : {"newgame", "sendgame", "getreplay", "friend"}) {
        for (Cause cause : {Cause::Session, Cause::Busy, Cause::Garbage, Cause::Command, Cause::Cancel})
            cases.push_back({state, cause});
    }
    StartOnline();
    RaceLiveMode* race = QualifyingWithCredit();
    ASSERT_NE(race, nullptr);
    for (const Case& c : cases) {
        const std::string state = c.state;
        SCOPED_TRACE(state + " " + std::to_string(static_cast<int>(c.cause)));
        if (GetGame().GetCurrentMode() != race)
            GetGame().SetMode(race);
        race->SetState(race->GetStartMenuState());
        ASSERT_TRUE(Settle());
        const char* command = state == "newgame" ? "newgame" : state == "sendgame" ? "sendgame"
                              : state == "getreplay"                              ? "getghost"
                                                                                  : "queryplayers";
        auto queueFailure = [&] {
            switch (c.cause) {
            case Cause::Session: server.QueueSessionStatus(5, "", "Falsches Passwort"); break;
            case Cause::Busy:
            case Cause::Cancel: server.QueueBehaviour(FakeGameServer::Behaviour::Busy); break;
            case Cause::Garbage: server.QueueBehaviour(FakeGameServer::Behaviour::Garbage); break;
            case Cause::Command: server.QueueCommandAnswer(command, {7, "Falsche Angaben", {}}); break;
            }
        };
        ModeState* requesting = nullptr;
        if (state == "newgame") {
            requesting = race->GetNewGameState();
            queueFailure();
            race->SetState(requesting);
        } else if (state == "sendgame") {
            requesting = race->GetSendGameState();
            queueFailure();
            SendRun(race);
        } else if (state == "getreplay") {
            requesting = race->GetGetReplayState();
            Act(race, "ghost");
            queueFailure();
            ActOn(race, Page(race), "watch");
        } else {
            requesting = race->GetFriendState();
            Act(race, "friends");
            ASSERT_TRUE(Settle());
            GuiDialog* page = Page(race);
            ASSERT_NE(page, nullptr);
            page->SetText("name", L"Be");
            queueFailure();
            ActOn(race, page, "add");
        }
        ASSERT_EQ(race->GetState(), requesting);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(race->GetState(), requesting);
        switch (c.cause) {
        case Cause::Session:
            ASSERT_EQ(TopName(), "networkbox");
            EXPECT_EQ(Top()->GetElementText("networkbox_message"), L"Falsches Passwort");
            break;
        case Cause::Busy:
        case Cause::Cancel:
            ASSERT_EQ(TopName(), "networkbox_retry");
            EXPECT_EQ(Top()->GetElementText("networkbox_retry_message"), Translated("message_network_retry"));
            break;
        case Cause::Garbage:
            // The run to send is offered again; the other states only show the error.
            if (state == "sendgame") {
                ASSERT_EQ(TopName(), "networkbox_retry");
                EXPECT_EQ(Top()->GetElementText("networkbox_retry_message"), Translated("message_network_error"));
            } else {
                ASSERT_EQ(TopName(), "networkbox");
                EXPECT_EQ(Top()->GetElementText("networkbox_message"), Translated("message_network_error"));
            }
            break;
        case Cause::Command:
            ASSERT_EQ(TopName(), "networkbox");
            EXPECT_EQ(Top()->GetElementText("networkbox_message"), L"Falsche Angaben");
            break;
        }
        if (c.cause == Cause::Busy) {
            // "retry" sends again, and the answer goes on.
            const size_t before = server.Requests().size();
            ASSERT_TRUE(Click(Top(), "retry"));
            ASSERT_TRUE(Settle());
            EXPECT_EQ(server.Requests().size(), before + 1);
            if (state == "friend") {
                // The search came back: the list of found players waits for a choice.
                EXPECT_EQ(race->GetState(), requesting);
                ASSERT_EQ(TopName(), "friend_add_list");
            } else {
                EXPECT_NE(race->GetState(), requesting);
                continue;
            }
        }
        ASSERT_TRUE(Click(Top(), "cancel"));
        if (state == "newgame" || state == "getreplay") {
            EXPECT_EQ(GetGame().GetCurrentMode(), GetGame().GetMenuMode());
        } else {
            EXPECT_EQ(GetGame().GetCurrentMode(), race);
            EXPECT_EQ(race->GetState(), race->GetStartMenuState());
        }
    }
}

TEST_F(OnlineRaceTest, SendGameAnswersDecideTheCreditThePagesAndTheCode)
{
    StartOnline();
    server.CheckCredits(true);
    RaceLiveMode* race = QualifyingWithCredit();
    ASSERT_NE(race, nullptr);

    // An unknown credit: the credit counts as expired, the next "race" asks for a new game.
    race->SetCredit(700.0, 4711);
    SendRun(race);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(TopName(), "networkbox");
    EXPECT_FALSE(race->HasCreditTime(0.0));
    EXPECT_EQ(race->GetCredit(), 0);
    ASSERT_TRUE(Click(Top(), "cancel"));
    ASSERT_EQ(race->GetState(), race->GetStartMenuState());
    Act(race, "race");
    EXPECT_EQ(race->GetState(), race->GetNewGameState());
    ASSERT_TRUE(WaitFor([&] { return race->GetState() == race->GetStartingState(); }));
    race->SetState(race->GetStartMenuState());

    // Three usable answers of four: the network error, what was taken stays; "retry" sends the
    // same run with the three others again.
    server.QueueCommandAnswer("getranking", {0, "", {}});
    const int creditBefore = race->GetCredit();
    SendRun(race);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(TopName(), "networkbox_retry");
    EXPECT_EQ(Top()->GetElementText("networkbox_retry_message"), Translated("message_network_error"));
    EXPECT_EQ(race->GetState(), race->GetSendGameState());
    EXPECT_NE(race->GetCredit(), creditBefore); // the new game's credit was taken over
    const FakeGameServer::Command firstSend = LastCommands()[0];
    // The server took the run; sent again, its credit is used already.
    server.CheckCredits(false);
    ASSERT_TRUE(Click(Top(), "retry"));
    ASSERT_TRUE(Settle());
    ASSERT_EQ(race->GetState(), race->GetFinishedState());
    auto commands = LastCommands();
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].parameters, firstSend.parameters);
    race->SetState(race->GetStartMenuState());

    // A bad "newgame" with a good "getghost" starts with the credit held.
    const int held = race->GetCredit();
    server.QueueCommandAnswer("newgame", {0, "", {"garbage"}});
    race->SetState(race->GetNewGameState());
    ASSERT_TRUE(WaitFor([&] { return race->GetState() == race->GetStartingState(); }));
    EXPECT_EQ(race->GetCredit(), held);
    race->SetState(race->GetStartMenuState());

    // Result codes: one character is none; "AB7" shows first, in "ad_velko_win".
    struct Code {
        const char* code;
        std::wstring shown;
        int pages;
    };
    const Code codes[] = {{"X", L"", 3}, {"AB7", L"AB7", 4}};
    for (const Code& code : codes) {
        SCOPED_TRACE(code.code);
        server.SetSendGameAnswer(code.code, {"first", "second"});
        SendRun(race);
        ASSERT_TRUE(WaitFor([&] { return race->GetState() == race->GetFinishedState(); }));
        EXPECT_EQ(GetGame().GetCodeText(), code.shown);
        StateRaceLiveFinished* finished = race->GetFinishedState();
        EXPECT_EQ(finished->GetPageCount(), code.pages);
        std::vector<std::wstring> pages;
        for (int page = 1; page < code.pages; ++page) {
            finished->Advance();
            ASSERT_EQ(finished->GetDialogs().size(), 1u);
            EXPECT_EQ(finished->GetDialogs()[0]->GetName(), "messagebox");
            pages.push_back(finished->GetDialogs()[0]->GetElementText("messagebox_message"));
            if (page == 1 && !code.shown.empty()) {
                auto* text = static_cast<GuiText*>(finished->GetDialogs()[0]->GetElementByID("messagebox_message"));
                ASSERT_NE(text, nullptr);
                EXPECT_NE(text->GetShownText().find(L"AB7"), std::wstring::npos);
            }
        }
        std::vector<std::wstring> expected = {L"first", L"second"};
        if (!code.shown.empty())
            expected.insert(expected.begin(), Translated("ad_velko_win"));
        EXPECT_EQ(pages, expected);
        race->SetState(race->GetStartMenuState());
    }
}

// A finished run is not lost to a failure another try may mend: each such failure offers "retry",
// and every retry, however many race frames later, sends the very credit, text and time of the
// first try; the run is stored once it goes through.
TEST_F(OnlineRaceTest, EveryMendableSendFailureOffersRetryWithTheFirstTrysRun)
{
    enum class Cause { Status500, Garbage, SessionError, UnknownSession, CommandError, PacketHash, Partial };
    struct Case {
        Cause cause;
        std::wstring shown; // the box's text; empty: the translation named below
        const char* key;
    };
    const Case cases[] = {
        {Cause::Status500, L"", "message_network_error"},
        {Cause::Garbage, L"", "message_network_error"},
        {Cause::SessionError, L"Wartung", nullptr},
        {Cause::UnknownSession, L"Error 42", nullptr},
        {Cause::CommandError, L"ERROR_EXTERNALERROR", nullptr},
        {Cause::PacketHash, L"Paket kaputt", nullptr},
        {Cause::Partial, L"", "message_network_error"},
    };
    StartOnline();
    RaceLiveMode* race = QualifyingWithCredit();
    ASSERT_NE(race, nullptr);
    // The first try of the finished run meets a busy server.
    server.QueueBehaviour(FakeGameServer::Behaviour::Busy);
    Act(race, "race");
    ASSERT_EQ(race->GetState(), race->GetStartingState());
    RunScript(race, FinishingScript());
    ASSERT_EQ(race->GetState(), race->GetSendGameState());
    const int finishTime = CheckpointTimes(race->GetPlayerSkier()->GetOwnRun()).back();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(TopName(), "networkbox_retry");
    EXPECT_EQ(Top()->GetElementText("networkbox_retry_message"), Translated("message_network_retry"));
    ASSERT_EQ(Sends().size(), 1u);
    const FakeGameServer::Command first = Sends()[0];
    EXPECT_EQ(first.Get("credit"), std::to_string(FakeGameServer::kFirstCredit));
    EXPECT_EQ(first.Get("time"), std::to_string(finishTime));
    ASSERT_NE(DecodeRaceData(String(first.Get("data"))), nullptr);

    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.cause));
        // The player reads the box while the race goes on behind it.
        for (int frame = 0; frame < 30; ++frame)
            run->Frame(kStepFrame);
        switch (c.cause) {
        case Cause::Status500: server.QueueBehaviour(FakeGameServer::Behaviour::Status500); break;
        case Cause::Garbage: server.QueueBehaviour(FakeGameServer::Behaviour::Garbage); break;
        case Cause::SessionError: server.QueueSessionStatus(8, "", "Wartung"); break;
        case Cause::UnknownSession: server.QueueSessionStatus(42, "", ""); break;
        case Cause::CommandError: server.QueueCommandAnswer("sendgame", {9, "", {}}); break;
        case Cause::PacketHash: server.QueueCommandAnswer("sendgame", {16, "Paket kaputt", {}}); break;
        case Cause::Partial: server.QueueCommandAnswer("getghost", {0, "", {}}); break;
        }
        const size_t sends = Sends().size();
        ASSERT_TRUE(Click(Top(), "retry"));
        ASSERT_TRUE(Settle());
        ASSERT_EQ(race->GetState(), race->GetSendGameState());
        ASSERT_EQ(TopName(), "networkbox_retry");
        EXPECT_EQ(Top()->GetElementText("networkbox_retry_message"), c.key ? Translated(c.key) : c.shown);
        ASSERT_EQ(Sends().size(), sends + 1);
        EXPECT_EQ(Sends().back().parameters, first.parameters);
    }
    // The partial answer's server took the run under the first credit; the last retry goes
    // through with that run once more, byte for byte.
    ASSERT_TRUE(Click(Top(), "retry"));
    ASSERT_TRUE(WaitFor([&] { return race->GetState() == race->GetFinishedState(); }));
    EXPECT_EQ(Sends().back().parameters, first.parameters);
    for (const auto& stored : server.Runs(FakeGameServer::Race::Track(3, 2))) {
        EXPECT_EQ(stored.data, first.Get("data"));
        EXPECT_EQ(std::to_string(stored.time), first.Get("time"));
    }
}

// Failures another try of the same run cannot mend offer only "cancel", back to the start menu;
// a run that cannot be encoded is not sent at all, and its box offers "retry".
TEST_F(OnlineRaceTest, SendFailuresThatCannotBeMendedOfferOnlyCancelAndAnUnencodedRunIsNotSent)
{
    struct Case {
        bool session;
        int code;
        const char* message;
    };
    const Case cases[] = {{true, 5, "Falsches Passwort"}, {true, 3, ""}, {false, 7, "Falsche Angaben"},
                          {false, 13, ""}, {false, 14, ""}};
    StartOnline();
    RaceLiveMode* race = QualifyingWithCredit();
    ASSERT_NE(race, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        if (c.session)
            server.QueueSessionStatus(c.code, "", c.message);
        else
            server.QueueCommandAnswer("sendgame", {c.code, c.message, {}});
        SendRun(race);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(TopName(), "networkbox");
        EXPECT_EQ(Top()->GetElementByID("retry"), nullptr);
        EXPECT_EQ(Top()->GetElementText("networkbox_message"),
                  GameSession::NetworkErrorText(EngineText::Utf8ToWide(c.message), c.code));
        ASSERT_TRUE(Click(Top(), "cancel"));
        ASSERT_EQ(race->GetState(), race->GetStartMenuState());
    }

    // No player's run to encode: nothing goes to the server, not even a time.
    const size_t requests = server.Requests().size();
    race->SetState(race->GetSendGameState());
    ASSERT_TRUE(Settle());
    ASSERT_EQ(TopName(), "networkbox_retry");
    EXPECT_EQ(Top()->GetElementText("networkbox_retry_message"), Translated("message_sendgame_unencoded"));
    ASSERT_TRUE(Click(Top(), "retry"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(race->GetState(), race->GetSendGameState());
    ASSERT_EQ(TopName(), "networkbox_retry");
    EXPECT_EQ(server.Requests().size(), requests);
    ASSERT_TRUE(Click(Top(), "cancel"));
    EXPECT_EQ(race->GetState(), race->GetStartMenuState());
}

// Ranks 1, 2, 3 and 12 fill rows 0 to 2, leave row 3 empty and put 12 on row 4; nothing goes past
// row 9.
TEST_F(OnlineRaceTest, TheResultRowsLeaveAGapWhereTheRanksJump)
{
    StartOnline();
    RaceLiveMode* race = QualifyingWithCredit();
    ASSERT_NE(race, nullptr);
    struct Table {
        std::string ranking;
        std::vector<std::wstring> ranks; // rows 0 to 9
    };
    const Table tables[] = {
        {"1,A,61000,2,B,62000,3,C,63000,12,L,70000", {L"1", L"2", L"3", L"", L"12", L"", L"", L"", L"", L""}},
        {"1,A,1,2,B,2,3,C,3,4,D,4,5,E,5,6,F,6,7,G,7,8,H,8,9,I,9,10,J,10,11,K,11",
         {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10"}},
        {"1,A,1,2,B,2,3,C,3,4,D,4,5,E,5,6,F,6,7,G,7,8,H,8,20,T,20", {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"", L"20"}},
    };
    for (const Table& table : tables) {
        SCOPED_TRACE(table.ranking);
        server.QueueCommandAnswer("getranking", {0, "", {table.ranking}});
        SendRun(race);
        ASSERT_TRUE(WaitFor([&] { return race->GetState() == race->GetFinishedState(); }));
        StateRaceLiveFinished* finished = race->GetFinishedState();
        while (finished->GetPage() < finished->GetPageCount())
            finished->Advance();
        ASSERT_EQ(finished->GetDialogs().size(), 1u);
        GuiDialog* result = finished->GetDialogs()[0];
        ASSERT_EQ(result->GetName(), "race_result");
        std::vector<std::wstring> ranks;
        for (int row = 0; row < 10; ++row)
            ranks.push_back(result->GetElementText("rank" + std::to_string(row)));
        EXPECT_EQ(ranks, table.ranks);
        EXPECT_EQ(result->GetElementByID("rank10"), nullptr);
        if (table.ranks[4] == L"12") {
            EXPECT_EQ(result->GetElementText("name4"), L"L");
            EXPECT_EQ(result->GetElementText("time4"), FormatRaceTime(70000, 3));
            EXPECT_EQ(result->GetElementText("name3"), L"");
        }
        race->SetState(race->GetStartMenuState());
    }
}

TEST_F(OnlineRaceTest, FriendsAreAskedForOnceListedAddedRemovedAndRacedAsGhost)
{
    StartOnline();
    const std::string odd = "Zo\xc3\xab & =\"x\"\t\n";
    for (const char* name : {"Beat", "Bea", "Zora"})
        server.AddAccount(name, {});
    RaceLiveMode* race = Race(1);
    ASSERT_NE(race, nullptr);
    Act(race, "friends");
    EXPECT_EQ(TopName(), "networkbox");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Top(), Page(race));
    EXPECT_TRUE(race->GetStartMenuState()->AreFriendsLoaded());
    const size_t asked = server.Requests().size();
    Act(race, "ski");
    Act(race, "friends");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(server.Requests().size(), asked); // once per race mode

    // A search: two players found show two buttons and hide the others.
    GuiDialog* page = Page(race);
    page->SetText("name", L"Bea");
    ActOn(race, page, "add");
    ASSERT_EQ(race->GetState(), race->GetFriendState());
    ASSERT_TRUE(Settle());
    ASSERT_EQ(TopName(), "friend_add_list");
    GuiDialog* list = Top();
    EXPECT_EQ(LastCommands()[0].parameters, (Fields{{"pattern", "Bea"}}));
    EXPECT_EQ(list->GetElementText("name0"), L"Bea");
    EXPECT_EQ(list->GetElementText("name1"), L"Beat");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(list->GetElementByID("name" + std::to_string(i))->IsInvisible(), i >= 2) << i;
    ASSERT_TRUE(Click(list, "name1"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(LastCommands()[0].parameters, (Fields{{"nick", "Beat"}, {"active", "1"}}));
    ASSERT_EQ(race->GetState(), race->GetStartMenuState());
    page = Page(race);
    EXPECT_EQ(page->GetElementText("name0"), L"Beat");
    EXPECT_EQ(page->GetElementText("rank0"), L"-");
    EXPECT_EQ(page->GetElementText("time0"), L"-:--.---");

    // Twelve found fill ten buttons; the tenth adds like the others; an odd name arrives unchanged.
    std::vector<std::string> twelve = {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", odd, "p10", "p11"};
    std::vector<std::string> columns = {"12"};
    columns.insert(columns.end(), twelve.begin(), twelve.end());
    server.QueueCommandAnswer("queryplayers", {0, "", columns});
    page->SetText("name", L"p");
    ActOn(race, page, "add");
    ASSERT_TRUE(Settle());
    ASSERT_EQ(TopName(), "friend_add_list");
    list = Top();
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(list->GetElementByID("name" + std::to_string(i))->IsInvisible()) << i;
    EXPECT_EQ(list->GetElementText("name9"), EngineText::Utf8ToWide(odd));
    ASSERT_TRUE(Click(list, "name9"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(LastCommands()[0].parameters, (Fields{{"nick", odd}, {"active", "1"}}));
    ASSERT_EQ(race->GetState(), race->GetStartMenuState());
    ASSERT_EQ(race->GetStartMenuState()->GetFriends().GetQuantity(), 2);

    // Nothing is sent for an empty name or a row past the list.
    const size_t sent = server.Requests().size();
    page = Page(race);
    page->SetText("name", L"");
    ActOn(race, page, "add");
    ActOn(race, page, "remove3");
    ActOn(race, page, "ghost3");
    EXPECT_EQ(race->GetState(), race->GetStartMenuState());
    EXPECT_EQ(race->GetStartMenuState()->GetPage(), StateRaceLiveStartMenu::PAGE_FRIENDS);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(server.Requests().size(), sent);

    // "ghost1" makes the next "getghost" ask for that player's run.
    ActOn(race, page, "ghost1");
    EXPECT_EQ(race->GetStartMenuState()->GetPage(), StateRaceLiveStartMenu::PAGE_GHOST);
    EXPECT_EQ(Profile().GetGhostMode(), 4);
    Act(race, "race");
    ASSERT_TRUE(WaitFor([&] { return race->GetState() == race->GetStartingState(); }));
    EXPECT_EQ(LastCommands()[1].parameters, (Fields{{"mode", "4"}, {"parameter", odd}, {"track", "3"}, {"weather", "2"}}));
    Tap(Key::Escape);
    run->Frame();

    // Removing the first friend.
    Act(race, "friends");
    ActOn(race, Page(race), "remove0");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(LastCommands()[0].parameters, (Fields{{"nick", "Beat"}, {"active", "0"}}));
    ASSERT_EQ(race->GetState(), race->GetStartMenuState());
    ASSERT_EQ(race->GetStartMenuState()->GetFriends().GetQuantity(), 1);
    EXPECT_EQ(Page(race)->GetElementText("name0"), EngineText::Utf8ToWide(odd));
    EXPECT_TRUE(Page(race)->GetElementByID("remove1")->IsInvisible());
}

// An answer that comes after the player moved on changes nothing where the player is now.
TEST_F(OnlineRaceTest, LateAnswersChangeNothing)
{
    StartOnline();
    RaceLiveMode* race = Race(1);
    ASSERT_NE(race, nullptr);
    // The friends list asked for, then the race left for the menu before the answer.
    server.QueueBehaviour(FakeGameServer::Behaviour::Split);
    Act(race, "friends");
    ASSERT_EQ(TopName(), "networkbox");
    GetGame().GetGui()->CloseDialog();
    Act(race, "menu");
    ASSERT_EQ(GetGame().GetCurrentMode(), GetGame().GetMenuMode());
    // A dialog of the menu, open before the answer can arrive (answers come only in frames).
    GuiDialog* menuDialog = GetGame().GetGui()->OpenDialog("messagebox", true);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(GetGame().GetGui()->IsOpen(menuDialog));
    EXPECT_FALSE(race->GetStartMenuState()->AreFriendsLoaded());
    GetGame().GetGui()->CloseDialog(menuDialog);

    // A new game answered after the race went back to its start menu starts nothing.
    GetGame().SetMode(race);
    race->SetState(race->GetStartMenuState());
    server.QueueBehaviour(FakeGameServer::Behaviour::Split);
    race->SetState(race->GetNewGameState());
    race->SetState(race->GetStartMenuState());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(race->GetState(), race->GetStartMenuState());
    EXPECT_EQ(race->GetPlayerSkier(), nullptr);
    EXPECT_EQ(race->GetCredit(), 0);
}

// A ghost text that does not decode leaves no ghost: the race starts without one, the replay
// shows nothing and "game" leads back.
TEST_F(OnlineRaceTest, AGhostThatDoesNotDecodeLeavesNone)
{
    StartOnline();
    RaceLiveMode* race = Race(1);
    ASSERT_NE(race, nullptr);
    server.QueueCommandAnswer("getghost", {0, "", {"", "bm90IGEgcnVu", "1,Zora,61000"}});
    Act(race, "race");
    ASSERT_TRUE(WaitFor([&] { return race->GetState() == race->GetStartingState(); }));
    EXPECT_EQ(race->GetGhost(), nullptr);
    EXPECT_EQ(race->GetGhostSkier(), nullptr);
    ASSERT_EQ(race->GetRankingList().GetQuantity(), 1);
    EXPECT_EQ(race->GetRankingList()[0].name, L"Zora");
    Tap(Key::Escape);
    run->Frame();
    ASSERT_EQ(race->GetState(), race->GetStartMenuState());

    server.QueueCommandAnswer("getghost", {0, "", {"", "bm90IGEgcnVu", ""}});
    Act(race, "ghost");
    ActOn(race, Page(race), "watch");
    ASSERT_EQ(race->GetState(), race->GetGetReplayState());
    ASSERT_TRUE(WaitFor([&] { return race->GetState() == race->GetReplayState(); }));
    EXPECT_EQ(ReplayRaceData, nullptr);
    EXPECT_EQ(race->GetReplayState()->GetFirstReplaySkier(), nullptr);
    run->Frame();
    GuiDialog* buttons = race->GetReplayState()->GetDialog();
    ASSERT_NE(buttons, nullptr);
    ASSERT_TRUE(Click(buttons, "game"));
    EXPECT_EQ(race->GetState(), race->GetStartMenuState());
}

} // namespace
