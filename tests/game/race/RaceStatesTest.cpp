// The shared race states on a race without Game: the jump watch, the racing activation, the
// replay base with its skiers and clock, and the notice of a machine too slow.
#include "game/physics/RaceEvents.h"
#include "game/race/StateRaceBadPerformance.h"
#include "game/race/StateRaceLoading.h"
#include "game/race/StateRaceRacing.h"
#include "game/race/StateRaceReplay.h"
#include "game/race/StateRaceStarting.h"
#include "platform/engine/KroSystem.h"
#include "tests/game/race/ScriptedAvatar.h"

#include <gtest/gtest.h>

namespace {

// Each state's Rtti must carry its own name and the base shown here: loading derives from
// StateLoading, racing and replay share StateRaceWatcher, and starting and the bad-performance
// notice derive from ModeState directly. The last two checks confirm that a state keeps the race
// it was built with as its mode.
TEST(RaceStatesTest, EachStateNamesItsTypeAndItsBase)
{
    ScriptedRace race;
    StateRaceStarting starting(&race);
    StateRaceRacing racing(&race);
    StateRaceReplay replay(&race);
    // The table holds references, which is sound only because every state it names outlives the
    // loop.
    const struct {
        const ModeState& state;
        const char* name;
        const Du3::Rtti* base;
    } cases[] = {{*race.GetLoadingState(), "StateRaceLoading", &StateLoading::TYPE},
                 {*race.GetBadPerformanceState(), "StateRaceBadPerformance", &ModeState::TYPE},
                 {starting, "StateRaceStarting", &ModeState::TYPE},
                 {racing, "StateRaceRacing", &StateRaceWatcher::TYPE},
                 {replay, "StateRaceReplay", &StateRaceWatcher::TYPE}};
    for (const auto& c : cases) {
        EXPECT_STREQ(c.state.GetType().GetName(), c.name);
        EXPECT_EQ(c.state.GetType().GetBaseType(), c.base) << c.name;
    }
    EXPECT_STREQ(StateRaceWatcher::TYPE.GetName(), "StateRaceWatcher");
    EXPECT_EQ(StateRaceWatcher::TYPE.GetBaseType(), &ModeState::TYPE);
    EXPECT_EQ(racing.GetMode(), &race);
    EXPECT_EQ(race.GetLoadingState()->GetMode(), &race);
}

class WatchTest : public ::testing::Test {
protected:
    // The viewed skier is set before the state, so the racing activation picks up the watched
    // skier. The second update moves the clock on to 0.1345 s, which the jump tests read as 134
    // ms.
    void SetUp() override
    {
        watched = race.AddSkier("watched");
        other = race.AddSkier("other");
        race.SetViewedSkier(watched, VIEWCAMERA_ACTIVE);
        race.SetState(&racing);
        race.Update(1.0); // the race clock at 0.1 s
        race.Update(0.0345);
    }
    // Clearing the state here means the race holds no pointer to racing when racing, declared
    // after it, is destroyed first.
    void TearDown() override { race.SetState(nullptr); }

