// The training race end to end on the demo track: the real skier driven through the bound keys,
// the start, the run, the result pages, the stored best run, the ghost, the replay, the pause;
// a qualifying race's disqualification and online time; the developer keys.
#include "game/app/ClassRegistration.h"
#include "game/app/GameProfileConfig.h"
#include "game/menu/MenuMode.h"
#include "game/race/RaceDataText.h"
#include "game/race/StateRaceLiveDisqualified.h"
#include "game/race/StateRaceLiveFinished.h"
#include "game/race/StateRaceLiveNewGame.h"
#include "game/race/StateRaceLivePaused.h"
#include "game/race/StateRaceLiveReplay.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "game/race/StateRaceLiveStarting.h"
#include "game/app/StatRecord.h"
#include "platform/engine/KeyEvent.h"
#include "game/physics/SkierKey.h"
#include "platform/engine/KeyEventStream.h"
#include "platform/engine/Keys.h"
#include "platform/gui/GuiSystem.h"
#include "platform/gui/GuiDialog.h"
#include "tests/game/race/LiveRaceFixture.h"

#include <tinyxml.h>

using namespace LiveRace;

namespace {

// The training run stored for the demo track in the profile file on disk, decoded.
Du3::Pointer<RaceData> StoredOnDisk(const GameInstallation& installation)
{
    // The profile file is read fresh from disk, not from the in-memory profile, so a match proves
    // the run was written out; a failed load, a failed Init, a missing profile or no stored text
    // each return nullptr.
    TiXmlDocument document;
    if (!document.LoadFile(installation.UserFile("ProfileConfig.xml").c_str()))
        return nullptr;
    GameProfileConfig config;
    // Init is handed a heap copy of the parsed document; if it returns false the lookup ends with
    // nullptr.
    auto* copy = new TiXmlDocument(document);
    if (!config.Init(copy))
        return nullptr;
    // The active profile is queried with the same (3, 2) pair that the other tests pass to
    // GetTrainingRaceData and RemoveTrainingRaceData.
    auto* profile = config.GetGameProfile(config.GetActive());
    String text;
    if (!profile || !profile->GetTrainingRaceData(3, 2, text))
        return nullptr;
    // DecodeRaceData turns the stored text back into run data with checkpoint times and a run
    // state.
    return DecodeRaceData(text);
}

// Empty fixture: all setup and helpers come from LiveRaceTest, and the class only groups the
// training-race tests.
class TrainingRaceTest : public LiveRaceTest {};

TEST_F(TrainingRaceTest, ATrainingRunFinishesShowsItsResultAndIsStored)
{
    // One whole run as a player sees it: trees, shadows, spray and the full view distance.
    FullLook();
    Start();
    RaceLiveMode* race = Race();
    ASSERT_NE(race, nullptr);
    // The mode opens on its start menu with no skiers; skiers appear only once "race" is clicked,
    // as the assertions after the click show.
    ASSERT_EQ(race->GetState(), race->GetStartMenuState());
    EXPECT_EQ(race->GetSkierCount(), 0);
    GuiDialog* menu = race->GetStartMenuState()->GetDialog();
    ASSERT_NE(menu, nullptr);
    FadeIn(menu);
    Keep("live_startmenu.png");
    // Clicking "race" goes straight to Starting, closes the menu and creates the player skier;
    // there is no ghost because nothing is stored for the track yet.
    ASSERT_TRUE(Click(menu, "race"));
    ASSERT_EQ(race->GetState(), race->GetStartingState());
    EXPECT_FALSE(GetGame().GetGui()->IsOpen(menu));
    ASSERT_NE(race->GetPlayerSkier(), nullptr);
    EXPECT_EQ(race->GetGhostSkier(), nullptr);
    EXPECT_EQ(race->GetViewedSkier(), race->GetPlayerSkier());
    // HUD value 1 while starting; it becomes 4 on the blank result page and 0 once the result
    // dialog shows.
    EXPECT_EQ(race->GetHud(), 1);
    // The skier stands at the start until the start key.
    for (int i = 0; i < 10; ++i)
        run->Frame();
    // Ten frames without the start key leave the skier at zero steps, so Starting does not advance
    // the run by itself.
    EXPECT_EQ(StepsOf(race->GetPlayerSkier()), 0u);
    Keep("live_start.png");

    // kept makes Keep fire once, at the first callback at or past step 300; the line after the if
    // keeps it true for every later step.
    bool kept = false;
    // RunScript applies FinishingScript's key changes by step and calls the lambda with the step
    // number; the script must bring the race to Finished.
    RunScript(race, FinishingScript(), 6000, [&](unsigned step) {
        if (step >= 300 && !kept)
            Keep("live_racing.png");
        kept = kept || step >= 300;
    });
    ASSERT_EQ(race->GetState(), race->GetFinishedState());
    Avatar* player = race->GetPlayerSkier();
    ASSERT_NE(player, nullptr);
    // Three checkpoint times; the last is the finish time that the result row shows.
    const std::vector<int> times = CheckpointTimes(player->GetOwnRun());
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(player->GetRunState(), RUN_STATE_FINISHED);

    // Page 0 shows nothing for five seconds, then the result.
    StateRaceLiveFinished* finished = race->GetFinishedState();
    EXPECT_EQ(finished->GetPage(), 0);
    EXPECT_EQ(finished->GetPageCount(), 1);
    EXPECT_TRUE(finished->GetDialogs().empty());
    EXPECT_EQ(race->GetHud(), 4);
    // 48 frames of 0.1 s make 4.8 s, still inside the blank five seconds, so the page is still 0;
    // FramesUntil then allows at most 5 more frames of 0.1 s, so the page must turn between 4.8 s
    // and 5.3 s.
    for (int i = 0; i < 48; ++i)
        run->Frame(0.1);
    EXPECT_EQ(finished->GetPage(), 0);
    ASSERT_TRUE(run->FramesUntil([&] { return finished->GetPage() == 1; }, 5, 0.1));
    ASSERT_EQ(finished->GetDialogs().size(), 1u);
    GuiDialog* result = finished->GetDialogs()[0];
    // With no ghost only row 0 is filled: rank 1, the player's name and the finish time, while
    // name1 stays empty.
    EXPECT_EQ(result->GetName(), "race_result_train");
    EXPECT_EQ(race->GetHud(), 0);
    EXPECT_EQ(result->GetElementText("rank0"), L"1");
    EXPECT_EQ(result->GetElementText("name0"), player->GetPlayerName());
    EXPECT_EQ(result->GetElementText("time0"), FormatRaceTime(times.back(), 3));
    EXPECT_EQ(result->GetElementText("name1"), L"");
    FadeIn(result);
    Keep("live_result_train.png");

    // The run was stored when it finished, and the file holds it.
    Du3::Pointer<RaceData> stored = StoredOnDisk(installation);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(CheckpointTimes(stored), times);
    EXPECT_EQ(stored->GetRunState(), RUN_STATE_FINISHED);

    // "okay" returns to the start menu and removes the skiers; "menu" there hands control to the
    // game's menu mode.
    ASSERT_TRUE(Click(result, "okay"));
    EXPECT_EQ(race->GetState(), race->GetStartMenuState());
    EXPECT_EQ(race->GetSkierCount(), 0);
    ASSERT_TRUE(Click(race->GetStartMenuState()->GetDialog(), "menu"));
    EXPECT_EQ(run->CurrentMode(), static_cast<Mode*>(GetGame().GetMenuMode()));
}

} // namespace

