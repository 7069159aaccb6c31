// The login and the two online race starts against the fake game server.
#include "game/app/GameModeTable.h"
#include "game/menu/StateMenuLogin.h"
#include "game/menu/StateMenuStartQualifying.h"
#include "game/menu/StateMenuStartTournament.h"
#include "game/race/RaceMode.h"
#include "platform/gui/GuiInput.h"
#include "tests/game/menu/OnlineMenuFixture.h"
#include "tests/support/LogCapture.h"

#include <fstream>

#include <regex>

namespace {

using Behaviour = FakeGameServer::Behaviour;

// The registered flag of the profile file as saved; -1 without one.
int SavedRegistered(const std::string& file)
{
    std::smatch match;
    static const std::regex attribute("registered=\"([01])\"");
    return std::regex_search(file, match, attribute) ? std::stoi(match[1]) : -1;
}

// The race starts the menu asks for; a track of 99 opens no race.
struct RaceStart {
    // Each recorded start keeps the four arguments that RecordRace receives, in the same order.
    int tournamentId, track, weather, raceKind;
};
// Holds every start since the last clear. SetUp clears it, and the tournament okay test also
// clears it for each row, because several runs inside one test would otherwise add up.
std::vector<RaceStart> gStarts;
class RecordedRace : public RaceMode {
public:
    // The body is empty, so a recorded mode does nothing when it is entered.
    void EnterStartState() override {}
};
// Replaces the table's race factory for these tests. It records the start, and for track 99 it
// returns nullptr so the tests can check how the menu handles a race that could not be made.
RaceMode* RecordRace(int tournamentId, int track, int weather, int raceKind)
{
    gStarts.push_back({tournamentId, track, weather, raceKind});
    return track == 99 ? nullptr : new RecordedRace;
}

class RaceStartTest : public OnlineMenuTest {
protected:
    // The base setup runs first. The table is then copied before makeLiveRace is swapped out, so
    // that TearDown can put the real factory back.
    void SetUp() override
    {
        OnlineMenuTest::SetUp();
        upToDate = true;
        saved = GameModeTable::Get();
        GameModeTable::Get().makeLiveRace = &RecordRace;
        gStarts.clear();
    }
    void TearDown() override
    {
        OnlineMenuTest::TearDown();
        // The restore comes after the base teardown. Without it, later tests would still build
        // races through RecordRace.
        GameModeTable::Get() = saved;
    }
    // An answer to one command, with its columns.
    static FakeGameServer::CommandAnswer Columns(std::vector<std::string> columns, int code = 0,
                                                 const std::string& message = "")
    {
        return {code, message, std::move(columns)};
    }
    // A "starttournamentmode" answer of the status and the tournaments.
    static FakeGameServer::CommandAnswer TournamentAnswer(const std::string& status,
                                                          const std::vector<FakeGameServer::Tournament>& list)
    {
        // The answer layout is the status, then the count, then seven columns per tournament. For
        // example, "S" with one tournament {"7",1,0,"A",3,2,0} gives S,1,7,1,0,A,3,2,0, which is
        // nine columns.
        std::vector<std::string> columns = {status, std::to_string(list.size())};
        for (const FakeGameServer::Tournament& t : list) {
            for (const std::string& column : {t.id, std::to_string(t.open), std::to_string(t.locked), t.name,
                                              std::to_string(t.track), std::to_string(t.weather), std::to_string(t.runs)})
                columns.push_back(column);
        }
        return Columns(columns);
    }