    ScriptedRace race;
    StateRaceRacing racing{&race};
    ScriptedAvatar* watched = nullptr;
    ScriptedAvatar* other = nullptr;
};

// These are the values straight after activation, before any jump event: landed, length 0, split
// counter -1, and no second skier or panels.
TEST_F(WatchTest, TheRacingActivationWatchesTheViewedSkierOnTheGroundFromTheStart)
{
    EXPECT_EQ(racing.GetWatchedSkier(), watched);
    EXPECT_TRUE(racing.IsLanded());
    EXPECT_EQ(racing.GetJumpLength(), 0.0);
    EXPECT_EQ(racing.GetLandingTime(), 0);
    EXPECT_EQ(racing.GetSplitCounter(), -1);
    EXPECT_EQ(racing.GetSplitStart(), 0);
    EXPECT_EQ(racing.GetSecondSkier(), nullptr);
    EXPECT_EQ(racing.GetJumpPanel(), nullptr);
    EXPECT_EQ(racing.GetTrackPositionPanel(), nullptr);
}

// Events of a skier other than the watched one return false, for take-off and landing alike, and
// leave every jump value as it was.
TEST_F(WatchTest, AnotherSkiersJumpChangesNothing)
{
    EXPECT_FALSE(race.HandleEvent(RaceJumpEvent(false, 0.0, other)));
    EXPECT_FALSE(race.HandleEvent(RaceJumpEvent(true, 12.0, other)));
    EXPECT_TRUE(racing.IsLanded());
    EXPECT_EQ(racing.GetJumpLength(), 0.0);
    EXPECT_EQ(racing.GetLandingTime(), 0);
}

// The landing time is stamped at take-off as well: 0.1345 s gives 134 ms. After 0.1 s more, the
// landing gives 234 ms.
TEST_F(WatchTest, TheWatchedSkiersTakeOffAndLandingAreNotedAtTheRaceTime)
{
    EXPECT_TRUE(race.HandleEvent(RaceJumpEvent(false, 0.0, watched)));
    EXPECT_FALSE(racing.IsLanded());
    EXPECT_EQ(racing.GetLandingTime(), 134);
    race.Update(0.1);
    EXPECT_TRUE(race.HandleEvent(RaceJumpEvent(true, 25.7, watched)));
    EXPECT_TRUE(racing.IsLanded());
    EXPECT_EQ(racing.GetJumpLength(), 25.7);
    EXPECT_EQ(racing.GetLandingTime(), 234);
    // A negative length counts as none.
    EXPECT_TRUE(race.HandleEvent(RaceJumpEvent(true, -3.0, watched)));
    EXPECT_EQ(racing.GetJumpLength(), 0.0);
    // Other events are not the watcher's.
    EXPECT_FALSE(race.HandleEvent(RaceCheckpointEvent(0, watched)));
}

// The global system pointer is set for the inner scope only. It is cleared after the block, once
// the race and its state are gone.
TEST(RaceStatesTest, TheRacingActivationHandsTheKeysToTheRaceUntilTheRaceIsLeft)
{
    KroSystem system;
    KroSystem::mpSystem = &system;
    {
        ScriptedRace race;
        StateRaceRacing racing(&race);
        // Building the state alone does not touch the switch. Only activation turns it off.
        EXPECT_TRUE(system.GetRacingSwitch());
        race.SetState(&racing);
        EXPECT_FALSE(system.GetRacingSwitch());
        // The base leaves the switch to the derived state; the race itself resets it when left.
        race.SetState(race.GetBadPerformanceState());
        EXPECT_FALSE(system.GetRacingSwitch());
        // Leaving the race turns the switch back on and drops its current state.
        race.NotifyDeactivation();
        EXPECT_TRUE(system.GetRacingSwitch());
        EXPECT_EQ(race.GetState(), nullptr);
    }
    KroSystem::mpSystem = nullptr;
}

class ReplayTest : public ::testing::Test {
protected:
    // The helper builds a recorded run with its checkpoint times in the order given and then its
    // total race time. The caller owns it through the returned pointer.
    static Du3::Pointer<RaceData> Run(std::initializer_list<int> checkpoints, int timeMs)
    {
        Du3::Pointer<RaceData> run = new RaceData(nullptr, 3, 2, 0, 0);
        for (int time : checkpoints)
            run->AddCheckpointTimeMs(time);
        run->SetRaceTimeMs(timeMs);
        return run;
    }
    void TearDown() override { race.SetState(nullptr); }