namespace {

// The first page of the result (key 16 skips the five seconds), from the Finished state.
GuiDialog* ResultPage(LiveRaceTest& test, RaceLiveMode* race)
{
    // Returns nullptr unless the race is in Finished; TapEscape and one frame skip the blank wait,
    // and a dialog is returned only if page 1 shows exactly one.
    StateRaceLiveFinished* finished = race->GetFinishedState();
    if (race->GetState() != finished)
        return nullptr;
    test.TapEscape();
    test.run->Frame();
    return finished->GetPage() == 1 && finished->GetDialogs().size() == 1 ? finished->GetDialogs()[0] : nullptr;
}

} // namespace

TEST_F(TrainingRaceTest, ASecondRunRacesTheStoredRunAsItsGhostAndTiesIt)
{
    Start();
    RaceLiveMode* race = Race();
    ASSERT_NE(race, nullptr);
    // FinishedRun leaves a stored run behind, which the next start loads as the ghost.
    const std::vector<int> first = FinishedRun(race);
    ASSERT_EQ(first.size(), 3u);
    GuiDialog* result = ResultPage(*this, race);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(Click(result, "okay"));
    ASSERT_EQ(race->GetState(), race->GetStartMenuState());

    // Ghosts are shown by default, so the second "race" creates a ghost skier and a ghost panel
    // from the stored run, with the first run's times.
    EXPECT_TRUE(Profile().GetShowGhost());
    Act(race, "race");
    ASSERT_EQ(race->GetState(), race->GetStartingState());
    Avatar* ghost = race->GetGhostSkier();
    ASSERT_NE(ghost, nullptr);
    ASSERT_NE(race->GetGhost(), nullptr);
    EXPECT_EQ(CheckpointTimes(race->GetGhost()), first);
    EXPECT_NE(race->GetGhostPanel(), nullptr);
    bool kept = false;
    // The same script gives the same times, because the run is driven by key changes stamped by
    // step, not by frame timing.
    RunScript(race, FinishingScript(), 6000, [&](unsigned step) {
        if (step >= 240 && !kept)
            Keep("live_racing_ghost.png");
        kept = kept || step >= 240;
    });
    ASSERT_EQ(race->GetState(), race->GetFinishedState());
    Avatar* player = race->GetPlayerSkier();
    EXPECT_EQ(CheckpointTimes(player->GetOwnRun()), first);
    // The ghost re-ran the stored run to exactly its times.
    run->FramesUntil([&] { return ghost->GetCheckpointCount() == 3; }, 100);
    EXPECT_EQ(CheckpointTimes(ghost->GetOwnRun()), first);
    result = ResultPage(*this, race);
    ASSERT_NE(result, nullptr);
    // A tie puts the ghost first, in the ghost's colour.
    const ColorRGBA ghostColour = GetGame().GetGui()->GetColor("ghost");
    const ColorRGBA playerColour = GetGame().GetGui()->GetColor("player");
    EXPECT_EQ(result->GetElementText("time0"), FormatRaceTime(first.back(), 3));
    EXPECT_EQ(result->GetElementText("time1"), FormatRaceTime(first.back(), 3));
    EXPECT_EQ(result->GetElementText("rank1"), L"2");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(result->GetElementByID("first" + std::to_string(i))->GetColor(), ghostColour) << i;
        EXPECT_EQ(result->GetElementByID("second" + std::to_string(i))->GetColor(), playerColour) << i;
    }
    FadeIn(result);
    Keep("live_result_train_ghost.png");

}