    GameModeTable saved;
};

// Each row queues one server reaction. It then checks which box ends the qualifying start, the
// text shown there, and the registered flag both in memory and in the saved profile file.
TEST_F(RaceStartTest, QualifyingAnswersEndInTheirBoxesAndTheRegisteredFlag)
{
    struct Row {
        const char* name;
        std::function<void(FakeGameServer&)> script;
        const char* box;
        const char* element;
        // Compared only when key is null. Otherwise the expected text is looked up from the key.
        std::wstring shown; // or the text of the key
        const char* key;
        bool registered;
    };
    // The row with an empty script queues nothing, so the message it expects is whatever the fake
    // server answers by default.
    const std::vector<Row> rows = {
        {"answered", [](FakeGameServer& s) { s.QueueCommandAnswer("startqualifyingmode", Columns({"A", "B"})); },
         "messagebox", "messagebox_message", L"A B", nullptr, true},
        // 900 KB without a blank: shown up to the bound and the mark, the rest not drawn.
        {"a greeting beyond what a box shows",
         [](FakeGameServer& s) {
             // 900 thousand characters with no blank to break on. The box is expected to show
             // exactly kMaxShownCharacters of them, followed by kCutMark.
             s.QueueCommandAnswer("startqualifyingmode", Columns({std::string(900 * 1000, 'x')}));
         },
         "messagebox", "messagebox_message", std::wstring(GuiText::kMaxShownCharacters, L'x') + GuiText::kCutMark,
         nullptr, true},
        {"the server's own", [](FakeGameServer&) {}, "messagebox", "messagebox_message",
         L"Qualifying is open. Good luck!", nullptr, true},
        {"session error", [](FakeGameServer& s) { s.QueueSessionStatus(5, "", ""); }, "networkbox",
         "networkbox_message", L"ERROR_WRONGPASSWORD", nullptr, false},
        {"session error with a message", [](FakeGameServer& s) { s.QueueSessionStatus(10, "", "elsewhere"); },
         "networkbox", "networkbox_message", L"elsewhere", nullptr, false},
        {"busy", [](FakeGameServer& s) { s.QueueBehaviour(Behaviour::Busy); }, "networkbox_retry",
         "networkbox_retry_message", L"", "message_network_retry", false},
        {"command failed", [](FakeGameServer& s) { s.QueueCommandAnswer("startqualifyingmode", Columns({}, 11)); },
         "networkbox", "networkbox_message", L"ERROR_SEASONOVER", nullptr, false},
        {"garbage", [](FakeGameServer& s) { s.QueueBehaviour(Behaviour::Garbage); }, "networkbox",
         "networkbox_message", L"", "message_network_error", false},
    };
    // Every row starts a fresh run. run.reset() at the end of the loop ends it, so no dialog or
    // state carries into the next row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Start();
        row.script(server);
        Play("qualify");
        // The answer decides the flag, whatever it was.
        profile->SetRegistered(!row.registered);
        // Before any answer, the state has already switched and shows the network box with the
        // qualifying wait text.
        ASSERT_STREQ(StateName(), "Du3.StateMenuStartQualifying");
        EXPECT_EQ(TopDialog(), "networkbox");
        EXPECT_EQ(Shown("networkbox_message"), Text("message_startqualifying"));
        ASSERT_TRUE(WaitForAnswer());
        EXPECT_EQ(TopDialog(), row.box);
        // The GUI's top dialog and the dialog the state itself holds must agree.
        EXPECT_EQ(menu->GetStartQualifyingState()->GetDialog()->GetName(), row.box);
        // There is exactly one dialog, so the answer box replaced the wait box instead of stacking
        // on top of it.
        EXPECT_EQ(run->GetGame().GetGui()->GetDialogCount(), 1);
        EXPECT_EQ(Shown(row.element), row.key ? Text(row.key) : row.shown);
        EXPECT_EQ(profile->IsRegistered(), row.registered);
        // The saved file must hold the same flag, as 1 or 0, so the flag was written to disk and
        // not only set in memory.
        EXPECT_EQ(SavedRegistered(SavedProfiles()), row.registered ? 1 : 0);
        run.reset();
    }
}

TEST_F(RaceStartTest, ACancelledQualifyingChangesNothing)
{
    Start();
    // Silence leaves the request unanswered, so the cancel happens while it is still pending.
    server.QueueBehaviour(Behaviour::Silence);
    Click("options");
    Click("back"); // the profile file is saved
    const std::string before = SavedProfiles();
    ASSERT_FALSE(before.empty());
    Play("qualify");
    // Waits until the one qualifying request has reached the server before cancelling.
    ASSERT_TRUE(server.WaitForRequests(1, 10000));
    Click("cancel");
    EXPECT_STREQ(StateName(), "Du3.StateMenuPlay");
    // A few extra frames give a late answer the chance to change something. The following checks
    // show that nothing did.
    for (int i = 0; i < 5; ++i)
        run->Frame();
    EXPECT_EQ(run->GetSystem().mpNetwork->GetPendingQuantity(), 0);
    EXPECT_EQ(TopDialog(), "playmenu");
    EXPECT_EQ(SavedProfiles(), before);
    // The flag is still set, so the cancel did not clear it.
    EXPECT_TRUE(profile->IsRegistered());
}

