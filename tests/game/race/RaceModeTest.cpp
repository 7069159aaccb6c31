// The race mode without a window and without Game: the frame's clock, the physics steps of
// scripted skiers with the events after each pass, transparency, pause, the time texts and
// cameras.
#include "game/physics/RaceEvents.h"
#include "game/race/RaceMode.h"
#include "platform/foundation/scene/Camera.h"
#include "runtime/LogCategory.h"
#include "tests/game/race/ScriptedAvatar.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

// The warning text that the step tests count: it is logged when a skier that is asked for its
// steps answers differently from the first one asked, unless the first answered zero.
const std::wstring kNotSynchronized = L"cars not synchronized, different number of steps needed";

TEST(RaceModeTest, AFrameAdvancesTheRaceClockByATenthOfASecondAtMost)
{
    ScriptedRace race;
    // Half a second of frame time is cut to a tenth, so the clock reads 0.1 and not 0.5; the 0.04
    // that follows is below the cap and is added whole, giving 0.14.
    race.Update(0.5);
    EXPECT_DOUBLE_EQ(race.GetRaceTime(), 0.1);
    race.Update(0.04);
    EXPECT_DOUBLE_EQ(race.GetRaceTime(), 0.14);
    // While paused, Update leaves the clock at 0.14.
    race.Pause();
    race.Update(0.05);
    EXPECT_DOUBLE_EQ(race.GetRaceTime(), 0.14);
}

// The steps each skier answers and its run state; the steps each then takes, and whether the
// disagreement is logged.
struct StepCase {
    const char* name;
    // Steps each skier's step question answers, in the order the skiers are added.
    std::vector<int> due;
    // Run state set on each skier before the frame; the cases use 2 for a stopped skier.
    std::vector<int> runStates;
    // Steps each skier is expected to have taken after one frame.
    std::vector<int> stepped;
    // How many times each skier is expected to be asked for its steps: once, or zero for a skier
    // with run state 2.
    std::vector<int> asked;
    // Whether kNotSynchronized is logged exactly once in that frame.
    bool error;
};

class RaceModeStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(RaceModeStepTest, EverySkierTakesTheFirstAnswersSteps)
{
    const StepCase& c = GetParam();
    CaptureLogger log;
    ScriptedRace race;
    std::vector<ScriptedAvatar*> skiers;
    for (size_t i = 0; i < c.due.size(); ++i) {
        ScriptedAvatar* skier = race.AddSkier();
        skier->stepsDue = c.due[i];
        skier->GetOwnRun()->SetRunState(c.runStates[i]);
        skiers.push_back(skier);
    }
    // One 0.05 s frame, below the 0.1 cap, so an asked skier's lastStepsTime is 0.05.
    race.Update(0.05);
    for (size_t i = 0; i < skiers.size(); ++i) {
        EXPECT_EQ(skiers[i]->steps, c.stepped[i]) << i;
        EXPECT_EQ(skiers[i]->stepQuestions, c.asked[i]) << i;
        if (c.asked[i]) {
            EXPECT_DOUBLE_EQ(skiers[i]->lastStepsTime, 0.05);
        }
        // Every skier, stopped or not, gets its frame and its transparency.
        EXPECT_EQ(skiers[i]->frames, 1) << i;
        EXPECT_EQ(skiers[i]->alpha, 1.0f) << i;
    }
    EXPECT_EQ(log.CountText(kNotSynchronized), c.error ? 1 : 0);
    // The physics statistics node only exists after a frame with at least one skier.
    EXPECT_EQ(race.GetStatistics().FindChild("RaceMode::Update physics") != nullptr, !c.due.empty());
}