class ReplayTest : public LiveRaceTest {
protected:
    // A finished run stored, the next run beside it as the ghost given up after 700 steps
    // through the pause's "replay": both replay, at frames of frame seconds after restarts.
    void ReplayBesideTheGhost(double frame, int restarts)
    {
        Start();
        RaceLiveMode* race = Race();
        ASSERT_NE(race, nullptr);
        const std::vector<int> first = FinishedRun(race);
        ASSERT_EQ(first.size(), 3u);
        // SetState jumps back to the start menu without going through the result pages; the stored
        // run then becomes the ghost of the next start.
        race->SetState(race->GetStartMenuState());
        Act(race, "race");
        ASSERT_NE(race->GetGhostSkier(), nullptr);
        // Holding accelerate for one step frame starts the run and moves Starting to Racing.
        Control(race, RaceLiveMode::CONTROL_ACCELERATE, true);
        run->Frame(kStepFrame);
        ASSERT_EQ(race->GetState(), race->GetRacingState());
        Avatar* player = race->GetPlayerSkier();
        const std::vector<ScriptKey> script = FinishingScript();
        size_t next = 0;
        // The script is fed by hand instead of through RunScript so the run can be cut off at 700
        // steps: each key change whose step has been reached is applied before the next frame, and
        // the loop also ends if the race leaves Racing.
        while (StepsOf(player) < 700 && race->GetState() == race->GetRacingState()) {
            for (; next < script.size() && script[next].step <= StepsOf(player); ++next)
                Control(race, script[next].control, script[next].pressed);
            run->Frame(kStepFrame);
        }
        TapEscape();
        run->Frame(kStepFrame);
        ASSERT_EQ(race->GetState(), race->GetPausedState());
        Control(race, RaceLiveMode::CONTROL_ACCELERATE, false);
        // Cut off at 700 steps, the run has crossed only the first checkpoint, so it holds one
        // time.
        const std::vector<int> given = CheckpointTimes(player->GetOwnRun());
        ASSERT_EQ(given.size(), 1u);
        // "replay" from the pause replays the given-up run next to the stored one, with the
        // replay's own clock running.
        ASSERT_TRUE(Click(race->GetPausedState()->GetDialog(), "replay"));

        StateRaceLiveReplay* replay = race->GetReplayState();
        ASSERT_EQ(race->GetState(), replay);
        GuiDialog* buttons = replay->GetDialog();
        ASSERT_NE(buttons, nullptr);
        EXPECT_FALSE(race->IsPaused());
        // Each restart waits up to 1000 frames for the first replay skier's first checkpoint, then
        // clicks "restart"; one frame later a first replay skier exists again with no checkpoints,
        // so the replay is rewound.
        for (int i = 0; i < restarts; ++i) {
            run->FramesUntil([&] { return replay->GetFirstReplaySkier()->GetCheckpointCount() == 1; }, 1000, frame);
            ASSERT_TRUE(Click(buttons, "restart"));
            run->Frame(frame);
            ASSERT_NE(replay->GetFirstReplaySkier(), nullptr);
            EXPECT_EQ(replay->GetFirstReplaySkier()->GetCheckpointCount(), 0);
        }
        Avatar* watched = replay->GetFirstReplaySkier();
        Avatar* second = replay->GetSecondReplaySkier();
        ASSERT_NE(watched, nullptr);
        ASSERT_NE(second, nullptr);
        // The camera follows the first replay skier, the given-up run, in replay view.
        EXPECT_EQ(race->GetViewedSkier(), watched);
        EXPECT_EQ(race->GetViewCameraMode(), VIEWCAMERA_REPLAY);
        // The watched run stops where it was given up while the second, stored run goes on to all
        // three checkpoints; both reproduce their recorded times even though the frame length
        // differs from the recording's.
        ASSERT_TRUE(run->FramesUntil(
            [&] { return watched->GetRunState() == RUN_STATE_STOPPED && second->GetCheckpointCount() == 3; }, 3000,
            frame));
        EXPECT_EQ(CheckpointTimes(watched->GetOwnRun()), given);
        EXPECT_EQ(CheckpointTimes(second->GetOwnRun()), first);
        // The watched run's end offers the restart and takes the pause away.
        EXPECT_TRUE(buttons->GetElementByID("restart")->HasFocus());
        EXPECT_TRUE(buttons->GetElementByID("pause")->IsGhosted());
        Keep("live_replay.png");
        // "game" leaves the replay for the start menu.
        ASSERT_TRUE(Click(buttons, "game"));
        EXPECT_EQ(race->GetState(), race->GetStartMenuState());
    }
};