TEST_F(RaceStartTest, AWrongLoginLeadsFromQualifyingBackToTheLogin)
{
    AddAnna();
    // The first case uses the added account with a wrong password. The second uses a nickname the
    // server does not know. Each error must leave HasWrongLogin set and clear the registered flag.
    for (const auto& [nickname, password, error] :
         {std::tuple{L"Anna", L"wrong", L"ERROR_WRONGPASSWORD"}, std::tuple{L"Bert", L"secret", L"ERROR_WRONGNICKNAME"}}) {
        SCOPED_TRACE(error);
        Start();
        profile->SetNickname(nickname);
        // Both the modified and the legacy hash are stored, as the login itself does.
        profile->SetPassword(GameProfile::HashPasswordModified(password), GameProfile::HashPassword(password));
        Play("qualify");
        ASSERT_TRUE(WaitForAnswer());
        EXPECT_EQ(TopDialog(), "networkbox");
        EXPECT_EQ(Shown("networkbox_message"), error);
        EXPECT_TRUE(menu->GetStartQualifyingState()->HasWrongLogin());
        EXPECT_FALSE(profile->IsRegistered());
        Click("cancel");
        // After a wrong login, cancel leads to the login state, not to the play menu.
        EXPECT_STREQ(StateName(), "Du3.StateMenuLogin");
        run.reset();
    }
    // Any other failure goes back to the play menu.
    Start();
    server.QueueBehaviour(Behaviour::Garbage);
    Play("qualify");
    ASSERT_TRUE(WaitForAnswer());
    Click("cancel");
    EXPECT_STREQ(StateName(), "Du3.StateMenuPlay");
}

TEST_F(RaceStartTest, QualifyingRetrySendsAgainAndOkayLeadsToTheTracks)
{
    AddAnna();
    Start();
    // Only the first request meets a busy server. The retry then gets a normal answer.
    server.QueueBehaviour(Behaviour::Busy);
    Play("qualify");
    ASSERT_TRUE(WaitForAnswer());
    ASSERT_EQ(TopDialog(), "networkbox_retry");
    Click("retry");
    EXPECT_EQ(TopDialog(), "networkbox");
    // The retry turns the retry box back into the wait box, still with a single dialog.
    EXPECT_EQ(run->GetGame().GetGui()->GetDialogCount(), 1);
    ASSERT_TRUE(WaitForAnswer());
    EXPECT_EQ(TopDialog(), "messagebox");
    // Both went out with the profile's login and the "startqualifyingmode" command.
    for (const auto& request : server.Requests()) {
        EXPECT_EQ(request.Field("nick"), "Anna");
        EXPECT_EQ(request.Field("pass"), kSecretHash.Std());
        EXPECT_EQ(request.Field("edition"), "1");
        EXPECT_EQ(request.Field("language"), "en");
        ASSERT_EQ(request.commands.size(), 1u);
        EXPECT_EQ(request.commands[0].name, "startqualifyingmode");
    }
    Click("okay");
    EXPECT_STREQ(StateName(), "Du3.StateMenuTrackSelection");
    // Okay carries the qualifying race kind into the track selection.
    EXPECT_EQ(menu->GetRaceKind(), RACEKIND_QUALIFYING);
    EXPECT_EQ(run->GetGame().GetGui()->GetDialogCount(), 1);
}

