/*
 * Drives the game's start-up and several of its services end to end, each test building a
 * GameInstallation, optionally editing its files, then starting a GameRun and checking the log,
 * the current mode and what the game built. LogCapture is created before the run whenever a test
 * checks start-up lines. FakeModes swaps the process-wide GameModeTable for local factories that
 * record each fake race's making and deletion in gEvents and the last race request in gLastRace,
 * then restores the saved table when it leaves scope. Tests that inspect these globals must create
 * FakeModes first, since its constructor is what resets them.
 */
#include "game/app/Game.h"
#include "game/app/GameConfig.h"
#include "game/app/GameGui.h"
#include "game/app/GameModeTable.h"
#include "game/app/GameProfile.h"
#include "game/app/GameProfileConfig.h"
#include "game/menu/MenuMode.h"
#include "game/menu/SplashMode.h"
#include "game/race/RaceMode.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/Keys.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/network/Network.h"
#include "platform/render/Display.h"
#include "platform/render/SceneRenderer.h"
#include "platform/utility/Base64.h"
#include "runtime/ConsoleCommand.h"
#include "tests/support/GameInstallation.h"
#include "tests/support/GameRun.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NarrowText.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;
// Shared record of "made N" and "deleted N" entries from FakeRace; FakeModes clears it, and a test
// may clear it again just before checking an exact sequence.
Events gEvents;

// A race mode that writes down when it is made and deleted.
class FakeRace : public RaceMode {
public:
    // N comes from ++gRacesMade, so the first race after a FakeModes is made is number 1 and each
    // later one counts up, failed ones included.
    explicit FakeRace(int number) : mNumber(number) { gEvents.push_back("made " + std::to_string(number)); }
    ~FakeRace() override { gEvents.push_back("deleted " + std::to_string(mNumber)); }
    // Gives the GetScene test a way to hand the race a scene; while no root is set, GetScene
    // answers "could not save stream".
    void SetSceneRoot(Du3::Node* root) { mspSceneRoot = root; }
    // Empty, so entering a fake race runs no start state of its own.
    void EnterStartState() override {}

private:
    int mNumber;
};

// gRacesMade numbers the fakes, gRaceOpens chooses whether MakeLiveRace hands back a race, and
// gLastRace holds the last request as "live id track weather kind" or "tv id track".
int gRacesMade = 0;
bool gRaceOpens = true;
std::string gLastRace;

// The fourth argument tells the race kinds apart in the tests: StartTrainingRace(3, 2) records
// "live 0 3 2 0", StartQualifyingRace(3, 4) records "live 0 3 4 1" and StartTournamentRace(3, 1,
// 42) records "live 42 3 1 2".
RaceMode* MakeLiveRace(int tournamentId, int track, int weather, int raceKind)
{
    gLastRace = "live " + std::to_string(tournamentId) + " " + std::to_string(track) + " " + std::to_string(weather) +
                " " + std::to_string(raceKind);
    // A race that fails still takes a number and leaves a "made N", "deleted N" pair, so the next
    // race is N + 1 and the event count stays even.
    if (!gRaceOpens) {
        // The entry makes its mode, which does not open, and deletes it again.
        delete new FakeRace(++gRacesMade);
        return nullptr;
    }
    return new FakeRace(++gRacesMade);
}

// Always succeeds; with no -tournamentid on the command line the id arrives as -1, as "tv -1 3"
// shows.
RaceMode* MakeTvRace(int tournamentId, int track)
{
    gLastRace = "tv " + std::to_string(tournamentId) + " " + std::to_string(track);
    return new FakeRace(++gRacesMade);
}

// A distinct type lets InitialModeValuesMatchAsAWhole recognise a current test mode with
// dynamic_cast.
class FakeTestMode : public Mode {};

// All four test-mode slots share this factory, so every test mode is a FakeTestMode.
Mode* MakeTestMode()
{
    return new FakeTestMode;
}

// The program's mode table filled with the fakes above for the test, emptied again afterwards.
class FakeModes {
public:
    // mSaved's default initializer runs before this body, so it copies the program's own table
    // before any fake is installed.
    FakeModes()
    {
        GameModeTable& table = GameModeTable::Get();
        table.makeLiveRace = &MakeLiveRace;
        table.makeTvRace = &MakeTvRace;
        table.makePhysicsTestMode = table.makeBoneTestMode = table.makeEcoTestMode = table.makeShaderTestMode =
            &MakeTestMode;
        // Resetting the globals here makes every case start from race 1 with no events and races
        // that open.
        gEvents.clear();
        gRacesMade = 0;
        gRaceOpens = true;
        gLastRace.clear();
    }
    // Copies the whole saved table back, so entries a test nulls out, as
    // AModeThisProgramDoesNotHaveLogsOneErrorAndKeepsTheMode does, do not reach later tests.
    ~FakeModes() { GameModeTable::Get() = mSaved; }

private:
    GameModeTable mSaved = GameModeTable::Get();
};