TEST_F(ReplayTest, BothRunsReplayAtThirtiethsOfASecond)
{
    // Frames of 1/30 s with no restart.
    ReplayBesideTheGhost(1.0 / 30.0, 0);
}

TEST_F(ReplayTest, BothRunsReplayAtTenthsOfASecondAfterTwoRestarts)
{
    // Coarser 0.1 s frames and two rewinds must still give the same times.
    ReplayBesideTheGhost(0.1, 2);
}

TEST_F(ReplayTest, ATapWithinOneFrameSteersForAStepAndReplaysExactly)
{
    Start();
    RaceLiveMode* race = Race();
    ASSERT_NE(race, nullptr);
    Act(race, "race");
    Control(race, RaceLiveMode::CONTROL_ACCELERATE, true);
    run->Frame(kStepFrame);
    ASSERT_EQ(race->GetState(), race->GetRacingState());
    // The extra 5 ms moves later frames off the step boundaries.
    run->Frame(kStepFrame + 0.005);
    Avatar* player = race->GetPlayerSkier();
    ASSERT_NE(player, nullptr);
    while (StepsOf(player) < 150)
        run->Frame(kStepFrame);
    // Pressed and released between two polls, before a frame too short for a step.
    const int left = Binding(race, RaceLiveMode::CONTROL_LEFT);
    const unsigned tapped = StepsOf(player);
    Key(left, true);
    Key(left, false);
    run->Frame(0.001);
    EXPECT_EQ(StepsOf(player), tapped);
    while (StepsOf(player) < 700 && race->GetState() == race->GetRacingState())
        run->Frame(kStepFrame);
    ASSERT_EQ(race->GetState(), race->GetRacingState());
    // The recorded key stream still holds the tap: a press stamped with the step current at the
    // tap and a release at a later step, so the skier steered for at least one step instead of
    // losing the tap.
    std::vector<KeyEventStream::KeyChange> steering;
    for (const KeyEventStream::KeyChange& change : player->GetOwnRun()->GetKeyEvents()->GetChanges())
        if (change.key == SKIER_KEY_LEFT)
            steering.push_back(change);
    ASSERT_EQ(steering.size(), 2u);
    EXPECT_EQ(steering[0], (KeyEventStream::KeyChange{int32_t(tapped), SKIER_KEY_LEFT, true}));
    EXPECT_FALSE(steering[1].pressed);
    EXPECT_GT(steering[1].step, steering[0].step);

    TapEscape();
    run->Frame(kStepFrame);
    ASSERT_EQ(race->GetState(), race->GetPausedState());
    Control(race, RaceLiveMode::CONTROL_ACCELERATE, false);
    const std::vector<int> given = CheckpointTimes(player->GetOwnRun());
    ASSERT_EQ(given.size(), 1u);
    // The replay, run at 1/30 s frames, must end with the live run's checkpoint times and the same
    // distance.
    const int distance = player->GetDistance();
    ASSERT_TRUE(Click(race->GetPausedState()->GetDialog(), "replay"));
    StateRaceLiveReplay* replay = race->GetReplayState();
    ASSERT_EQ(race->GetState(), replay);
    Avatar* watched = replay->GetFirstReplaySkier();
    ASSERT_NE(watched, nullptr);
    // Other frames than the run's: the replay is the same run all the same.
    ASSERT_TRUE(run->FramesUntil([&] { return watched->GetRunState() == RUN_STATE_STOPPED; }, 3000, 1.0 / 30.0));
    EXPECT_EQ(CheckpointTimes(watched->GetOwnRun()), given);
    EXPECT_EQ(watched->GetDistance(), distance);
}