TEST_F(RaceStartTest, TheTournamentAnnouncedIsTheFirstOpenOneNotLockedForThePlayer)
{
    using T = FakeGameServer::Tournament;
    struct Row {
        std::vector<T> tournaments;
        const char* box;
        std::wstring shown;
    };
    // Columns after the name are open, locked, name, track, weather, runs. In the third row the
    // first tournament is locked, so "B" is announced. The expected text is the status, a space,
    // and the chosen name.
    const std::vector<Row> rows = {
        {{T{"7", 1, 0, "A", 3, 2, 0}}, "messagebox", L"S A"},
        {{T{"7", 2, 0, "A", 3, 2, 0}, T{"8", 1, 1, "B", 3, 2, 0}}, "networkbox", L"S A"},
        {{T{"7", 1, 1, "A", 3, 2, 0}, T{"8", 1, 0, "B", 3, 2, 0}}, "messagebox", L"S B"},
    };
    for (const Row& row : rows) {
        // Narrows the wide text byte by byte, which is enough for the ASCII labels of these rows.
        SCOPED_TRACE(std::string(row.shown.begin(), row.shown.end()));
        Start();
        server.QueueCommandAnswer("starttournamentmode", TournamentAnswer("S", row.tournaments));
        Play("challenge");
        // The flag is cleared after the request starts, so only the answer can set it again.
        profile->SetRegistered(false);
        ASSERT_STREQ(StateName(), "Du3.StateMenuStartTournament");
        EXPECT_EQ(Shown("networkbox_message"), Text("message_starttournament"));
        ASSERT_TRUE(WaitForAnswer());
        EXPECT_EQ(TopDialog(), row.box);
        EXPECT_EQ(Shown(std::string(row.box) == "messagebox" ? "messagebox_message" : "networkbox_message"), row.shown);
        EXPECT_TRUE(profile->IsRegistered());
        EXPECT_EQ(SavedRegistered(SavedProfiles()), 1);
        run.reset();
    }
    // An answer without a whole entry is a network failure, though the request succeeded.
    Start();
    // This is one column short of a whole entry, since runs is missing: eight columns where
    // TournamentAnswer would give nine.
    server.QueueCommandAnswer("starttournamentmode", Columns({"S", "1", "7", "1", "0", "A", "3", "2"}));
    Play("challenge");
    profile->SetRegistered(false);
    ASSERT_TRUE(WaitForAnswer());
    EXPECT_EQ(TopDialog(), "networkbox");
    EXPECT_EQ(Shown("networkbox_message"), Text("message_network_error"));
    // Even the malformed answer sets the registered flag.
    EXPECT_TRUE(profile->IsRegistered());
    Click("cancel");
    EXPECT_STREQ(StateName(), "Du3.StateMenuPlay");
}