// The cases' names become the test names. In "SecondDueNone" the first answer, 3, is taken by both
// skiers without a warning. In "FirstDueNone" the first answer, 0, makes both skiers take no steps
// and logs the warning. In "StoppedFirstDoesNotCount" the first skier is stopped, so the second
// skier's 2 becomes the answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, RaceModeStepTest,
    ::testing::Values(StepCase{"NoSkiers", {}, {}, {}, {}, false},
                      StepCase{"Agreeing", {2, 2}, {3, 3}, {2, 2}, {1, 1}, false},
                      StepCase{"FirstDueNone", {0, 3}, {3, 3}, {0, 0}, {1, 1}, true},
                      StepCase{"SecondDueNone", {3, 0}, {3, 3}, {3, 3}, {1, 1}, false},
                      StepCase{"Disagreeing", {2, 3}, {3, 3}, {2, 2}, {1, 1}, true},
                      StepCase{"FinishedStillSteps", {1, 1}, {0, 1}, {1, 1}, {1, 1}, false},
                      StepCase{"StoppedIsNeitherAskedNorStepped", {1, 5}, {3, 2}, {1, 0}, {1, 0}, false},
                      StepCase{"StoppedFirstDoesNotCount", {5, 2}, {2, 3}, {0, 2}, {0, 1}, false}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// A replay skier whose run has ended keeps stepping until it is more than the limit past the
// recorded run's time.
struct ReplayEndCase {
    // Run state of the replay skier's own run.
    int runState;
    // How many ms the own run's time lies past the recorded run's 10000 ms.
    int pastMs;
    bool stepped;
    // Run state expected after the frame: stopped once past the limit, otherwise unchanged.
    int stateAfter;
};

class ReplayEndTest : public ::testing::TestWithParam<ReplayEndCase> {};

TEST_P(ReplayEndTest, TheRaceStopsAReplayPastItsLimit)
{
    const ReplayEndCase& c = GetParam();
    ScriptedRace race;
    // The recorded run the replay skier plays back; its time of 10000 ms is what pastMs is
    // measured from.
    Du3::Pointer<RaceData> recorded = new RaceData(nullptr, 3, 2, 0, 0);
    recorded->SetRaceTimeMs(10000);
    ScriptedAvatar* replay = race.Add(new ScriptedAvatar(&race, recorded));
    replay->stepsDue = 1;
    replay->GetOwnRun()->SetRunState(c.runState);
    replay->GetOwnRun()->SetRaceTimeMs(10000 + c.pastMs);
    race.Update(0.01);
    EXPECT_EQ(replay->steps, c.stepped ? 1 : 0);
    EXPECT_EQ(replay->GetRunState(), c.stateAfter);
}

// The limit is exceeded only when strictly more: finished at 1000 past still steps, while 1001
// past is stopped. Disqualified runs work the same way at 5000. A running replay keeps stepping
// even 60000 past. The last case puts the own run at INT_MAX, and it still counts as past the
// limit.
INSTANTIATE_TEST_SUITE_P(Cases, ReplayEndTest,
                         ::testing::Values(ReplayEndCase{RUN_STATE_FINISHED, 1000, true, RUN_STATE_FINISHED},
                                           ReplayEndCase{RUN_STATE_FINISHED, 1001, false, RUN_STATE_STOPPED},
                                           ReplayEndCase{RUN_STATE_DISQUALIFIED, 5000, true, RUN_STATE_DISQUALIFIED},
                                           ReplayEndCase{RUN_STATE_DISQUALIFIED, 5001, false, RUN_STATE_STOPPED},
                                           ReplayEndCase{RUN_STATE_RUNNING, 60000, true, RUN_STATE_RUNNING},
                                           ReplayEndCase{RUN_STATE_FINISHED, INT_MAX - 10000, false,
                                                         RUN_STATE_STOPPED}));

TEST(RaceModeTest, TheRunEndLimits)
{
    EXPECT_EQ(RaceMode::GetRunEndLimit(RUN_STATE_FINISHED), 1000);
    EXPECT_EQ(RaceMode::GetRunEndLimit(RUN_STATE_DISQUALIFIED), 5000);
    EXPECT_EQ(RaceMode::GetRunEndLimit(RUN_STATE_STOPPED), 5000);
    EXPECT_EQ(RaceMode::GetRunEndLimit(RUN_STATE_RUNNING), 0);
    // States without a limit of their own, including an unknown -1, give 0.
    EXPECT_EQ(RaceMode::GetRunEndLimit(-1), 0);
}

TEST(RaceModeTest, EventsFollowEachPassInOrderAndOnePostedInAHandlerInTheSameCall)
{
    ScriptedRace race;
    ScriptedAvatar* a = race.AddSkier("a");
    ScriptedAvatar* b = race.AddSkier("b");
    // Each skier takes two steps, and each step posts a checkpoint event numbered with the skier's
    // step count so far.
    for (ScriptedAvatar* skier : {a, b}) {
        skier->stepsDue = 2;
        skier->onStep = [&race](ScriptedAvatar& self) { race.PostEvent(new RaceCheckpointEvent(self.steps, &self)); };
    }
    std::vector<std::string> seen;
    bool posted = false;
    race.onEvent = [&](const Event& event) {
        if (event.IsExactly(RaceJumpEvent::TYPE)) {
            seen.push_back("jump");
            return;
        }
        // Only checkpoint and jump events are posted in this test, so anything that is not a jump
        // is a checkpoint.
        const auto& checkpoint = static_cast<const RaceCheckpointEvent&>(event);
        auto* skier = static_cast<ScriptedAvatar*>(checkpoint.GetSkier());
        seen.push_back(skier->Name() + std::to_string(checkpoint.GetCheckpointIndex()) + " after " +
                       std::to_string(a->steps) + std::to_string(b->steps));
        if (!posted) {
            posted = true;
            race.PostEvent(new RaceJumpEvent(false, 0.0, b));
        }
    };
    race.Update(0.02);
    // Events are handled after each pass over all skiers, which is why "a1 after 11" shows both
    // skiers having stepped once. The jump posted while handling a1 is handled in the same
    // dispatch, after b1 and before the second pass.
    EXPECT_EQ(seen, (std::vector<std::string>{"a1 after 11", "b1 after 11", "jump", "a2 after 22", "b2 after 22"}));
    EXPECT_EQ(race.GetQueuedEventCount(), 0);
}

TEST(RaceModeTest, AHandlerThatRemovesEverySkierEndsTheFrameWithoutTouchingThem)
{
    std::vector<std::string> deaths, stepsTaken;
    ScriptedRace race;
    // Three skiers, each due three steps; each step posts an event, and each death is recorded in
    // deaths.
    for (const char* name : {"a", "b", "c"}) {
        ScriptedAvatar* skier = race.AddSkier(name, &deaths);
        skier->stepsDue = 3;
        skier->onStep = [&race, &stepsTaken](ScriptedAvatar& self) {
            stepsTaken.push_back(self.Name() + std::to_string(self.steps));
            race.PostEvent(new RaceCheckpointEvent(0, &self));
        };
    }
    // The events of b and c wait behind a's, whose handler removes every skier.
    race.onEvent = [&race](const Event&) { race.RemoveAllSkiers(); };
    race.Update(0.03);
    // Only the first pass runs: each skier steps once, and the removal stops the remaining steps.
    EXPECT_EQ(stepsTaken, (std::vector<std::string>{"a1", "b1", "c1"}));
    // Only a's event is handled; the queued events of b and c are dropped with the skiers, which
    // leaves the queue empty and no skier viewed.
    EXPECT_EQ(race.handled.size(), 1u);
    EXPECT_EQ(deaths, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(race.GetSkierCount(), 0);
    EXPECT_EQ(race.GetQueuedEventCount(), 0);
    EXPECT_EQ(race.GetViewedSkier(), nullptr);
}

// An event that counts its deletions.
class CountedEvent : public Event {
public:
    // The counter is held by reference, so it has to outlive the event.
    explicit CountedEvent(int& deleted) : mDeleted(deleted) {}
    ~CountedEvent() override { ++mDeleted; }

private:
    int& mDeleted;
};

TEST(RaceModeTest, EventsStillQueuedGoWithTheRace)
{
    int deleted = 0;
    {
        ScriptedRace race;
        race.PostEvent(new CountedEvent(deleted));
        race.PostEvent(new CountedEvent(deleted));
        EXPECT_EQ(race.GetQueuedEventCount(), 2);
    }
    // Destroying the race deletes the events still queued, one deletion each.
    EXPECT_EQ(deleted, 2);
}

TEST(RaceModeTest, WithoutGameTheEventsGoToTheModeItself)
{
    int deleted = 0;
    ScriptedRace race;
    race.PostEvent(new CountedEvent(deleted));
    race.DispatchEvents();
    // Without Game the mode handles the event itself, records it under its type name, and deletes
    // it after dispatch.
    EXPECT_EQ(race.handled, (std::vector<std::string>{"Event"}));
    EXPECT_EQ(deleted, 1);
}

// A ghost's transparency: its distance from the viewed skier, and for a replay past its
// recorded end the share of its limit left.
struct AlphaCase {
    const char* name;
    // Distance from the viewed skier along x; the two skiers share y and z.
    float distance;
    int runState;
    // How many ms the ghost's own run lies past the recorded run's 20000 ms.
    int pastMs;
    // Whether the ghost itself is the viewed skier.
    bool viewed;
    float alpha;
};

class SkierAlphaTest : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(SkierAlphaTest, AGhostFadesNearTheViewedSkierAndPastItsEnd)
{
    const AlphaCase& c = GetParam();
    ScriptedRace race;
    ScriptedAvatar* viewed = race.AddSkier("viewed");
    Du3::Pointer<RaceData> recorded = new RaceData(nullptr, 3, 2, 0, 0);
    recorded->SetRaceTimeMs(20000);
    ScriptedAvatar* ghost = race.Add(new ScriptedAvatar(&race, recorded));
    ghost->GetOwnRun()->SetRunState(c.runState);
    ghost->GetOwnRun()->SetRaceTimeMs(20000 + c.pastMs);
    viewed->Place(Vector3(5, 1, 7));
    ghost->Place(Vector3(5 + c.distance, 1, 7));
    race.SetViewedSkier(c.viewed ? ghost : viewed, VIEWCAMERA_ACTIVE);
    race.UpdateSkierAlpha(ghost);
    EXPECT_NEAR(ghost->alpha, c.alpha, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkierAlphaTest,
    ::testing::Values(AlphaCase{"TwoUnits", 2.0f, RUN_STATE_RUNNING, 0, false, 0.28f},
                      AlphaCase{"OneUnit", 1.0f, RUN_STATE_RUNNING, 0, false, 0.0f},
                      AlphaCase{"Touching", 0.2f, RUN_STATE_RUNNING, 0, false, 0.0f},
                      AlphaCase{"ThreeAndAHalfUnits", 3.5f, RUN_STATE_RUNNING, 0, false, 0.7f},
                      AlphaCase{"HalfALimitPastItsFinish", 10.0f, RUN_STATE_FINISHED, 500, false, 0.35f},
                      AlphaCase{"PastItsLimit", 10.0f, RUN_STATE_FINISHED, 1500, false, 0.0f},
                      AlphaCase{"Viewed", 0.0f, RUN_STATE_FINISHED, 500, true, 1.0f}),
    [](const ::testing::TestParamInfo<AlphaCase>& info) { return std::string(info.param.name); });

TEST(RaceModeTest, WithoutAViewedSkierEverySkierIsOpaque)
{
    ScriptedRace race;
    ScriptedAvatar* a = race.AddSkier("a");
    ScriptedAvatar* b = race.AddSkier("b");
    // No SetViewedSkier call is made, so there is nothing to fade against.
    race.UpdateSkierAlpha(b);
    EXPECT_EQ(b->alpha, 1.0f);
    (void)a;
}

TEST(RaceModeTest, PausingSilencesTheSkiersAndASkierMadePausedStartsMute)
{
    ScriptedRace race;
    ScriptedAvatar* a = race.AddSkier("a");
    EXPECT_EQ(a->soundLevel, 1.0f);
    // Pause mutes every skier present, and AddSkier while paused creates a skier already at 0.
    race.Pause();
    EXPECT_TRUE(race.IsPaused());
    EXPECT_EQ(a->soundLevel, 0.0f);
    ScriptedAvatar* b = race.AddSkier("b");
    EXPECT_EQ(b->soundLevel, 0.0f);
    race.Update(0.05);
    // A paused frame leaves the clock at zero.
    EXPECT_EQ(race.GetRaceTime(), 0.0);
    // Without Game the avatar volume is 1.
    race.Resume();
    EXPECT_FALSE(race.IsPaused());
    EXPECT_EQ(a->soundLevel, 1.0f);
    EXPECT_EQ(b->soundLevel, 1.0f);
}

TEST(RaceModeTest, StartingThePhysicsStartsEveryRunAndSkiersWithoutAConstructionAreNone)
{
    CaptureLogger log;
    ScriptedRace race;
    ScriptedAvatar* a = race.AddSkier("a");
    ScriptedAvatar* b = race.AddSkier("b");
    // Each run is started once and "starting physics" is logged once for the whole call.
    race.StartPhysics();
    EXPECT_EQ(a->starts, 1);
    EXPECT_EQ(b->starts, 1);
    EXPECT_EQ(log.CountText(L"starting physics"), 1);
    // The skier itself is not built here: one error each and no skier.
    Du3::Pointer<RaceData> run = new RaceData(nullptr, 3, 2, 0, 0);
    // The qualified calls bypass ScriptedRace's own creation. The base versions log an error,
    // return null, and add no skier, so the count stays at 2.
    EXPECT_EQ(race.RaceMode::CreateSkier(nullptr, 0, 0), nullptr);
    EXPECT_EQ(race.RaceMode::CreateReplaySkier(run, false), nullptr);
    EXPECT_EQ(race.GetSkierCount(), 2);
    EXPECT_EQ(log.CountText(L"could not create the skier: this program has no skier"), 1);
    EXPECT_EQ(log.CountText(L"could not create the replay skier: this program has no skier"), 1);
}

TEST(RaceModeTest, TheViewCameraFollowsTheViewedSkierByItsMode)
{
    ScriptedRace race;
    ScriptedAvatar* skier = race.AddSkier();
    // Distinct cameras, so the checks can tell which one the view mode picks.
    Du3::Pointer<Du3::Camera> active = new Du3::Camera, replay = new Du3::Camera;
    skier->activeCamera = active;
    skier->replayCamera = replay;
    skier->velocity = Vector3(1, 2, 3);
    Vector3 velocity(9, 9, 9);
    // Before a scene there is no panorama camera.
    EXPECT_EQ(race.GetViewCamera(velocity), nullptr);
    // Without a camera the velocity is still written, here zeroed.
    EXPECT_EQ(velocity.x, 0.0f);
    race.SetViewedSkier(skier, VIEWCAMERA_ACTIVE);
    // In the active mode the skier's active camera and its velocity (1, 2, 3) come back.
    EXPECT_EQ(race.GetViewCamera(velocity), active.Get());
    EXPECT_EQ(velocity.y, 2.0f);
    race.SetViewedSkier(skier, VIEWCAMERA_REPLAY);
    EXPECT_EQ(race.GetViewCamera(velocity), replay.Get());
    // The replay camera comes back with zero velocity.
    EXPECT_EQ(velocity.y, 0.0f);
    race.SetViewedSkier(skier, 2);
    // Any other mode value gives no camera.
    EXPECT_EQ(race.GetViewCamera(velocity), nullptr);
}

struct RaceTimeCase {
    // Race time in ms; negative values print with a leading '-' in place of the space.
    int ms;
    // Decimals of the seconds. It is clamped to the range 0 to 3, so -4 prints like 0 and 7 like
    // 3.
    int digits;
    const wchar_t* text;
};

class RaceTimeTextTest : public ::testing::TestWithParam<RaceTimeCase> {};

TEST_P(RaceTimeTextTest, FormatRaceTime)
{
    EXPECT_EQ(FormatRaceTime(GetParam().ms, GetParam().digits), GetParam().text);
}

// Digits are cut, not rounded: 65432 with 2 digits gives 05.43, and 59999 with 0 gives 0:59.
// Minutes do not wrap at 60. INT_MIN's magnitude, 2147483648 ms, prints in full as 35791 minutes
// (2147460000 ms) plus 23.648 s.
INSTANTIATE_TEST_SUITE_P(Cases, RaceTimeTextTest,
                         ::testing::Values(RaceTimeCase{65432, 3, L" 1:05.432"}, RaceTimeCase{65432, 1, L" 1:05.4"},
                                           RaceTimeCase{65432, 2, L" 1:05.43"}, RaceTimeCase{65432, 0, L" 1:05"},
                                           RaceTimeCase{65432, -4, L" 1:05"}, RaceTimeCase{65432, 7, L" 1:05.432"},
                                           RaceTimeCase{-5007, 3, L"-0:05.007"}, RaceTimeCase{59999, 0, L" 0:59"},
                                           RaceTimeCase{0, 1, L" 0:00.0"}, RaceTimeCase{3600000, 3, L" 60:00.000"},
                                           RaceTimeCase{INT_MIN, 3, L"-35791:23.648"},
                                           RaceTimeCase{INT_MAX, 3, L" 35791:23.647"}));

struct DifferenceCase {
    int ms;
    const wchar_t* text;
};

class TimeDifferenceTextTest : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P(TimeDifferenceTextTest, FormatTimeDifference)
{
    EXPECT_EQ(FormatTimeDifference(GetParam().ms), GetParam().text);
}

// Below a minute the difference shows seconds with three decimals (59999 gives 59.999). From 60000
// it shows minutes and whole seconds, so 75000 gives 1:15. Zero counts as "+".
INSTANTIATE_TEST_SUITE_P(Cases, TimeDifferenceTextTest,
                         ::testing::Values(DifferenceCase{0, L"+ 0.000"}, DifferenceCase{-1234, L"- 1.234"},
                                           DifferenceCase{75000, L"+ 1:15"}, DifferenceCase{-400, L"- 0.400"},
                                           DifferenceCase{59999, L"+ 59.999"}, DifferenceCase{60000, L"+ 1:00"},
                                           DifferenceCase{INT_MIN, L"- 35791:23"}));

} // namespace