TEST_F(ReplayTest, PauseStopsTheReplaysClockAndShowsPlay)
{
    Start();
    RaceLiveMode* race = Race();
    ASSERT_NE(race, nullptr);
    Act(race, "race");
    Control(race, RaceLiveMode::CONTROL_ACCELERATE, true);
    run->Frame(kStepFrame);
    // The run must reach 200 steps within 1000 frames; it is then paused and opened as a replay.
    ASSERT_TRUE(run->FramesUntil([&] { return StepsOf(race->GetPlayerSkier()) >= 200; }, 1000, kStepFrame));
    TapEscape();
    run->Frame(kStepFrame);
    Control(race, RaceLiveMode::CONTROL_ACCELERATE, false);
    ASSERT_TRUE(Click(race->GetPausedState()->GetDialog(), "replay"));
    GuiDialog* buttons = race->GetReplayState()->GetDialog();
    ASSERT_NE(buttons, nullptr);
    run->Frame();
    // "pause" stops the clock and shows "play"; again, it runs and shows "pause".
    ASSERT_TRUE(Click(buttons, "pause"));
    EXPECT_TRUE(race->IsPaused());
    EXPECT_EQ(buttons->GetElementText("pause"), GetGame().GetGui()->GetText("play", "replay"));
    // The race time is taken while the replay is paused: ten frames leave it equal, and after
    // "pause" is clicked again one frame makes it grow.
    const double stands = race->GetRaceTime();
    for (int i = 0; i < 10; ++i)
        run->Frame();
    EXPECT_EQ(race->GetRaceTime(), stands);
    ASSERT_TRUE(Click(buttons, "pause"));
    EXPECT_FALSE(race->IsPaused());
    EXPECT_EQ(buttons->GetElementText("pause"), GetGame().GetGui()->GetText("pause", "replay"));
    run->Frame();
    EXPECT_GT(race->GetRaceTime(), stands);
    // Key 16 pauses too; "game" goes on and leads to the start menu.
    TapEscape();
    run->Frame();
    EXPECT_TRUE(race->IsPaused());
    ASSERT_TRUE(Click(buttons, "game"));
    EXPECT_FALSE(race->IsPaused());
    EXPECT_EQ(race->GetState(), race->GetStartMenuState());
}