TEST_F(RaceStartTest, OkayStartsTheAnnouncedTournamentOrGoesBackToThePlayMenu)
{
    using T = FakeGameServer::Tournament;
    struct Row {
        T tournament;
        bool starts; // a race mode opens
    };
    // "41" is numeric and opens a race. "x7" is not a number. Track 99 makes RecordRace return
    // nullptr. Both failing rows must go back to the play menu and leave a log line.
    const Row rows[] = {
        {T{"41", 1, 0, "Spring Cup", 3, 4, 2}, true},
        {T{"x7", 1, 0, "Broken", 3, 4, 0}, false},
        {T{"42", 1, 0, "Nowhere", 99, 1, 0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tournament.id);
        gStarts.clear();
        Start();
        server.QueueCommandAnswer("starttournamentmode", TournamentAnswer("ok", {row.tournament}));
        Play("challenge");
        ASSERT_TRUE(WaitForAnswer());
        ASSERT_EQ(TopDialog(), "messagebox");
        // The capture is created right before the click whose logging the failing rows check.
        LogCapture log;
        Click("okay");
        if (row.starts) {
            ASSERT_EQ(gStarts.size(), 1u);
            // The string id "41" arrives as the integer 41.
            EXPECT_EQ(gStarts[0].tournamentId, 41);
            EXPECT_EQ(gStarts[0].track, 3);
            EXPECT_EQ(gStarts[0].weather, 4);
            EXPECT_EQ(gStarts[0].raceKind, RACEKIND_TOURNAMENT);
            // For the starting row the run has moved off the menu mode.
            EXPECT_NE(run->CurrentMode(), menu);
        } else {
            EXPECT_EQ(run->CurrentMode(), menu);
            EXPECT_STREQ(StateName(), "Du3.StateMenuPlay");
            EXPECT_EQ(TopDialog(), "playmenu");
            EXPECT_FALSE(log.Lines().empty());
        }
        run.reset();
    }
}

TEST_F(RaceStartTest, TournamentRetryAsksAgainAndCancelGoesBack)
{
    Start();
    server.QueueBehaviour(Behaviour::Busy);
    // Gives the fake server a tournament to announce once the busy reply has passed. The expected
    // text "ok Cup" is the status and that tournament's name.
    server.AddTournament({"5", 1, 0, "Cup", 3, 2, 0});
    Play("challenge");
    ASSERT_TRUE(WaitForAnswer());
    ASSERT_EQ(TopDialog(), "networkbox_retry");
    Click("retry");
    EXPECT_STREQ(StateName(), "Du3.StateMenuStartTournament");
    ASSERT_TRUE(WaitForAnswer());
    EXPECT_EQ(TopDialog(), "messagebox");
    EXPECT_EQ(Shown("messagebox_message"), L"ok Cup");
    EXPECT_EQ(run->GetGame().GetGui()->GetDialogCount(), 1);

    // "cancel" while the server is silent: back to the play menu, nothing left waiting.
    run.reset();
    Start();
    server.QueueBehaviour(Behaviour::Silence);
    Play("challenge");
    // The server and its request list outlive run.reset(). The busy request and the retry already
    // count as two, so the new start's request is the third.
    ASSERT_TRUE(server.WaitForRequests(3, 10000));
    Click("cancel");
    EXPECT_STREQ(StateName(), "Du3.StateMenuPlay");
    // This is polled, unlike the qualifying cancel, because the pending request must first be
    // dropped by the network side.
    EXPECT_TRUE(WaitFor([&] { return run->GetSystem().mpNetwork->GetPendingQuantity() == 0; }));
    EXPECT_EQ(TopDialog(), "playmenu");
}

TEST_F(RaceStartTest, TheLoginStoresTheHashesOfTheTypedPasswordAndGoesOnToTheStart)
{
    struct Case {
        const char* button;
        bool developer;
        const char* next;
    };
    const Case cases[] = {
        {"qualify", false, "Du3.StateMenuStartQualifying"},
        {"challenge", true, "Du3.StateMenuStartTournament"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // "-developer" is passed only for the tournament case, whose expected outcome is a
        // registered profile.
        Start(c.developer ? "-developer" : "", false);
        profile->SetNickname(L"Old");
        server.QueueBehaviour(Behaviour::Silence);
        Play(c.button);
        ASSERT_STREQ(StateName(), "Du3.StateMenuLogin");
        GuiDialog* login = menu->GetLoginState()->GetDialog();
        ASSERT_NE(login, nullptr);
        EXPECT_EQ(login->GetElementText("nickname"), L"Old");
        EXPECT_EQ(login->GetElementText("password"), L"");
        ASSERT_NE(login->GetFokus(), nullptr);
        // With a nickname already filled in, the focus starts on the password field.
        EXPECT_EQ(login->GetFokus()->GetID(), "password");
        EXPECT_TRUE(static_cast<GuiInput*>(login->GetElementByID("password", GuiInput::TYPE))->IsMasked());

        login->SetFokus("nickname");
        // Three backspaces remove the three letters of "Old" before the new nickname is typed.
        for (int i = 0; i < 3; ++i)
            driver->Press(Key::Backspace);
        driver->Type(L"J\u00fcrg");
        ASSERT_TRUE(driver->Click(login, "password"));
        // The password holds a non-ASCII letter and a blank, so the hashing must cover both.
        driver->Type(L"p\u00e4ss w0rd");
        // Under "-developer" the login counts as registered at once; else the server decides.
        ASSERT_TRUE(driver->Click(login, "okay"));
        // The typed text is gone from the login (the dialog lives on while it fades out).
        EXPECT_EQ(login->GetElementText("password"), L"");
        // One frame is enough to reach the next state.
        run->Frame();
        EXPECT_STREQ(StateName(), c.next);
        EXPECT_EQ(profile->GetNickname(), L"J\u00fcrg");
        String hash, legacy;
        profile->GetPassword(hash, legacy);
        EXPECT_EQ(hash, GameProfile::HashPasswordModified(L"p\u00e4ss w0rd"));
        EXPECT_EQ(legacy, GameProfile::HashPassword(L"p\u00e4ss w0rd"));
        EXPECT_EQ(profile->IsRegistered(), c.developer);
        const std::string file = SavedProfiles();
        EXPECT_NE(file.find(hash.Std()), std::string::npos);
        // These are the UTF-8 bytes of the typed password's first word. They must not appear in
        // the saved file, which holds only the hash.
        EXPECT_EQ(file.find("p\xc3\xa4ss"), std::string::npos);
        // The saved flag follows the developer case: 1 with "-developer", 0 otherwise.
        EXPECT_EQ(SavedRegistered(file), c.developer ? 1 : 0);
        run.reset();
    }
    // Without a nickname the nickname takes the focus.
    Start("", false);
    // An empty nickname moves the first focus to the nickname field instead of the password.
    profile->SetNickname(L"");
    Play("qualify");
    ASSERT_NE(menu->GetLoginState()->GetDialog()->GetFokus(), nullptr);
    EXPECT_EQ(menu->GetLoginState()->GetDialog()->GetFokus()->GetID(), "nickname");
}

TEST_F(RaceStartTest, AWalkFromThePlayMenuThroughCheckAndLoginIntoAQualifyingRaceLogsNoLogin)
{
    // The check finds the client up to date; the server knows the player only by the typed password.
    upToDate = false;
    const std::string clientHash = "00112233445566778899aabbccddeeff";
    std::filesystem::copy_file(UPDATER_CHECK_STAND_IN, installation.Folder() / "updater.exe");
    // The second line is the client hash that the qualifying request is expected to send in its
    // "client" field.
    std::ofstream(installation.Folder() / "verdict.txt", std::ios::binary) << "0\n" << clientHash << "\n";
    const std::wstring password = L"Pulver schnee";
    const String hash = GameProfile::HashPasswordModified(password), legacy = GameProfile::HashPassword(password);
    FakeGameServer::Account account;
    account.pass = hash.Std();
    // The server accepts only the modified hash, so the login succeeds only if that hash is sent.
    server.AddAccount("Jurg", account);
    server.CheckLogins(true);
    server.QueueCommandAnswer("startqualifyingmode", Columns({"Qualifying is open", "until Sunday"}));
    // The demo track's scene, for the track selection to offer it.
    installation.Write("scene/demo/demo.wmof", "scene");
    LogCapture log;
    Start("", false);
    // An empty nickname sends the walk through the login. There the focus is on the nickname
    // field, so the first typing fills it.
    profile->SetNickname(L"");

    Play("qualify");
    ASSERT_TRUE(WaitFor([&] { return menu->GetState() == menu->GetLoginState(); }));
    GuiDialog* login = menu->GetLoginState()->GetDialog();
    ASSERT_NE(login, nullptr);
    driver->Type(L"Jurg");
    ASSERT_TRUE(driver->Click(login, "password"));
    driver->Type(password);
    Click("okay");
    ASSERT_STREQ(StateName(), "Du3.StateMenuStartQualifying");
    ASSERT_TRUE(WaitForAnswer());
    EXPECT_EQ(TopDialog(), "messagebox");
    // The two answer columns are joined with a blank.
    EXPECT_EQ(Shown("messagebox_message"), L"Qualifying is open until Sunday");
    EXPECT_TRUE(profile->IsRegistered());
    Click("okay");
    ASSERT_STREQ(StateName(), "Du3.StateMenuTrackSelection");
    Click("race");
    ASSERT_EQ(gStarts.size(), 1u);
    EXPECT_EQ(gStarts[0].raceKind, RACEKIND_QUALIFYING);
    // A qualifying start carries tournament id 0.
    EXPECT_EQ(gStarts[0].tournamentId, 0);

    // Exactly one request reached the fake server on the whole walk.
    ASSERT_EQ(server.Requests().size(), 1u);
    const auto request = server.Requests()[0];
    EXPECT_EQ(request.Field("nick"), "Jurg");
    EXPECT_EQ(request.Field("pass"), hash.Std());
    EXPECT_EQ(request.Field("client"), clientHash);
    // Neither the password nor its hashes reach the log or the network log.
    ASSERT_FALSE(log.Lines().empty());
    // Widens each byte of the string so it can be searched for in the wide log capture.
    auto wide = [](const String& text) { return std::wstring(text.Std().begin(), text.Std().end()); };
    // "Pulver" on its own also catches a leak of only part of the password.
    for (const std::wstring& secret : {password, std::wstring(L"Pulver"), wide(hash), wide(legacy)})
        EXPECT_FALSE(log.Contains(secret));
    const std::filesystem::path netLog = installation.Folder() / Network::kLogFileName;
    const std::string text = ReadFileBytes(netLog.string());
    EXPECT_FALSE(text.empty());
    // The network log file must exist with content, and must hold none of the password or its
    // hashes.
    for (const std::string& secret : {std::string("Pulver"), hash.Std(), legacy.Std()})
        EXPECT_EQ(text.find(secret), std::string::npos);
}

} // namespace
