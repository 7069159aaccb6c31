// A player's first session from the tree's own ./run: the splash, the main menu, the play menu,
// the track selection of a training (back and in again), the training race's start menu, back to
// the main menu and in again, a run down the demo track to the finish, its result, its replay
// watched to the end, back to the main menu, and exit. The run the profile stored replays to the
// same times in a headless race of another process.
#include "tests/e2e/RaceDriving.h"
#include "tests/e2e/Scenario.h"

#include "game/app/Game.h"
#include "game/app/GameProfileConfig.h"
#include "game/physics/SkierKey.h"
#include "game/race/RaceDataText.h"
#include "game/race/RaceLiveMode.h"
#include "game/race/StateRaceLiveFinished.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "platform/engine/KeyEventStream.h"
#include "platform/engine/Keys.h"

#include <tinyxml.h>

#include <sstream>

namespace e2e {
namespace {

// How long a run down the full demo track, or its replay, may take in the window.
constexpr auto kFullRun = std::chrono::seconds(240);

using Check = WindowHarness::Check;

// The tree's changes as git tells them; empty where git or the tree's history is missing.
std::string TreeStatus()
{
    std::string status;
    RunBriefly({"git", "-C", SKIRACE_SOURCE_DIR, "status", "--porcelain"}, {}, std::chrono::seconds(60), &status);
    return status;
}

// A picture held still: more than one colour on the screen, and the same as the shot before
// (the splash picture between its fades, not a blank window or a frame of a fade).
Check ShowsAStillPicture()
{
    auto previous = std::make_shared<Screenshot>();
    return [previous](const Screenshot& shot) {
        int differing = 0;
        for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3 * 97)
            differing += shot.rgb[i] != shot.rgb[0] || shot.rgb[i + 1] != shot.rgb[1];
        const bool still = shot.rgb == previous->rgb;
        *previous = shot;
        return still && differing > 100;
    };
}

// The training run the player's profile file holds for the track and weather, decoded, and its
// text; null when there is none (or the game is writing the file just then).
Du3::Pointer<RaceData> StoredTrainingRun(const fs::path& profileFile, int track, int weather, String* text = nullptr)
{
    TiXmlDocument document;
    if (!document.LoadFile(profileFile.c_str()))
        return nullptr;
    GameProfileConfig config;
    if (!config.Init(new TiXmlDocument(document)))
        return nullptr;
    GameProfile* profile = config.GetGameProfile(config.GetActive());
    String stored;
    if (!profile || !profile->GetTrainingRaceData(track, weather, stored))
        return nullptr;
    if (text)
        *text = stored;
    return DecodeRaceData(stored);
}

// Whether the run's key recording holds a press and a release of the key.
bool PressedAndReleased(const RaceData& run, int key)
{
    bool pressed = false, released = false;
    for (const KeyEventStream::KeyChange& change : run.GetKeyEvents()->GetChanges()) {
        pressed = pressed || (change.key == key && change.pressed);
        released = released || (pressed && change.key == key && !change.pressed);
    }
    return released;
}

// What the headless replay in another process printed: its run state, race time, checkpoint times.
struct ReplayedRun {
    int state = -1;
    int raceTime = -1;
    std::vector<int> checkpoints;
};

std::optional<ReplayedRun> ReplayInAnotherProcess(const fs::path& runFile)
{
    std::string output;
    const int code = RunBriefly({REPLAY_RUN_EXE, SKIRACE_BUILD_DATA_DIR, "1", runFile.string()}, {},
                                std::chrono::seconds(240), &output);
    if (code != 0) {
        ADD_FAILURE() << "the headless replay ended with " << code << ":\n" << output;
        return std::nullopt;
    }
    ReplayedRun replayed;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        int index = 0, time = 0;
        if (std::sscanf(line.c_str(), "state %d", &replayed.state) == 1)
            continue;
        if (std::sscanf(line.c_str(), "race time %d", &replayed.raceTime) == 1)
            continue;
        if (std::sscanf(line.c_str(), "checkpoint %d %d", &index, &time) == 2)
            replayed.checkpoints.push_back(time);
    }
    return replayed;
}