TEST_F(TrainingRaceTest, APauseStopsTheRunWhichThenGoesOnAsIfNothingHappened)
{
    Start();
    RaceLiveMode* race = Race();
    ASSERT_NE(race, nullptr);
    // A reference run with no pause; the paused run below must end with exactly these times.
    const std::vector<int> unpaused = FinishedRun(race);
    ASSERT_EQ(unpaused.size(), 3u);
    race->SetState(race->GetStartMenuState());

    Act(race, "race");
    StateRaceLiveRacing* racing = race->GetRacingState();
    bool paused = false;
    RunScript(race, FinishingScript(), 6000, [&](unsigned) {
        // While the first checkpoint's split time shows, past the first five seconds.
        if (paused || race->GetHud() != 3 || race->GetPlayerSkier()->GetRaceTime() <= 5000)
            return;
        paused = true;
        // Split start and counter are saved before the pause to check that resuming carries them
        // on unchanged.
        const int splitStart = racing->GetSplitStart();
        const int splitCounter = racing->GetSplitCounter();
        TapEscape();
        run->Frame(kStepFrame);
        ASSERT_EQ(race->GetState(), race->GetPausedState());
        // GetRacingSwitch is true while paused and false again after resuming.
        EXPECT_TRUE(run->GetSystem().GetRacingSwitch());
        GuiDialog* dialog = race->GetPausedState()->GetDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetName(), "race_paused");
        EXPECT_FALSE(dialog->GetElementText("song_name").empty());
        // The pause dialog shows the playing song as the file name of the current song, and that
        // text is not empty.
        EXPECT_EQ(dialog->GetElementText("song_name"), SongFileName(GetCurrentSongName(race)));
        const double time = race->GetRaceTime();
        const unsigned steps = StepsOf(race->GetPlayerSkier());
        // Twenty 0.1 s frames while paused change neither the race time nor the step count.
        for (int i = 0; i < 20; ++i)
            run->Frame(0.1);
        EXPECT_EQ(race->GetRaceTime(), time);
        EXPECT_EQ(StepsOf(race->GetPlayerSkier()), steps);
        EXPECT_TRUE(race->IsPaused());
        FadeIn(dialog);
        Keep("live_paused.png");
        // Going on, the split time still shows, from where it was.
        TapEscape();
        run->Frame(kStepFrame);
        ASSERT_EQ(race->GetState(), race->GetRacingState());
        EXPECT_FALSE(run->GetSystem().GetRacingSwitch());
        EXPECT_EQ(racing->GetSplitStart(), splitStart);
        EXPECT_EQ(racing->GetSplitCounter(), splitCounter);
        EXPECT_EQ(race->GetHud(), 3);
    });
    EXPECT_TRUE(paused);
    ASSERT_EQ(race->GetState(), race->GetFinishedState());
    // The pause left no trace on the run: its checkpoint times equal the unpaused run's.
    EXPECT_EQ(CheckpointTimes(race->GetPlayerSkier()->GetOwnRun()), unpaused);
}

TEST_F(TrainingRaceTest, LeavingThePausedRunStoresTheRunGivenUp)
{
    Start();
    RaceLiveMode* race = Race();
    ASSERT_NE(race, nullptr);
    // Each pause button is tried from a fresh start; the stored run is removed first, so whatever
    // is found afterwards comes from this run.
    for (const char* button : {"restart", "replay", "game"}) {
        Profile().RemoveTrainingRaceData(3, 2);
        race->SetState(race->GetStartMenuState());
        Act(race, "race");
        ASSERT_EQ(race->GetState(), race->GetStartingState()) << button;
        Control(race, RaceLiveMode::CONTROL_ACCELERATE, true);
        run->Frame(kStepFrame);
        ASSERT_EQ(race->GetState(), race->GetRacingState()) << button;
        run->FramesUntil([&] { return StepsOf(race->GetPlayerSkier()) >= 100; });
        TapEscape();
        run->Frame();
        ASSERT_EQ(race->GetState(), race->GetPausedState()) << button;
        Control(race, RaceLiveMode::CONTROL_ACCELERATE, false);
        // The race time in ms at the pause, to be compared with the stored run's.
        const int time = race->GetPlayerSkier()->GetRaceTime();
        ASSERT_TRUE(Click(race->GetPausedState()->GetDialog(), button)) << button;
        String text;
        // Every button stores the unfinished run with that time and a RUNNING state, read back
        // here from the in-memory profile rather than from disk.
        ASSERT_TRUE(Profile().GetTrainingRaceData(3, 2, text)) << button;
        Du3::Pointer<RaceData> stored = DecodeRaceData(text);
        ASSERT_NE(stored, nullptr) << button;
        EXPECT_EQ(stored->GetRaceTimeMs(), time) << button;
        EXPECT_EQ(stored->GetRunState(), RUN_STATE_RUNNING) << button;
        // Afterwards the HUD value is 1 for "replay" and "restart" and 0 for "game".
        EXPECT_EQ(race->GetHud(), std::string(button) == "replay" ? 1 : (std::string(button) == "restart" ? 1 : 0))
            << button;
        // "restart" leads to Starting, "replay" to Replay and "game" to the start menu.
        ModeState* expected = std::string(button) == "restart"  ? static_cast<ModeState*>(race->GetStartingState())
                              : std::string(button) == "replay" ? static_cast<ModeState*>(race->GetReplayState())
                                                                : static_cast<ModeState*>(race->GetStartMenuState());
        EXPECT_EQ(race->GetState(), expected) << button;
    }
}

class QualifyingRaceTest : public LiveRaceTest {};