// Each case must fail Start, give 1 from Finish and log its own line.
TEST(GameStartTest, EachFailingStartUpEndsWithItsLineAndExitCode1)
{
    struct Case {
        const char* name;
        std::string arguments;
        std::function<void(GameInstallation&)> prepare;
        const wchar_t* line;
    };
    // Strips every self-closing <avatar .../> element from the default configuration, which the
    // start-up reports as a missing or incomplete avatar set.
    const std::string withoutAvatar =
        std::regex_replace(GameInstallation::DefaultAppConfig(), std::regex("<avatar[^>]*/>"), "");
    // An edition of 0 or one that is not a number is reported as missing, not invalid; only a
    // readable, unknown number such as 7 gives "invalid edition".
    const Case cases[] = {
        {"no configuration", "-edition 1 -language en", [](GameInstallation& i) { i.Remove("AppConfig.xml"); },
         L"could not load application configuration"},
        {"no edition", "-language en", nullptr, L"missing parameter edition"},
        {"edition 0", "-edition 0 -language en", nullptr, L"missing parameter edition"},
        {"edition not a number", "-edition one -language en", nullptr, L"missing parameter edition"},
        {"no language", "-edition 1", nullptr, L"missing parameter language"},
        {"unknown edition", "-edition 7 -language en", nullptr, L"invalid edition"},
        {"no gui description", "-edition 1 -language en", [](GameInstallation& i) { i.Remove("gui/gui.xml"); },
         L"could not load gui xml"},
        {"broken gui description", "-edition 1 -language en",
         [](GameInstallation& i) { i.Write("gui/gui.xml", "<gui><dialog id=\"x\""); }, L"could not load gui xml"},
        {"no string table", "-edition 1 -language en", [](GameInstallation& i) { i.Remove("strings.xml"); },
         L"could not load strings"},
        {"tvmode without track", "-edition 1 -language en -initialmode tvmode -tournamentid 4", nullptr,
         L"can not open tvmode, missing parameter trackid"},
        {"no avatar set", "-edition 1 -language en",
         [&](GameInstallation& i) { i.SetAppConfig(withoutAvatar); }, L"missing or incomplete <avatar> in <edition>"},
    };
    // A fresh installation per case keeps one case's removed or rewritten file from reaching the
    // next.
    for (const Case& c : cases) {
        GameInstallation installation;
        if (c.prepare)
            c.prepare(installation);
        // Made after prepare and before the run, so it catches the start-up lines and none from
        // preparing the files.
        LogCapture log;
        GameRun run(c.arguments);
        EXPECT_FALSE(run.Start()) << c.name;
        EXPECT_EQ(run.Finish(), 1) << c.name;
        EXPECT_TRUE(log.Contains(c.line)) << c.name;
    }
}

// A developer start writes one "|Key=Value" line per setting, ending in CRLF, and leaves the
// splash current with the menu and session built but no race yet.
TEST(GameStartTest, ASuccessfulStartLogsTheEditionAndLanguageAndShowsTheSplash)
{
    GameInstallation installation;
    LogCapture log;
    GameRun run("-edition 1 -language en -developer");
    ASSERT_TRUE(run.Start());
    EXPECT_TRUE(log.Contains(L"|Edition=1\r\n"));
    EXPECT_TRUE(log.Contains(L"|Language=en\r\n"));
    EXPECT_TRUE(log.Contains(L"|!!!DEVELOPER MODE!!!\r\n"));
    Game& game = run.GetGame();
    EXPECT_EQ(Game::Get(), &game);
    EXPECT_TRUE(game.IsDeveloper());
    EXPECT_FALSE(game.IsGuiWireframe());
    EXPECT_EQ(run.CurrentMode(), game.GetSplashMode());
    EXPECT_NE(game.GetMenuMode(), nullptr);
    EXPECT_NE(game.GetSession(), nullptr);
    EXPECT_EQ(game.GetRaceMode(), nullptr);
    // The server is the system option's, on the game's path.
    Network* network = run.GetSystem().mpNetwork;
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->GetHost(), "game.skirace.invalid");
    EXPECT_EQ(network->GetPort(), 80);
    EXPECT_EQ(network->GetPath(), "/vqm9");
    // The avatar set is read from the edition's <avatar> element, the one whose absence fails the
    // start-up above.
    const AvatarSet& outfit = game.GetAvatarSet();
    EXPECT_EQ(outfit.dressCount, 2);
    EXPECT_EQ(outfit.dressName, "suit");
    EXPECT_EQ(outfit.helmetName, "helmet");
    EXPECT_NE(game.GetClickPlayer(), nullptr);
    EXPECT_EQ(run.Finish(), 0);
}