    ScriptedRace race;
    StateRaceReplay replay{&race};
};

// The race is paused before activation to show that the replay unpauses it. The skier added
// beforehand is gone afterwards, so the count of 2 is only the two replay skiers.
TEST_F(ReplayTest, TheReplayBuildsItsSkiersAndWatchesTheFirstThroughItsReplayCamera)
{
    race.AddSkier("before");
    race.Pause();
    // The second run gives the second replay skier, whose recorded run is checked against it
    // below.
    Du3::Pointer<RaceData> watched = Run({1000, 2000}, 2000), second = Run({1100}, 1100);
    replay.SetRuns(watched, second);
    race.SetState(&replay);
    ASSERT_EQ(race.GetSkierCount(), 2);
    auto* first = static_cast<ScriptedAvatar*>(replay.GetFirstReplaySkier());
    auto* ghost = static_cast<ScriptedAvatar*>(replay.GetSecondReplaySkier());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(first->GetRecordedRun(), watched.Get());
    EXPECT_EQ(ghost->GetRecordedRun(), second.Get());
    EXPECT_EQ(race.GetViewedSkier(), first);
    EXPECT_EQ(race.GetViewCameraMode(), VIEWCAMERA_REPLAY);
    EXPECT_EQ(race.GetHud(), 1);
    EXPECT_EQ(first->starts, 1);
    EXPECT_EQ(ghost->starts, 1);
    EXPECT_FALSE(race.IsPaused());
    EXPECT_EQ(first->soundLevel, 1.0f);
    EXPECT_EQ(replay.GetWatchedSkier(), first);

    // Deactivation releases both runs and turns the HUD off.
    race.SetState(nullptr);
    EXPECT_EQ(replay.GetRunToWatch(), nullptr);
    EXPECT_EQ(replay.GetSecondRun(), nullptr);
    EXPECT_EQ(race.GetHud(), 0);
    // The replay skiers stay with the race until its next RemoveAllSkiers.
    EXPECT_EQ(race.GetSkierCount(), 2);
}

// The shown time is the first skier's own run time held at the run's last checkpoint. For example,
// 1500 stays 1500, while 2600 and 9000 both show 2000.
TEST_F(ReplayTest, ThePanelClockStopsAtTheLastRecordedCheckpoint)
{
    replay.SetRuns(Run({1000, 2000}, 2000), nullptr);
    race.SetState(&replay);
    auto* first = static_cast<ScriptedAvatar*>(replay.GetFirstReplaySkier());
    ASSERT_NE(first, nullptr);
    const struct {
        int ownMs;
        int shownMs;
    } cases[] = {{0, 0}, {1500, 1500}, {2000, 2000}, {2600, 2000}, {9000, 2000}};
    for (const auto& c : cases) {
        first->GetOwnRun()->SetRaceTimeMs(c.ownMs);
        EXPECT_EQ(replay.GetShownTime(), c.shownMs) << c.ownMs;
    }
    EXPECT_EQ(race.GetHud(), 1);
}

// The own run is held at 900 ms while twelve updates move the race clock on. That lets the test
// tell which clock the split uses.
TEST_F(ReplayTest, ACheckpointOfTheFirstReplaySkierStartsItsSplit)
{
    replay.SetRuns(Run({1000}, 1000), Run({900}, 900));
    race.SetState(&replay);
    Avatar* first = replay.GetFirstReplaySkier();
    first->GetOwnRun()->SetRaceTimeMs(900);
    for (int i = 0; i < 12; ++i)
        race.Update(0.1);
    // A checkpoint of the second replay skier returns false and leaves the split start at 0.
    EXPECT_FALSE(race.HandleEvent(RaceCheckpointEvent(0, replay.GetSecondReplaySkier())));
    EXPECT_EQ(replay.GetSplitStart(), 0);
    // The split is timed on the race's clock, which runs on where the shown time stops.
    EXPECT_TRUE(race.HandleEvent(RaceCheckpointEvent(0, first)));
    // The split start is the race time truncated to whole milliseconds.
    EXPECT_EQ(replay.GetSplitStart(), int(race.GetRaceTime() * 1000.0));
    EXPECT_EQ(replay.GetSplitStart(), replay.GetSplitClock());
    EXPECT_GE(replay.GetSplitStart(), 1100);
}

// Starting the replay again leaves one skier in the race. The watch and the view both move to the
// new first skier, and the final update runs the replay with it.
TEST_F(ReplayTest, ARestartReplacesTheSkiersAndTheJumpWatchFollowsTheNewOne)
{
    replay.SetRuns(Run({1000}, 1000), nullptr);
    race.SetState(&replay);
    Avatar* before = replay.GetFirstReplaySkier();
    replay.StartReplay();
    Avatar* after = replay.GetFirstReplaySkier();
    EXPECT_EQ(race.GetSkierCount(), 1);
    EXPECT_TRUE(race.HasSkier(after));
    EXPECT_EQ(replay.GetWatchedSkier(), after);
    EXPECT_EQ(race.GetViewedSkier(), after);
    (void)before;
    race.Update(0.05);
}

// With no runs set, activation still turns the HUD on. Shown time and skier count stay 0, and an
// update runs with nothing to watch.
TEST_F(ReplayTest, AReplayWithoutARunStartsNoSkier)
{
    race.SetState(&replay);
    EXPECT_EQ(race.GetSkierCount(), 0);
    EXPECT_EQ(race.GetViewedSkier(), nullptr);
    EXPECT_EQ(replay.GetShownTime(), 0);
    race.Update(0.05);
    EXPECT_EQ(race.GetHud(), 1);
}

// Activating the notice pauses the race, mutes the skier's sound and hides the HUD.
TEST(RaceStatesTest, TheBadPerformanceNoticePausesTheRace)
{
    ScriptedRace race;
    ScriptedAvatar* skier = race.AddSkier();
    race.SetHudLayout(2, false);
    race.Update(0.05);
    race.SetState(race.GetBadPerformanceState());
    EXPECT_TRUE(race.IsPaused());
    EXPECT_EQ(skier->soundLevel, 0.0f);
    EXPECT_EQ(race.GetHud(), 0);
    // While paused, this update leaves the clock at the 0.05 s from the first update.
    race.Update(0.05);
    EXPECT_DOUBLE_EQ(race.GetRaceTime(), 0.05);
    // Without a GUI there is no dialog.
    EXPECT_EQ(race.GetBadPerformanceState()->GetDialog(), nullptr);
    // Clearing the state leaves the race with no pointer to the notice state.
    race.SetState(nullptr);
}

} // namespace