TEST_F(QualifyingRaceTest, AMissedGateDisqualifiesCountsAStartAndRestartsByTheCreditLeft)
{
    Start();
    RaceLiveMode* race = Race(1);
    ASSERT_NE(race, nullptr);
    // Queued stats are drained first, so the single record checked later comes from this start.
    StatRecord dropped;
    while (Profile().PopStat(dropped)) {
    }
    // The second argument of SetCredit reappears as the run's credit after disqualification.
    race->SetCredit(700.0, 1234);
    Act(race, "race");
    ASSERT_EQ(race->GetState(), race->GetStartingState());
    using M = RaceLiveMode;
    // The script ends in the Disqualified state, with right still held.
    RunScript(race, {{150, M::CONTROL_LEFT, true}, {260, M::CONTROL_LEFT, false}, {400, M::CONTROL_RIGHT, true}});
    ASSERT_EQ(race->GetState(), race->GetDisqualifiedState());
    EXPECT_EQ(race->GetPlayerSkier()->GetRunState(), RUN_STATE_DISQUALIFIED);
    EXPECT_EQ(race->GetPlayerSkier()->GetOwnRun()->GetCredit(), 1234);
    GuiDialog* dialog = race->GetDisqualifiedState()->GetDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetName(), "race_disqualified");
    EXPECT_EQ(race->GetHud(), 0);
    // Exactly one stat record: tournament id -1, one start and no finish.
    ASSERT_EQ(Profile().GetStatCount(), 1);
    StatRecord record;
    ASSERT_TRUE(Profile().PopStat(record));
    EXPECT_EQ(record.tournamentId, -1);
    EXPECT_EQ(record.starts, 1);
    EXPECT_EQ(record.finishes, 0);
    // For three seconds the player still steers, then the race pauses.
    Control(race, RaceLiveMode::CONTROL_RIGHT, false);
    run->Frame(kStepFrame);
    EXPECT_EQ(race->GetKeyState(RaceLiveMode::CONTROL_RIGHT), 0);
    EXPECT_FALSE(race->IsPaused());
    // The pause must come within 200 frames, after the state's end time and less than 0.1 s past
    // it; a right press during the pause leaves the key state at 0.
    const double end = race->GetDisqualifiedState()->GetEndTime();
    ASSERT_TRUE(run->FramesUntil([&] { return race->IsPaused(); }, 200));
    EXPECT_GT(race->GetRaceTime(), end);
    EXPECT_LT(race->GetRaceTime(), end + 0.1);
    Control(race, RaceLiveMode::CONTROL_RIGHT, true);
    run->Frame();
    EXPECT_EQ(race->GetKeyState(RaceLiveMode::CONTROL_RIGHT), 0);
    Control(race, RaceLiveMode::CONTROL_RIGHT, false);
    Keep("live_disqualified.png");

    // More than 660 s left: restart at once; else a new game is asked for.
    ASSERT_TRUE(race->HasCreditTime(660.0));
    ASSERT_TRUE(Click(dialog, "restart"));
    EXPECT_EQ(race->GetState(), race->GetStartingState());
    // SetState returns to Disqualified so the second case uses the same dialog.
    race->SetState(race->GetDisqualifiedState());
    race->SetCredit(660.0, 1234);
    ASSERT_TRUE(Click(race->GetDisqualifiedState()->GetDialog(), "restart"));
    EXPECT_EQ(race->GetState(), race->GetNewGameState());
}