TEST(GameStartTest, TheServerComesFromTheSystemOption)
{
    GameInstallation installation;
    installation.SetOptions("  <option id=\"server\" value=\"127.0.0.1:8099\"/>\n");
    GameRun run;
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(run.GetSystem().mpNetwork->GetHost(), "127.0.0.1");
    EXPECT_EQ(run.GetSystem().mpNetwork->GetPort(), 8099);
}

// Each case starts a separate run and reads the mode the display was opened with.
TEST(GameStartTest, TheDisplayFollowsTheSystemOptions)
{
    struct Case {
        std::string options;
        int width, height, depth, refresh;
        bool fullScreen;
    };
    // Builds one <option> line in the form SetOptions takes, so cases can join several options by
    // concatenation.
    auto option = [](const char* name, const char* value) {
        return std::string("  <option id=\"") + name + "\" value=\"" + value + "\"/>\n";
    };
    // " 800 x 600 " shows that spaces around the numbers are ignored; "1024" (no height) and
    // "1024x768x32" (a third part) both fall back to 640x480, as does a width of 16385 or below 1.
    const Case cases[] = {
        {option("resolution", "1024x768"), 1024, 768, 16, 60, false},
        {option("resolution", " 800 x 600 "), 800, 600, 16, 60, false},
        {option("resolution", "1024"), 640, 480, 16, 60, false},
        {option("resolution", "1024x768x32"), 640, 480, 16, 60, false},
        // A zero or unreadable size made a window of no pixels: the default instead.
        {option("resolution", "0x0"), 640, 480, 16, 60, false},
        {option("resolution", "axb"), 640, 480, 16, 60, false},
        {option("resolution", "-1x480"), 640, 480, 16, 60, false},
        {option("resolution", "16385x480"), 640, 480, 16, 60, false},
        {option("resolution", "320x240") + option("fullscreen", "ON") + option("colordepth", "32") +
             option("refresh", "75"),
         320, 240, 32, 75, false},
        {option("resolution", "320x240") + option("fullscreen", "on") + option("colordepth", "-1") +
             option("refresh", "-1"),
         320, 240, 16, 60, true},
    };
    for (const Case& c : cases) {
        GameInstallation installation;
        installation.SetOptions(c.options);
        GameRun run;
        ASSERT_TRUE(run.Start()) << c.options;
        const DisplayMode& mode = run.GetShell().GetDisplay()->GetMode();
        EXPECT_EQ(mode.width, c.width) << c.options;
        EXPECT_EQ(mode.height, c.height) << c.options;
        EXPECT_EQ(mode.colorDepth, c.depth) << c.options;
        EXPECT_EQ(mode.refreshRate, c.refresh) << c.options;
        EXPECT_EQ(mode.fullScreen, c.fullScreen) << c.options;
    }
}

