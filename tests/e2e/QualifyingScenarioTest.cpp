// A player's qualifying in the installed game, then its TV mode: the installation of the first
// release, the game started there; play, qualify (the installed updater's check finds it up to
// date), the login, the qualifying's box, the track selection, the race's start menu, a run down
// the demo track, the message pages, the ranking page, back to the start menu and out. Then the
// same installation in TV mode renders that run, which the server now serves as the best one,
// into numbered images.
#include "tests/e2e/InstalledGame.h"
#include "tests/e2e/RaceDriving.h"

#include "game/app/GameProfile.h"
#include "game/race/RaceDataText.h"
#include "game/race/RaceTvMode.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiInput.h"
#include "platform/image/ImageDecoder.h"

#include <algorithm>
#include <regex>

namespace e2e {
namespace {

using Command = FakeGameServer::Command;

const std::vector<std::string> kLogin = {"okay", "register", "back"};
const std::vector<std::string> kBox = {"okay"};
const std::vector<std::string> kStartMenu = {"track", "ski", "ghost", "friends", "sound", "race", "menu"};
const std::vector<std::string> kRanking = {"okay", "replay", "restart", "game"};
const std::vector<std::string> kTvMenu = {"batch", "exit"};

// The TV mode's window.
constexpr int kTvWidth = 320;
constexpr int kTvHeight = 240;

// Where the race places its ranking page and the TV mode its menu.
constexpr Placement kRankingPlace{1, 0, 0.05f};
constexpr Placement kTvMenuPlace{0, 2, 0.0f};

// The longest the TV mode may take to record the run.
constexpr auto kTvRecording = std::chrono::seconds(400);

// What the player types into the login.
const char kNickname[] = "Tamsin";
const char kPassword[] = "powder-7 day";

// The demo track's id and the weather of the first weather button.
constexpr int kTrack = 3;
constexpr int kWeather = 3;

// The command names of each request, the pending statistics that ride along left out.
std::vector<std::vector<std::string>> CommandNames(const std::vector<FakeGameServer::Request>& requests)
{
    std::vector<std::vector<std::string>> names;
    for (const FakeGameServer::Request& request : requests) {
        std::vector<std::string> own;
        for (const Command& command : request.commands)
            if (command.name != "stats_player")
                own.push_back(command.name);
        names.push_back(own);
    }
    return names;
}

// The name of the offscreen game's top dialog, for a failure's message.
std::string TopName(const OffscreenGame& game)
{
    return game.TopDialog() ? game.TopDialog()->GetName().Std() : std::string("none");
}

// The first command of that name the server was sent; null when none was.
const Command* FindCommand(const std::vector<FakeGameServer::Request>& requests, const std::string& name)
{
    for (const FakeGameServer::Request& request : requests)
        for (const Command& command : request.commands)
            if (command.name == name)
                return &command;
    return nullptr;
}

std::wstring WideText(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// The last image number the TV mode records of a run of that race time: one image per 16
// sub-frames of 1/400 s, a physics step every fourth sub-frame, and the replay stops in the
// update of the second step after the one whose start is the race time, whose sub-frame is not
// drawn. The race time is the step's start in the world's float step, truncated to ms, so the
// step is known to one step either way: the range of last numbers that gives.
std::pair<int, int> LastTvImages(int raceTimeMs)
{
    auto last = [](int steps) { return (4 * (steps + 2) - 1) / RaceTvMode::kSubFrames - 1; };
    const int steps = (raceTimeMs + 5) / 10;
    return {last(steps - 1), last(steps + 1)};
}

// How many pixels of the middle of a picture file (half its width and height) show the red of
// the skier's suit: none of the track, its fences, gates or sky is that red; -1 when the file is
// no picture.
int SkierRedPixels(const fs::path& file)
{
    const std::string bytes = ReadFileBytes(file.string());
    std::string error;
    ImagePtr image = DecodeImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                 String(file.string()), error);
    if (!image || image->GetFormat() == Image::L8)
        return -1;
    const int width = image->GetWidth(), height = image->GetHeight(), step = image->GetBytesPerPixel();
    int red = 0;
    for (int y = height / 4; y < height * 3 / 4; ++y) {
        for (int x = width / 4; x < width * 3 / 4; ++x) {
            const unsigned char* p = image->GetData() + (size_t(y) * size_t(width) + size_t(x)) * size_t(step);
            red += p[0] > 120 && p[1] < 60 && p[2] < 60;
        }
    }
    return red;
}

class QualifyingScenario : public InstalledGame {
protected:
    // The run down the demo track from the start menu: finished when the server has it.
    void RaceTheRun()
    {
        RaceRegions regions;
        ASSERT_TRUE(RaceRegionsOf(*mReference, kWidth, kHeight, regions));
        const Screenshot startMenu = mHarness->Last();
        ASSERT_TRUE(ClickInTheWindow("race the run", "race"));
        RunEvidence evidence;
        evidence.finished = [&] { return FindCommand(mGameServer.Requests(), "sendgame") != nullptr; };
        ASSERT_TRUE(DriveRunToTheFinish(*mHarness, startMenu, regions, evidence));
    }