class TrainingScenario : public Scenario {
protected:
    // From the play menu by "training" and the track selection's "race" to the race's start
    // menu; the steps' names end in the suffix.
    void ToTheRaceStartMenu(const std::string& suffix)
    {
        ASSERT_TRUE(ClickElement("training" + suffix, "training"));
        ASSERT_TRUE(WaitForDialog("track selection" + suffix, kTrackSelection));
        ASSERT_TRUE(ClickElement("race" + suffix, "race"));
        ASSERT_TRUE(mReference->FramesUntilShown("menu")) << "the offscreen race has no start menu";
        ASSERT_TRUE(WaitForDialog("race start menu" + suffix, {"race", "menu"}, kStart));
    }
    // From the race's start menu by "menu" to the main menu.
    void ToTheMainMenu(const std::string& suffix)
    {
        ASSERT_TRUE(ClickElement("menu" + suffix, "menu"));
        ASSERT_TRUE(mReference->FramesUntilShown("exit")) << "the offscreen game did not return to its main menu";
        ASSERT_TRUE(WaitForDialog("main menu" + suffix, kMainMenu, kStart));
    }
};

TEST_F(TrainingScenario, FromTheRunScriptThroughATrainingRunItsResultAndReplayAndOut)
{
#ifndef SKIRACE_RUN_SCRIPT_BUILD
    GTEST_SKIP() << "./run plays in the tree's build folder, and this build is another one";
#endif
    const fs::path folder = mWork.Path() / "player";
    fs::create_directories(folder);
    WriteFileBytes((folder / "SystemConfig.xml").string(), SystemOptions(mGameServer.Port()));
    // The development run logs where it runs: the build's data folder.
    const fs::path log = fs::path(SKIRACE_BUILD_DATA_DIR) / "Game.log";
    fs::remove(log);
    ReadLog(log);
    const std::string statusBefore = TreeStatus();

    StartedProgram game({std::string(SKIRACE_SOURCE_DIR) + "/run", folder.string()}, SKIRACE_SOURCE_DIR, Environment(),
                        mShots / "run-output.txt");
    ASSERT_GT(game.Pid(), 0) << "./run did not start";
    mHarness->Watch(&game);
    ASSERT_TRUE(mHarness->FindWindow("game window", "SkiRace", kStart));
    EXPECT_TRUE(mHarness->WaitForScreen("splash", ShowsAStillPicture(), kStart));
    ASSERT_TRUE(mHarness->WaitForLog("menu loaded", "menu loaded", kStart));
    ASSERT_TRUE(WaitForDialog("main menu", kMainMenu));

    ASSERT_TRUE(ClickElement("play", "play"));
    ASSERT_TRUE(WaitForDialog("play menu", kPlayMenu));
    ASSERT_TRUE(ClickElement("training", "training"));
    ASSERT_TRUE(WaitForDialog("track selection", kTrackSelection));
    ASSERT_TRUE(ClickElement("back to the play menu", "back"));
    ASSERT_TRUE(WaitForDialog("play menu again", kPlayMenu));
    // The training race opens on its start menu; "menu" leads back to the main menu.
    ASSERT_NO_FATAL_FAILURE(ToTheRaceStartMenu(" again"));
    ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(" after the race"));

    // Into the race again, and down the track.
    ASSERT_TRUE(ClickElement("play for the run", "play"));
    ASSERT_TRUE(WaitForDialog("play menu for the run", kPlayMenu));
    ASSERT_NO_FATAL_FAILURE(ToTheRaceStartMenu(" for the run"));
    auto* race = dynamic_cast<RaceLiveMode*>(mReference->GetGame().GetRaceMode());
    ASSERT_NE(race, nullptr);
    const int track = race->GetTrackId();
    const int weather = race->GetWeather();
    const int checkpointCount = race->GetTrack().GetCheckpointPositions().GetQuantity();
    const fs::path profileFile = folder / "ProfileConfig.xml";
    EXPECT_EQ(StoredTrainingRun(profileFile, track, weather), nullptr) << "a run stored before the first one";
    RaceRegions regions;
    ASSERT_TRUE(RaceRegionsOf(*mReference, kWidth, kHeight, regions));
    const Screenshot startMenu = mHarness->Last();
    ASSERT_TRUE(ClickElement("start", "race"));
    // ./run plays the full demo track. The taps of left and right come while the skier still
    // pushes off the start, before it steers; on accelerate alone it would run straight on, off
    // the piste at each bend and put back after each fall, to the finish after about 97 s. So the
    // player steers by the radar after them: down the map along the line through the start, which
    // the bends swing round, about 45 to 55 s of race clock without a fall; the replay lasts as
    // long, and a loaded machine's window may draw them slower. Training counts a missed gate.
    RunEvidence evidence;
    evidence.toFinish = kFullRun;
    evidence.steerByTheRadar = true;
    evidence.finished = [&] {
        Du3::Pointer<RaceData> run = StoredTrainingRun(profileFile, track, weather);
        return run && run->GetRunState() != RUN_STATE_RUNNING;
    };
    ASSERT_TRUE(DriveRunToTheFinish(*mHarness, startMenu, regions, evidence));

    // The result page follows the finish by five seconds (the finish shot was taken a second or
    // more after it); the offscreen race shows it at once.
    const auto finishShot = std::chrono::steady_clock::now();
    race->SetState(race->GetFinishedState());
    mReference->TapKey(Key::Escape);
    ASSERT_EQ(race->GetFinishedState()->GetPage(), 1) << "the offscreen race shows no result page";
    ASSERT_TRUE(WaitForDialog("result", {"okay", "replay", "restart", "game"}, kScreen));
    const double resultAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - finishShot).count();
    std::printf("the result page showed %.1f s after the finish shot\n", resultAfter);

    // The replay, watched to its end: "restart" has the focus, "pause" is ghosted.
    const Screenshot result = mHarness->Last();
    ASSERT_TRUE(ClickElement("replay", "replay"));
    ASSERT_TRUE(mHarness->WaitForScreen("replaying", ShowsARace(result, regions), kStart));
    ASSERT_TRUE(WaitForDialog("replay at its end", {"restart", "pause", "game"}, kFullRun));
    EXPECT_TRUE(mReference->ShowsFocus(mHarness->Last(), "restart")) << "no focus frame round \"restart\"";
    ASSERT_TRUE(ClickElement("game", "game"));
    ASSERT_TRUE(mReference->FramesUntilShown("menu")) << "the offscreen race did not return to its start menu";
    ASSERT_TRUE(WaitForDialog("race start menu after the replay", {"race", "menu"}, kScreen));
    ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(" after the run"));
    // ./run became the game (exec): its exit is the game's.
    mHarness->Watch(nullptr);
    ASSERT_NO_FATAL_FAILURE(ExitFromTheMainMenu(game, log));
    // The player's files are in the folder given, the options written first kept.
    EXPECT_NE(ReadFileBytes((folder / "ProfileConfig.xml").string()).find("<profile"), std::string::npos);
    const std::string options = ReadFileBytes((folder / "SystemConfig.xml").string());
    EXPECT_NE(options.find("127.0.0.1:" + std::to_string(mGameServer.Port())), std::string::npos) << options;
    EXPECT_NE(options.find("\"plain\""), std::string::npos) << options;
    EXPECT_EQ(TreeStatus(), statusBefore);

    // The run the profile holds: finished, with the taps in its key recording, and replayed to
    // the same times in another process.
    String text;
    Du3::Pointer<RaceData> stored = StoredTrainingRun(profileFile, track, weather, &text);
    ASSERT_NE(stored, nullptr) << "no training run for track " << track << " and weather " << weather;
    EXPECT_EQ(stored->GetRunState(), RUN_STATE_FINISHED);
    // Accelerate is still held at the finish, where the recording ends.
    ASSERT_FALSE(stored->GetKeyEvents()->GetChanges().empty());
    EXPECT_EQ(stored->GetKeyEvents()->GetChanges()[0].key, SKIER_KEY_ACCELERATE);
    EXPECT_TRUE(PressedAndReleased(*stored, SKIER_KEY_LEFT));
    EXPECT_TRUE(PressedAndReleased(*stored, SKIER_KEY_RIGHT));
    ASSERT_GT(checkpointCount, 0);
    ASSERT_EQ(stored->GetCheckpointQuantity(), checkpointCount) << "not through every checkpoint";
    EXPECT_EQ(stored->GetRaceTimeMs(), stored->GetCheckpointTimeMs(stored->GetCheckpointQuantity() - 1));
    const fs::path runFile = mShots / "stored-run.txt";
    WriteFileBytes(runFile.string(), text.c_str());
    const std::optional<ReplayedRun> replayed = ReplayInAnotherProcess(runFile);
    ASSERT_TRUE(replayed.has_value());
    EXPECT_EQ(replayed->state, RUN_STATE_FINISHED);
    EXPECT_EQ(replayed->raceTime, stored->GetRaceTimeMs());
    std::vector<int> checkpoints;
    for (int i = 0; i < stored->GetCheckpointQuantity(); ++i)
        checkpoints.push_back(stored->GetCheckpointTimeMs(i));
    EXPECT_EQ(replayed->checkpoints, checkpoints);
}

} // namespace
} // namespace e2e