// The first profile's id is the string table's "dialog_player" text with "1" appended, e.g.
// "Racer" gives "Racer1"; a missing key or a non-ASCII text gives "Player1".
TEST(GameStartTest, AProfileFileWithoutProfilesGetsTheFirstProfile)
{
    struct Case {
        const char* text; // the string table's "dialog_player"; null: no such key
        const char* id;
    };
    const Case cases[] = {
        {"Racer", "Racer1"},
        {nullptr, "Player1"},
        {"L&#228;ufer", "Player1"},
    };
    for (const Case& c : cases) {
        GameInstallation installation;
        std::string strings = GameInstallation::TreeFile("strings.xml");
        // '.' does not cross a line end, so the match reaches at most the last </string> on the
        // key's own line.
        const std::regex key("<string id=\"dialog_player\">.*</string>");
        strings = std::regex_replace(strings, key,
                                     c.text ? std::string("<string id=\"dialog_player\"><text>") + c.text + "</text></string>"
                                            : std::string());
        // The edited table replaces the installation's copy before the run reads it.
        installation.Write("strings.xml", strings);
        GameRun run;
        ASSERT_TRUE(run.Start()) << c.id;
        GameProfileConfig* profiles = run.GetGame().GetProfileConfig();
        ASSERT_EQ(profiles->GetProfiles(), 1) << c.id;
        EXPECT_EQ(profiles->GetActive(), c.id);
        ASSERT_NE(run.GetGame().GetActiveProfile(), nullptr);
        EXPECT_EQ(run.GetGame().GetActiveProfile()->GetId(), c.id);
        EXPECT_EQ(run.Finish(), 0);
        // Saved at shutdown, readable by the player only.
        const std::string saved = ReadFileBytes(installation.UserFile("ProfileConfig.xml"));
        EXPECT_NE(saved.find(std::string("id=\"") + c.id + "\""), std::string::npos) << saved;
        // Masking with perms::all keeps only the nine read, write and execute bits, leaving out
        // set-user-id and similar bits before the comparison.
        EXPECT_EQ(std::filesystem::status(installation.UserFile("ProfileConfig.xml")).permissions() &
                      std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

// A profile file of another kind, or with text after its root that a save would drop, is kept
// aside as it is; the game starts with a fresh file and its first profile.
TEST(GameStartTest, AProfileFileItCannotSaveAgainIsKeptAsideAndAFreshOneStarted)
{
    // One file has a root of another kind, the other trailing text after its root; the loop
    // variable is a std::string made from each literal.
    for (const std::string bytes : {"<foo><bar/></foo>", "<profiles active=\"A\"><profile id=\"A\"/></profiles>text"}) {
        GameInstallation installation;
        WriteFileBytes(installation.UserFile("ProfileConfig.xml"), bytes);
        GameRun run;
        ASSERT_TRUE(run.Start()) << bytes;
        EXPECT_EQ(run.GetGame().GetProfileConfig()->GetProfiles(), 1) << bytes;
        EXPECT_EQ(run.Finish(), 0);
        // The .bad file keeps the original bytes unchanged, while the fresh file saved at shutdown
        // holds the new first profile.
        EXPECT_EQ(ReadFileBytes(installation.UserFile("ProfileConfig.xml.bad")), bytes);
        EXPECT_NE(ReadFileBytes(installation.UserFile("ProfileConfig.xml")).find("id=\"Player1\""), std::string::npos);
    }
}

// The whole -initialmode value must match: "racemodes" and "race" fall back to the splash mode.
TEST(GameStartTest, InitialModeValuesMatchAsAWhole)
{
    struct Case {
        std::string arguments;
        const char* current; // "splash", "menu", "race", "test"
        const char* race;    // the race made, if any
        int testModes;
    };
    // "racemode" passes the arguments StartTrainingRace(3, 2) also passes, and tvmode without
    // -tournamentid passes -1.
    const Case cases[] = {
        {"", "splash", "", 0},
        {"-initialmode menumode", "menu", "", 0},
        {"-initialmode splashmode", "splash", "", 0},
        {"-initialmode racemode", "race", "live 0 3 2 0", 0},
        {"-initialmode racemodes", "splash", "", 0},
        {"-initialmode race", "splash", "", 0},
        {"-initialmode tvmode -trackid 3", "race", "tv -1 3", 0},
        {"-initialmode tvmode -trackid 3 -tournamentid 17", "race", "tv 17 3", 0},
        {"-initialmode bonetestmode", "test", "", 1},
        {"-initialmode ecotestmode", "test", "", 1},
        {"-initialmode shadertestmode", "test", "", 1},
        // Kept with the others, so that it is deleted at the end as they are.
        {"-initialmode physicstestmode", "test", "", 1},
    };
    for (const Case& c : cases) {
        GameInstallation installation;
        FakeModes modes;
        GameRun run("-edition 1 -language en " + c.arguments);
        ASSERT_TRUE(run.Start()) << c.arguments;
        Game& game = run.GetGame();
        // The test-mode check comes last, after the three modes the game holds itself.
        const std::string current = run.CurrentMode() == game.GetSplashMode()       ? "splash"
                                    : run.CurrentMode() == game.GetMenuMode()       ? "menu"
                                    : run.CurrentMode() == game.GetRaceMode()       ? "race"
                                    : dynamic_cast<FakeTestMode*>(run.CurrentMode()) ? "test"
                                                                                      : "other";
        EXPECT_EQ(current, c.current) << c.arguments;
        EXPECT_EQ(gLastRace, c.race) << c.arguments;
        // Each test mode made at start-up is kept in GetTestModes, one per case here.
        EXPECT_EQ(game.GetTestModes().GetQuantity(), c.testModes) << c.arguments;
        EXPECT_EQ(run.Finish(), 0);
        // Every mode the game made is gone with it.
        EXPECT_EQ(gEvents.size() % 2, 0u) << c.arguments;
    }
}

// With both factories nulled, the start falls back to the splash and a race request fails, neither
// ending the run.
TEST(GameStartTest, AModeThisProgramDoesNotHaveLogsOneErrorAndKeepsTheMode)
{
    GameInstallation installation;
    FakeModes modes;
    GameModeTable::Get().makeBoneTestMode = nullptr;
    GameModeTable::Get().makeLiveRace = nullptr;
    LogCapture log;
    GameRun run("-edition 1 -language en -initialmode bonetestmode");
    ASSERT_TRUE(run.Start());
    Game& game = run.GetGame();
    EXPECT_EQ(run.CurrentMode(), game.GetSplashMode());
    EXPECT_EQ(game.GetTestModes().GetQuantity(), 0);
    EXPECT_TRUE(log.Contains(L"initialmode bonetestmode: this program has no such mode"));
    // Clearing here makes the line count below cover the failed race request alone.
    log.Clear();
    EXPECT_FALSE(game.StartTrainingRace(3, 2));
    EXPECT_EQ(run.CurrentMode(), game.GetSplashMode());
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains(L"this program has no live race mode"));
}

// Races 1 to 4 are the training, tournament, qualifying and TV races, so the failing race
// afterwards is number 5.
TEST(GameStartTest, ARaceReplacesThePreviousOneAndAFailedOneLeavesNone)
{
    GameInstallation installation;
    FakeModes modes;
    GameRun run("-edition 1 -language en -initialmode menumode");
    ASSERT_TRUE(run.Start());
    Game& game = run.GetGame();
    ASSERT_TRUE(game.StartTrainingRace(3, 2));
    EXPECT_EQ(gLastRace, "live 0 3 2 0");
    RaceMode* first = game.GetRaceMode();
    EXPECT_EQ(run.CurrentMode(), first);
    // The tournament id comes first in the recorded arguments even though it is the call's last
    // argument.
    ASSERT_TRUE(game.StartTournamentRace(3, 1, 42));
    EXPECT_EQ(gLastRace, "live 42 3 1 2");
    // The first race was gone before the second was made.
    EXPECT_EQ(gEvents, (Events{"made 1", "deleted 1", "made 2"}));
    EXPECT_EQ(run.CurrentMode(), game.GetRaceMode());
    ASSERT_TRUE(game.StartQualifyingRace(3, 4));
    EXPECT_EQ(gLastRace, "live 0 3 4 1");
    ASSERT_TRUE(game.StartTvRace(3, 9));
    EXPECT_EQ(gLastRace, "tv 9 3");

    // A race that does not open leaves no race mode; the menu stands in for the race it replaced.
    gRaceOpens = false;
    gEvents.clear();
    EXPECT_FALSE(game.StartTrainingRace(3, 2));
    // "deleted 4" comes before "made 5": the running race is gone before the failing one is even
    // tried.
    EXPECT_EQ(gEvents, (Events{"deleted 4", "made 5", "deleted 5"}));
    EXPECT_EQ(game.GetRaceMode(), nullptr);
    EXPECT_EQ(run.CurrentMode(), game.GetMenuMode());
    // From the menu, a failed race keeps the menu.
    EXPECT_FALSE(game.StartTrainingRace(3, 2));
    EXPECT_EQ(run.CurrentMode(), game.GetMenuMode());
    // The run must still complete a frame after the failed requests.
    EXPECT_TRUE(run.Frame());
}

// An argument count of -1 is expected for GetScene; every answer, failures included, comes back as
// one result string with Execute returning true.
TEST(GameStartTest, GetSceneAnswersTheRaceSceneAsBase64OfItsStream)
{
    GameInstallation installation;
    FakeModes modes;
    GameRun run;
    ASSERT_TRUE(run.Start());
    ConsoleCommand* command = ConsoleCommand::Find("GetScene");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetArgumentCount(), -1);
    EXPECT_EQ(command->GetUsage(), "GetScene");
    TArray<String> arguments, results;
    EXPECT_TRUE(command->Execute(arguments, results));
    ASSERT_EQ(results.GetQuantity(), 1);
    EXPECT_EQ(results[0], "no racemode present");

    Game& game = run.GetGame();
    ASSERT_TRUE(game.StartTrainingRace(3, 2));
    // Emptying the results before each call lets the count check see that call's answer only.
    results = TArray<String>();
    EXPECT_TRUE(command->Execute(arguments, results));
    ASSERT_EQ(results.GetQuantity(), 1);
    EXPECT_EQ(results[0], "could not save stream");

    // Root, a child and a grandchild.
    Du3::Pointer<Du3::Node> root = new Du3::Node, child = new Du3::Node, grandchild = new Du3::Node;
    root->SetName("SceneRoot");
    child->SetName("lift");
    grandchild->SetName("lift_cabin");
    child->AttachChild(grandchild);
    root->AttachChild(child);
    // The cast holds because FakeModes made this race through MakeLiveRace.
    static_cast<FakeRace*>(game.GetRaceMode())->SetSceneRoot(root);
    results = TArray<String>();
    EXPECT_TRUE(command->Execute(arguments, results));
    ASSERT_EQ(results.GetQuantity(), 1);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Base64ToBin(results[0], bytes));
    Du3::Stream stream;
    // The decoded bytes must load as a stream holding one top-level object, the root, with the
    // child and grandchild rebuilt under it.
    ASSERT_TRUE(stream.Load(bytes.data(), bytes.size()));
    ASSERT_EQ(stream.GetObjectCount(), 1);
    auto* loaded = Du3::DynamicCast<Du3::Node>(stream.GetObjectAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetName(), "SceneRoot");
    ASSERT_EQ(loaded->GetQuantity(), 1);
    auto* loadedChild = Du3::DynamicCast<Du3::Node>(loaded->GetChild(0));
    ASSERT_NE(loadedChild, nullptr);
    EXPECT_EQ(loadedChild->GetName(), "lift");
    ASSERT_EQ(loadedChild->GetQuantity(), 1);
    EXPECT_EQ(loadedChild->GetChild(0)->GetName(), "lift_cabin");
}