    // The installed game, started as the updater starts it, playing in its window.
    std::unique_ptr<StartedProgram> StartTheGame(std::vector<std::string> options, const std::string& output)
    {
        options.insert(options.begin(), "./Game.exe");
        auto game = std::make_unique<StartedProgram>(options, mInstallation, InstalledEnvironment(), mShots / output);
        EXPECT_GT(game->Pid(), 0);
        mHarness->Watch(game.get());
        return game;
    }

    // Waits until the window shows the dialog the offscreen game opens by that name over what it
    // shows, placed as given; the offscreen dialog is closed again.
    bool WaitForOpenedDialog(const std::string& step, const char* name, const std::vector<std::string>& buttons,
                             Placement placement = {}, std::chrono::seconds timeout = kStart)
    {
        GuiDialog* dialog = mReference->OpenDialog(name, placement);
        const bool shown = dialog && WaitForDialog(step, buttons, timeout);
        if (dialog)
            mReference->CloseDialog(dialog);
        return shown;
    }

    // Clicks the element of the dialog the offscreen game opens by that name (placed as given)
    // in the window only: the offscreen game does not run the race the window's game ran.
    bool ClickInOpenedDialog(const std::string& step, const char* name, const char* id, Placement placement = {})
    {
        GuiDialog* dialog = mReference->OpenDialog(name, placement);
        int x = 0, y = 0;
        const bool found = dialog && mReference->Centre(id, x, y);
        if (dialog)
            mReference->CloseDialog(dialog);
        if (!found) {
            mHarness->Fail(step, std::string("the dialog ") + name + " has no element '" + id + "'");
            return false;
        }
        return mHarness->Click(step, x, y);
    }