TEST_F(QualifyingRaceTest, TheOnlineTimeRunsOutOnlyBelowZeroAndThePauseOnlyShowsIt)
{
    Start();
    RaceLiveMode* race = Race(1);
    ASSERT_NE(race, nullptr);
    race->SetCredit(700.0, 99);
    Act(race, "race");
    // The online deadline is set at the start: 660 s after the application clock at that moment.
    const int deadline = race->GetStartingState()->GetOnlineDeadline();
    EXPECT_EQ(deadline, RaceLiveMode::GetApplicationSeconds() + 660);
    GuiSystem& gui = *GetGame().GetGui();
    // The application clock to a moment of the next frame.
    auto at = [&](double applicationTime) {
        run->GetClock().Advance(applicationTime - run->GetClock().GetTime() - kStepFrame);
        run->Frame(kStepFrame);
    };
    bool checked = false;
    RunScript(race, {}, 6000, [&](unsigned) {
        if (checked || !race->GetOnlineTimeHud())
            return;
        checked = true;
        GuiDialog* hud = race->GetOnlineTimeHud();
        // With 99.5 s left the HUD shows the same text as FormatRaceTime(100000, 0).
        at(deadline - 100 + 0.5);
        EXPECT_EQ(hud->GetElementText("time"), FormatRaceTime(100000, 0));
        // Half a second past the deadline the race still runs and the HUD shows 0.
        at(deadline + 0.5);
        ASSERT_EQ(race->GetState(), race->GetRacingState());
        EXPECT_EQ(hud->GetElementText("time"), FormatRaceTime(0, 0));
        Keep("live_online_time.png");
        // The pause shows the time out at 0 s left and stays.
        TapEscape();
        // The pause at +0.6 s shows the "timed_out" text, yet at +0.7 s the race is still paused,
        // not disqualified; resuming at +0.8 s shows 0 again.
        at(deadline + 0.6);
        ASSERT_EQ(race->GetState(), race->GetPausedState());
        EXPECT_EQ(hud->GetElementText("time"), gui.GetText("timed_out", "online"));
        at(deadline + 0.7);
        EXPECT_EQ(race->GetState(), race->GetPausedState());
        TapEscape();
        at(deadline + 0.8);
        ASSERT_EQ(race->GetState(), race->GetRacingState());
        EXPECT_EQ(hud->GetElementText("time"), FormatRaceTime(0, 0));
        // From +1.2 s the rest of the script must end in the Disqualified state.
        at(deadline + 1.2);
    });
    EXPECT_TRUE(checked);
    ASSERT_EQ(race->GetState(), race->GetDisqualifiedState());
    // After disqualification the HUD shows "timed_out"; once the race pauses, the HUD value is 0,
    // the online time HUD is gone and the dialog title is the timeout message.
    EXPECT_EQ(race->GetOnlineTimeHud()->GetElementText("time"), gui.GetText("timed_out", "online"));
    ASSERT_TRUE(run->FramesUntil([&] { return race->IsPaused(); }, 200));
    EXPECT_EQ(race->GetHud(), 0);
    EXPECT_EQ(race->GetOnlineTimeHud(), nullptr);
    std::wstring title;
    ASSERT_TRUE(gui.GetText(title, "message_passed_timeout"));
    EXPECT_EQ(race->GetDisqualifiedState()->GetDialog()->GetElementText("race_disqualified_title"), title);
}

class DeveloperRaceTest : public LiveRaceTest {};

TEST_F(DeveloperRaceTest, TheDeveloperKeysActOnThePlayerSkierOnly)
{
    // Started with the -developer argument, which the keys below rely on.
    Start(" -developer");
    RaceLiveMode* race = Race();
    ASSERT_NE(race, nullptr);
    // Without a player skier (the start menu) they do nothing.
    for (int key : {2, 3, 4}) {
        GetGame().HandleEvent(KeyEvent(0, key, 0, true));
        GetGame().HandleEvent(KeyEvent(0, key, 0, false));
        EXPECT_EQ(race->GetViewedSkier(), nullptr) << key;
    }
    Act(race, "race");
    Control(race, RaceLiveMode::CONTROL_ACCELERATE, true);
    run->Frame(kStepFrame);
    ASSERT_EQ(race->GetState(), race->GetRacingState());
    EXPECT_FALSE(run->GetSystem().GetRacingSwitch());
    Avatar* player = race->GetPlayerSkier();
    run->FramesUntil([&] { return StepsOf(player) >= 60; });
    // Releasing key 3 puts the view on the player in replay camera; pressing key 2 changes nothing
    // and releasing it returns to the active camera, so these keys act on release.
    GetGame().HandleEvent(KeyEvent(0, 3, 0, false));
    EXPECT_EQ(race->GetViewedSkier(), player);
    EXPECT_EQ(race->GetViewCameraMode(), VIEWCAMERA_REPLAY);
    GetGame().HandleEvent(KeyEvent(0, 2, 0, true));
    EXPECT_EQ(race->GetViewCameraMode(), VIEWCAMERA_REPLAY);
    GetGame().HandleEvent(KeyEvent(0, 2, 0, false));
    EXPECT_EQ(race->GetViewCameraMode(), VIEWCAMERA_ACTIVE);
    // Releasing key 4, then one frame, moves the player more than 20 units of track distance
    // ahead, and the race stays in Racing.
    const int before = player->GetTrackDistance();
    GetGame().HandleEvent(KeyEvent(0, 4, 0, false));
    run->Frame(kStepFrame);
    EXPECT_GT(player->GetTrackDistance(), before + 20);
    EXPECT_EQ(race->GetState(), race->GetRacingState());
    Control(race, RaceLiveMode::CONTROL_ACCELERATE, false);
}