// Key placeholders are replaced before [nickname], so a nickname that looks like a placeholder
// survives literally.
TEST(GameStartTest, PlaceholdersAreReplacedInOrder)
{
    GameInstallation installation;
    GameRun run;
    ASSERT_TRUE(run.Start());
    Game& game = run.GetGame();
    GameProfile* profile = game.GetActiveProfile();
    ASSERT_NE(profile, nullptr);
    // A nickname that looks like a key placeholder stays as it is: the nickname comes later.
    profile->SetNickname(L"[left]");
    game.SetCodeText(L"VK-123");
    GuiSystem& gui = *game.GetGui();
    const std::wstring left = gui.ScanCodeToString(profile->GetKeyLeft());
    const std::wstring accel = gui.ScanCodeToString(profile->GetKeyAccel());
    const std::wstring brake = gui.ScanCodeToString(profile->GetKeyBreak());
    struct Case {
        std::wstring text, expected;
    };
    const Case cases[] = {
        {L"no placeholder ] here [", L"no placeholder ] here ["},
        {L"plain text] only", L"plain text] only"},
        {L"[left]", left},
        {L"[up] [accel] [down] [break]", accel + L" " + accel + L" " + brake + L" " + brake},
        {L"[nickname] [left]", L"[left] " + left},
        {L"[track_start]-[track_goal]-[track_winner]", L"Start-Finish-Winner"},
        {L"[velkocode][unknown]", L"VK-123[unknown]"},
    };
    for (const Case& c : cases) {
        std::wstring text = c.text;
        EXPECT_TRUE(game.ExpandPlaceholders(text));
        EXPECT_EQ(Narrow(text), Narrow(c.expected)) << Narrow(c.text);
    }
    // Without an active profile the key and nickname placeholders stay; the others are replaced.
    game.GetProfileConfig()->SetActive("nobody");
    std::wstring text = L"[left] [nickname] [track_start]";
    EXPECT_TRUE(game.ExpandPlaceholders(text));
    EXPECT_EQ(Narrow(text), "[left] [nickname] Start");
}