    // The part of the qualifying after the login: the server's box, the track selection and the
    // race's start menu, in the window and offscreen alike.
    void ToTheStartMenu()
    {
        ASSERT_TRUE(mReference->FramesUntilDialog("messagebox"))
            << "no qualifying box offscreen: " << TopName(*mReference);
        ASSERT_TRUE(WaitForDialog("qualifying box", kBox, kStart));
        ASSERT_TRUE(ClickElement("okay to the qualifying", "okay"));
        ASSERT_TRUE(mReference->FramesUntilDialog("trackselection"))
            << "no track selection offscreen: " << TopName(*mReference);
        ASSERT_TRUE(WaitForDialog("track selection", kTrackSelection));
        ASSERT_TRUE(ClickElement("weather 3", "weather0"));
        ASSERT_TRUE(WaitForDialog("weather 3 chosen", kTrackSelection));
        ASSERT_TRUE(ClickElement("race", "race"));
        ASSERT_TRUE(mReference->FramesUntilDialog("startmenu_ski"))
            << "no start menu offscreen: " << TopName(*mReference);
        ASSERT_TRUE(WaitForDialog("race start menu", kStartMenu, kStart));
    }
};

TEST_F(QualifyingScenario, TheInstalledGameQualifiesAndItsTvModeRecordsTheRun)
{
    ASSERT_NO_FATAL_FAILURE(InstallTheFirstRelease());
    const fs::path log = mInstallation / "Game.log";
    ReadLog(log);

    std::unique_ptr<StartedProgram> game = StartTheGame(kUpdaterOptions, "game-output.txt");
    ASSERT_TRUE(mHarness->FindWindow("game window", "SkiRace", kStart));
    ASSERT_TRUE(mHarness->WaitForLog("menu loaded", "menu loaded", kStart));
    ASSERT_TRUE(WaitForDialog("main menu", kMainMenu));
    ASSERT_TRUE(ClickElement("play", "play"));
    ASSERT_TRUE(WaitForDialog("play menu", kPlayMenu));

    // Qualifying starts with the update check: the installed updater finds release 1 current.
    // The offscreen game has no updater beside it; it goes to the login as the check's answer
    // does.
    ASSERT_TRUE(ClickInTheWindow("qualify", "qualify"));
    ASSERT_TRUE(mHarness->WaitForLog("update check", "setting version hash", kStart));
    std::string versionHash;
    for (const std::string& text : LogTexts(log.string()))
        if (text.rfind("setting version hash ", 0) == 0)
            versionHash = text.substr(21);
    EXPECT_TRUE(std::regex_match(versionHash, std::regex("[0-9a-f]{32}"))) << versionHash;
    mReference->ToLogin();
    ASSERT_TRUE(WaitForDialog("login", kLogin));

    // The nickname has the keyboard; the password's input gets it by a click. The window shows
    // what the offscreen game shows with the same typed text: the password as stars, not as the
    // text itself.
    ASSERT_TRUE(mHarness->Type("nickname", kNickname));
    mReference->Type(WideText(kNickname));
    ASSERT_TRUE(ClickElement("password input", "password"));
    ASSERT_TRUE(mHarness->Type("password", kPassword));
    mReference->Type(WideText(kPassword));
    ASSERT_TRUE(WaitForDialog("login typed", {"nickname", "password", "okay"}));
    {
        auto* input = dynamic_cast<GuiInput*>(mReference->TopDialog()->GetElementByID("password"));
        ASSERT_NE(input, nullptr);
        input->SetMasked(false);
        mReference->Settle();
        EXPECT_FALSE(mReference->Shows(mHarness->Last(), mReference->Rectangles({"password"})))
            << "the window shows the password as typed";
        mReference->SaveFrame((mShots / "reference-login unmasked.png").string());
        input->SetMasked(true);
        mReference->Settle();
    }
    ASSERT_TRUE(ClickElement("okay to log in", "okay"));
    ASSERT_NO_FATAL_FAILURE(ToTheStartMenu());

    // The run, then the pages that follow it: the server's message, the ranking.
    ASSERT_NO_FATAL_FAILURE(RaceTheRun());
    ASSERT_TRUE(WaitForOpenedDialog("message page", "messagebox", kBox));
    ASSERT_TRUE(ClickInOpenedDialog("okay to the ranking", "messagebox", "okay"));
    ASSERT_TRUE(WaitForOpenedDialog("ranking page", "race_result", kRanking, kRankingPlace));
    // "game" leads to the start menu of a new game.
    ASSERT_TRUE(ClickInOpenedDialog("game", "race_result", "game", kRankingPlace));
    ASSERT_TRUE(WaitForDialog("start menu of the next game", kStartMenu, kStart));
    ASSERT_TRUE(ClickElement("menu", "menu"));
    ASSERT_TRUE(mReference->FramesUntilDialog("mainmenu"))
        << "the offscreen game did not return to its main menu: " << TopName(*mReference);
    ASSERT_TRUE(WaitForDialog("main menu after the qualifying", kMainMenu, kStart));
    mHarness->Watch(nullptr);
    // The offscreen game stays in its menu: the TV mode's menu is drawn over it below.
    ExitFromTheMainMenu(*game, log, false);
    fs::copy_file(log, mShots / "qualifying-Game.log", fs::copy_options::overwrite_existing);
    ASSERT_FALSE(HasFatalFailure());

    // What the server saw, in order (the run is sent with the next game's credit and ghost asked
    // for at once); every request as the player who logged in, with the hash of the typed
    // password and the client hash the check found.
    const std::vector<FakeGameServer::Request> requests = mGameServer.Requests();
    const std::vector<std::vector<std::string>> expected = {
        {"startqualifyingmode"}, {"newgame", "getghost"}, {"sendgame", "getranking", "newgame", "getghost"}};
    EXPECT_EQ(CommandNames(requests), expected);
    const std::string pass = GameProfile::HashPasswordModified(WideText(kPassword)).Std();
    for (const FakeGameServer::Request& request : requests) {
        EXPECT_EQ(request.Field("nick"), kNickname);
        EXPECT_EQ(request.Field("pass"), pass);
        EXPECT_EQ(request.Field("client"), versionHash);
        for (const Command& command : request.commands) {
            if (command.name == "newgame" || command.name == "getghost" || command.name == "getranking") {
                EXPECT_EQ(command.Get("track"), std::to_string(kTrack)) << command.name;
                EXPECT_EQ(command.Get("weather"), std::to_string(kWeather)) << command.name;
            }
        }
    }
    const Command* statistics = FindCommand(requests, "stats_player");
    ASSERT_NE(statistics, nullptr) << "the run's statistics were not sent";
    EXPECT_EQ(statistics->Get("track"), std::to_string(kTrack));
    EXPECT_EQ(statistics->Get("weather"), std::to_string(kWeather));
    EXPECT_EQ(statistics->Get("cnt_race_finished"), "1");
    const Command* sent = FindCommand(requests, "sendgame");
    ASSERT_NE(sent, nullptr);
    Du3::Pointer<RaceData> run = DecodeRaceData(String(sent->Get("data")));
    ASSERT_NE(run.Get(), nullptr) << "the sent run does not decode";
    EXPECT_EQ(run->GetRunState(), RUN_STATE_FINISHED);
    EXPECT_EQ(std::to_string(run->GetRaceTimeMs()), sent->Get("time"));
    EXPECT_EQ(run->GetTrack(), kTrack);
    EXPECT_EQ(run->GetWeather(), kWeather);
    EXPECT_EQ(run->GetRaceKind(), 1);
    EXPECT_EQ(std::to_string(run->GetCredit()), sent->Get("credit"));
    const std::vector<FakeGameServer::StoredRun> stored = mGameServer.Runs(FakeGameServer::Race::Track(kTrack, kWeather));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].nick, kNickname);

    const int raceTimeMs = run->GetRaceTimeMs();

    // TV mode in the same installation: the server serves that run as the best of the track.
    // It draws 400 sub-frames per second of the run, so it draws small and plain (no trees, no
    // shadows); the offscreen game is started again at that size for what its menu must show.
    const fs::path images = mWork.Path() / "tv";
    fs::create_directories(images);
    std::string options = ReadFileBytes((mInstallation / "SystemConfig.xml").string());
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    ASSERT_NE(options.find(size), std::string::npos) << options;
    options.replace(options.find(size), size.size(), std::to_string(kTvWidth) + "x" + std::to_string(kTvHeight));
    options.insert(options.find("</systemconfig>"), "  <option id=\"tvfolder\" value=\"" + images.string() +
                                                        "\"/>\n  <option id=\"effects\" value=\"0\"/>\n");
    WriteFileBytes((mInstallation / "SystemConfig.xml").string(), options);
    mReference.reset();
    mReference = std::make_unique<OffscreenGame>(SKIRACE_BUILD_DATA_DIR, kTvWidth, kTvHeight, mReferenceServer.Port());
    ASSERT_TRUE(mReference->ToMainMenu()) << "the game did not reach its main menu offscreen";
    const size_t requestsBefore = mGameServer.Requests().size();
    std::unique_ptr<StartedProgram> tv =
        StartTheGame({"-edition", "1", "-language", "en", "-initialmode", "tvmode", "-trackid", std::to_string(kTrack)},
                     "tv-output.txt");
    ASSERT_TRUE(mHarness->FindWindow("tv window", "SkiRace", kStart));
    ASSERT_TRUE(WaitForOpenedDialog("tv menu", "tvmenu", kTvMenu, kTvMenuPlace));
    ASSERT_TRUE(ClickInOpenedDialog("batch", "tvmenu", "batch", kTvMenuPlace));
    ASSERT_TRUE(mHarness->WaitForLog("tv recording", ": recording", kStart));
    ASSERT_TRUE(WaitForOpenedDialog("tv menu after the run", "tvmenu", kTvMenu, kTvMenuPlace, kTvRecording));
    mHarness->Watch(nullptr);
    ASSERT_TRUE(ClickInOpenedDialog("tv exit", "tvmenu", "exit", kTvMenuPlace));
    const std::optional<int> tvExit = tv->WaitForExit(std::chrono::seconds(60));
    ASSERT_TRUE(tvExit.has_value()) << "the TV mode did not end after exit";
    EXPECT_EQ(*tvExit, 0);
    fs::copy_file(log, mShots / "tv-Game.log", fs::copy_options::overwrite_existing);
    for (const std::string& text : LogTexts(log.string()))
        EXPECT_EQ(text.find("UNCAUGHT EXCEPTION"), std::string::npos) << text;
    const std::vector<FakeGameServer::Request> tvRequests = mGameServer.Requests();
    ASSERT_EQ(tvRequests.size(), requestsBefore + 1);
    EXPECT_EQ(CommandNames({tvRequests.back()}), std::vector<std::vector<std::string>>{{"getghost"}});

    // Images 0000 to N, one per 1/25 s of the run's race time, named after the track, the
    // tournament (none) and the rank.
    const std::string prefix = "track" + std::to_string(kTrack) + "_tournament-1_rank1_";
    std::vector<std::string> names = FolderNames(images);
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty()) << "no image was recorded";
    const auto [fewest, most] = LastTvImages(raceTimeMs);
    EXPECT_GE(int(names.size()) - 1, fewest) << "race time " << raceTimeMs << " ms";
    EXPECT_LE(int(names.size()) - 1, most) << "race time " << raceTimeMs << " ms";
    for (size_t i = 0; i < names.size(); ++i) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04d", int(i));
        EXPECT_EQ(names[i], prefix + digits + ".png");
    }
    fs::copy_file(images / names.front(), mShots / ("tv-" + names.front()));
    fs::copy_file(images / names.back(), mShots / ("tv-" + names.back()));
    // The first image shows the skier at the start (about 200 such pixels at this size; a
    // picture of the track without the skier has a few at most).
    EXPECT_GT(SkierRedPixels(images / names.front()), 100) << names.front();
}

} // namespace
} // namespace e2e