// A mesh with the named uv sets.
Du3::Pointer<Du3::TriMesh> Mesh(const char* name, std::vector<const char*> uvSets)
{
    auto* vertices = new Du3::Vector3Array({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    Du3::Pointer<Du3::TriMesh> mesh = new Du3::TriMesh(vertices, new Du3::IntArray({0, 1, 2}));
    mesh->SetName(name);
    if (!uvSets.empty()) {
        auto* effect = new Du3::Effect;
        for (size_t i = 0; i < uvSets.size(); ++i) {
            auto* uv = new Du3::Vector2Array({{0, 0}, {1, 0}, {0, 1}});
            uv->SetName(uvSets[i]);
            effect->SetUV(int(i), uv);
        }
        mesh->SetEffect(effect);
    }
    return mesh;
}

// Names are matched ignoring case: from "UVSet1" finds the mesh's "uvset1".
TEST(GameStartTest, UvReplacementsCopyOneSetIntoAnotherOrSayWhyNot)
{
    GameInstallation installation;
    std::string config = GameInstallation::DefaultAppConfig();
    // 12 is the length of "</appconfig>", and the inserted text puts that closing tag back after
    // the new block.
    config.replace(config.find("</appconfig>"), 12, R"(<uvreplacements>
    <replacementgroup edition="Demo" track="demo">
      <mesh id="banner" from="UVSet1" to="uvset0"/>
      <mesh id="nofrom" from="uvset9" to="uvset0"/>
      <mesh id="noto" from="uvset1" to="uvset9"/>
      <mesh id="bare" from="uvset1" to="uvset0"/>
      <mesh id="twice" from="uvset1" to="uvset0"/>
    </replacementgroup>
  </uvreplacements>
</appconfig>)");
    installation.SetAppConfig(config);
    GameRun run;
    ASSERT_TRUE(run.Start());
    Du3::Pointer<Du3::Node> scene = new Du3::Node;
    Du3::Pointer<Du3::TriMesh> banner = Mesh("banner", {"uvset0", "uvset1"});
    Du3::Pointer<Du3::TriMesh> noFrom = Mesh("nofrom", {"uvset0", "uvset1"});
    Du3::Pointer<Du3::TriMesh> noTo = Mesh("noto", {"uvset0", "uvset1"});
    Du3::Pointer<Du3::TriMesh> bare = Mesh("bare", {});
    Du3::Pointer<Du3::TriMesh> first = Mesh("twice", {"uvset0", "uvset1"});
    Du3::Pointer<Du3::TriMesh> second = Mesh("twice", {"uvset0", "uvset1"});
    // A node of a mesh's name is passed over.
    Du3::Pointer<Du3::Node> group = new Du3::Node;
    group->SetName("banner");
    // The node named "banner" comes first so that the lookup has to pass over it to reach the
    // mesh.
    for (Du3::Spatial* spatial : std::initializer_list<Du3::Spatial*>{group, banner, noFrom, noTo, bare, first, second})
        scene->AttachChild(spatial);
    // Kept to show that a failed replacement leaves slot 0 holding the same array.
    Du3::Vector2Array* noFromSet = noFrom->GetEffect()->GetUV(0);

    LogCapture log;
    run.GetGame().ApplyUvReplacements(scene, "Demo", "demo", "");
    // Pointer equality: after the replacement, slot 0 holds the very array of slot 1.
    EXPECT_EQ(banner->GetEffect()->GetUV(0), banner->GetEffect()->GetUV(1));
    EXPECT_EQ(noFrom->GetEffect()->GetUV(0), noFromSet);
    EXPECT_TRUE(log.Contains(L"cannot perform uv replacement, uvset 'uvset9' not found in mesh 'nofrom'"));
    EXPECT_TRUE(log.Contains(L"cannot perform uv replacement, uvset 'uvset9' not found in mesh 'noto'"));
    EXPECT_TRUE(log.Contains(L"mesh 'bare' without effect"));
    // Of two meshes named "twice", only the first is changed, and the duplicate is logged once.
    EXPECT_EQ(first->GetEffect()->GetUV(0), first->GetEffect()->GetUV(1));
    EXPECT_NE(second->GetEffect()->GetUV(0), second->GetEffect()->GetUV(1));
    EXPECT_TRUE(log.Contains(L"found more than one TriMeshes named 'twice'"));
    // Four lines: the two missing sets, the bare mesh and the duplicate name.
    EXPECT_EQ(log.Lines().size(), 4u);

    // Another track's group changes nothing.
    Du3::Pointer<Du3::TriMesh> other = Mesh("banner", {"uvset0", "uvset1"});
    Du3::Pointer<Du3::Node> otherScene = new Du3::Node;
    otherScene->AttachChild(other);
    // The group is chosen by edition and track together, so track "other" selects nothing.
    run.GetGame().ApplyUvReplacements(otherScene, "Demo", "other", "");
    EXPECT_NE(other->GetEffect()->GetUV(0), other->GetEffect()->GetUV(1));
}

TEST(GameStartTest, TextureReplacementsChangeEveryFileTextureOfTheName)
{
    GameInstallation installation;
    std::string config = GameInstallation::DefaultAppConfig();
    // 22 is the length of "</texturereplacements>", which the inserted text closes again.
    config.replace(config.find("</texturereplacements>"), 22, R"(<replacementgroup edition="Demo" track="demo">
      <texture id="Ad_Banner" imagefilename="textures/ad_demo.jpg" alphafilename="textures/ad_alpha.png"/>
    </replacementgroup>
  </texturereplacements>)");
    installation.SetAppConfig(config);
    GameRun run;
    ASSERT_TRUE(run.Start());
    KroTextureManager& textures = run.GetSystem().mpRenderer->GetTextureManager();
    // Registers a named texture backed by an image file with the renderer's texture manager, where
    // ApplyTextureReplacements looks for it.
    auto fileTexture = [&](const char* name, const char* file) {
        Du3::Pointer<Du3::Texture> texture = new Du3::Texture(new Du3::FileImageDefinition(file));
        texture->SetName(name);
        textures.AddTexture(texture);
        return texture;
    };
    Du3::Pointer<Du3::Texture> first = fileTexture("ad_banner", "textures/old.jpg");
    Du3::Pointer<Du3::Texture> second = fileTexture("AD_BANNER", "textures/old2.jpg");
    Du3::Pointer<Du3::Texture> other = fileTexture("snow", "textures/snow.jpg");
    Du3::Pointer<Du3::Texture> sliced = new Du3::Texture(new Du3::SlicedFileImageDefinition("textures/old.jpg", 4, 4));
    sliced->SetName("ad_banner");
    textures.AddTexture(sliced);

    // Run first for another track to show the group's track must match before anything changes.
    run.GetGame().ApplyTextureReplacements("Demo", "other", "");
    EXPECT_EQ(static_cast<Du3::FileImageDefinition*>(first->GetImageDefinition())->GetImageFileName(), "textures/old.jpg");
    run.GetGame().ApplyTextureReplacements("Demo", "demo", "");
    // The id "Ad_Banner" matches "ad_banner" and "AD_BANNER" alike, and the sliced texture also
    // gets both new file names.
    for (Du3::Texture* texture : {first.Get(), second.Get(), sliced.Get()}) {
        auto* file = static_cast<Du3::FileImageDefinition*>(texture->GetImageDefinition());
        EXPECT_EQ(file->GetImageFileName(), "textures/ad_demo.jpg");
        EXPECT_EQ(file->GetAlphaFileName(), "textures/ad_alpha.png");
    }
    // A texture of another name keeps its file.
    EXPECT_EQ(static_cast<Du3::FileImageDefinition*>(other->GetImageDefinition())->GetImageFileName(), "textures/snow.jpg");
}

// Track 3 becomes available once its scene file exists, checked at the time of the call rather
// than at start-up; track 4 stays unavailable.
TEST(GameStartTest, TracksAreAvailableWhenConfiguredAndTheirSceneExists)
{
    GameInstallation installation;
    GameRun run;
    ASSERT_TRUE(run.Start());
    Game& game = run.GetGame();
    EXPECT_FALSE(game.IsTrackAvailable(3));
    installation.Write("scene/demo/demo.wmof", "a scene");
    EXPECT_TRUE(game.IsTrackAvailable(3));
    EXPECT_FALSE(game.IsTrackAvailable(4));
}

TEST(GameStartTest, ReleasingF11ReloadsTheGuiDescriptionUnderDeveloper)
{
    GameInstallation installation;
    LogCapture log;
    GameRun run("-edition 1 -language en -developer -initialmode menumode");
    ASSERT_TRUE(run.Start());
    Game& game = run.GetGame();
    GameGui& gui = *game.GetGui();
    // The qualified GuiSystem:: calls run the base class's open and close directly, bypassing any
    // override in GameGui.
    auto playLabel = [&] {
        GuiDialog* dialog = gui.GuiSystem::OpenDialog("mainmenu");
        const std::wstring label = dialog ? dialog->GetElementText("play") : L"";
        gui.GuiSystem::CloseDialog(dialog, 0);
        return Narrow(label);
    };
    ASSERT_EQ(playLabel(), "Play");
    std::string description = GameInstallation::TreeFile("gui/gui.xml");
    // 16 is the length of text="menu_play", the attribute swapped for a literal label.
    description.replace(description.find("text=\"menu_play\""), 16, "text=\"Go skiing\"");
    installation.Write("gui/gui.xml", description);

    // The key press alone changes nothing; the reload happens on the release.
    run.GetSystem().PostEvent(std::make_unique<KeyEvent>(0, Key::F11, 0, true));
    ASSERT_TRUE(run.Frame());
    EXPECT_EQ(playLabel(), "Play");
    run.GetSystem().PostEvent(std::make_unique<KeyEvent>(0, Key::F11, 0, false));
    ASSERT_TRUE(run.Frame());
    EXPECT_EQ(playLabel(), "Go skiing");

    // A file that does not parse keeps the description there is.
    installation.Write("gui/gui.xml", "<gui><dialog id=\"mainmenu\"");
    log.Clear();
    run.GetSystem().PostEvent(std::make_unique<KeyEvent>(0, Key::F11, 0, false));
    ASSERT_TRUE(run.Frame());
    EXPECT_TRUE(log.Contains(L"could not load gui xml"));
    EXPECT_EQ(playLabel(), "Go skiing");
    // A further frame must still run after the failed reload.
    ASSERT_TRUE(run.Frame());
}

// Without -developer, releasing F11 leaves the description loaded at start-up in place.
TEST(GameStartTest, WithoutDeveloperF11IsAnOrdinaryKey)
{
    GameInstallation installation;
    GameRun run("-edition 1 -language en -initialmode menumode");
    ASSERT_TRUE(run.Start());
    std::string description = GameInstallation::TreeFile("gui/gui.xml");
    description.replace(description.find("text=\"menu_play\""), 16, "text=\"Go skiing\"");
    installation.Write("gui/gui.xml", description);
    run.GetSystem().PostEvent(std::make_unique<KeyEvent>(0, Key::F11, 0, false));
    ASSERT_TRUE(run.Frame());
    GuiDialog* dialog = run.GetGame().GetGui()->GuiSystem::OpenDialog("mainmenu");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Narrow(dialog->GetElementText("play")), "Play");
}

}
