// The full demo track raced as a player races it: a steering script that watches the skier and
// sets its keys (only SetKey, once a step, between the race's frames) takes it through every gate
// of "demo" to the finish and over the kicker; the same script aimed outside one gate is
// disqualified there in a qualifying race (a training race counts the gate and goes on). Its key
// changes are the run's recording: they replay to the same times.
#include "game/physics/RaceData.h"
#include "game/physics/SkierKey.h"
#include "game/race/RaceDataText.h"
#include "platform/foundation/math/Math.h"
#include "tests/game/race/SkierRaceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace SkierRace;

namespace {

// The demo track's configured start and checkpoints (AppConfig.xml, track 3).
TArray<int> FullCheckpoints()
{
    TArray<int> checkpoints;
    for (int position : {420, 840, 1249})
        checkpoints.Append(position);
    return checkpoints;
}

// The speed (skier units) above which the steering script brakes.
constexpr int kTopSpeed = 24000;
// How many steps ahead the script judges the heading.
constexpr float kLookAheadSteps = 30.0f;

struct Outcome {
    int runState = -1;
    int gatesPassed = 0;
    int gateCount = 0;
    int raceTime = 0;
    std::vector<int> checkpointTimes;
    double longestJump = 0.0;
    RaceDataText text;
};

// Aims the skier at the middle of its next gate (or, with missGate, 3 units outside that gate's
// first pole), and after the last gate along the curve: Left or Right while the velocity's heading
// is more than a few degrees off the aim, Accelerate all the way.
Outcome Race(int raceKind, std::optional<int> missGate = std::nullopt, int maxSteps = 9000, bool steer = true)
{
    LoadedAvatars();
    HeadlessRace race(Track::Load("demo", 0, FullCheckpoints()));
    Skier* skier = race.NewSkier(raceKind, 4711);
    Outcome run;
    if (!skier || !skier->HasPhysics())
        return run;
    for (int i = 0; i < 30; ++i)
        race.Update(0.1);
    race.StartPhysics();
    const Track& track = race.GetTrack();
    const TArray<GatePair>& gates = track.GetGatePairs();
    run.gateCount = gates.GetQuantity();
    bool left = false, right = false, accelerate = false, brake = false;
    float lastHeading = 0.0f;
    auto hold = [&](int key, bool& held, bool down) {
        if (held != down)
            skier->SetKey(key, down);
        held = down;
    };
    while (skier->GetWorld()->mStepCount < unsigned(maxSteps) && skier->GetOwnRun()->GetRunState() == RUN_STATE_RUNNING) {
        const Vector3 position = skier->GetPosition();
        const int gate = skier->GetOwnRun()->GetGateIndex();
        Vector3 aim;
        if (gate < gates.GetQuantity()) {
            const Vector3 a = gates[gate].first->GetWorldTranslate(), b = gates[gate].second->GetWorldTranslate();
            aim = (a + b) * 0.5f;
            // Aim a little inside the bend, towards the piste's middle, to be turning at the gate.
            SegmentedCurve* curve = track.GetTrackCurve();
            const Vector3 middle = curve->GetPosition(curve->GetClosestLength(aim, true));
            aim.x += (middle.x - aim.x) * 0.25f;
            if (missGate && *missGate == gate)
                aim = a + (a - b).Normalized() * 3.0f;
        } else {
            SegmentedCurve* curve = track.GetTrackCurve();
            aim = curve->GetPosition(curve->GetClosestLength(position, true) + 25.0f);
        }
        const Vector3 velocity = skier->GetVelocity();
        const float heading = velocity.Length() > 1.0f ? Math::ATan2(velocity.x, velocity.z) : 0.0f;
        const float wanted = Math::ATan2(aim.x - position.x, aim.z - position.z);
        // The heading a little ahead, from how fast it turns: the skier answers its keys late.
        const float turning = heading - lastHeading;
        lastHeading = heading;
        const float error = wanted - (heading + turning * kLookAheadSteps); // positive: aim to the left (+x)
        const float deadBand = 3.0f * Math::DEG_TO_RAD;
        // Faster than this the skier cannot take the next bend: brake instead of pushing on.
        const bool fast = steer && skier->GetSpeed() > kTopSpeed;
        hold(SKIER_KEY_ACCELERATE, accelerate, !fast);
        hold(SKIER_KEY_BRAKE, brake, fast);
        hold(SKIER_KEY_LEFT, left, steer && error > deadBand);
        hold(SKIER_KEY_RIGHT, right, steer && error < -deadBand);
        race.Update(0.01);
    }
    const RaceData& own = *skier->GetOwnRun();
    run.runState = own.GetRunState();
    run.gatesPassed = own.GetGateIndex();
    run.raceTime = own.GetRaceTimeMs();
    for (int i = 0; i < skier->GetCheckpointCount(); ++i)
        run.checkpointTimes.push_back(skier->GetCheckpointTime(i));
    for (const NotedEvent& event : race.events)
        if (event.type == "Du3.RaceJumpEvent" && event.landed)
            run.longestJump = std::max(run.longestJump, event.length);
    EncodeRaceData(run.text, skier->GetOwnRun());
    return run;
}

// The recorded run replayed on the same track (other frames): its state, time and checkpoint times.
Outcome ReplayOutcome(const RaceDataText& text)
{
    Outcome replayed;
    Du3::Pointer<RaceData> recorded = DecodeRaceData(text);
    if (!recorded)
        return replayed;
    HeadlessRace race(Track::Load("demo", 0, FullCheckpoints()));
    for (int i = 0; i < 45; ++i)
        race.Update(0.1);
    Skier* replay = race.NewReplay(recorded);
    if (!replay || !replay->HasPhysics())
        return replayed;
    race.StartPhysics();
    while (replay->GetOwnRun()->GetRunState() == RUN_STATE_RUNNING && replay->GetWorld()->mStepCount < 9000)
        race.Update(0.037);
    replayed.runState = replay->GetOwnRun()->GetRunState();
    replayed.gatesPassed = replay->GetOwnRun()->GetGateIndex();
    replayed.raceTime = replay->GetOwnRun()->GetRaceTimeMs();
    for (int i = 0; i < replay->GetCheckpointCount(); ++i)
        replayed.checkpointTimes.push_back(replay->GetCheckpointTime(i));
    return replayed;
}

} // namespace

TEST(DemoTrackRunTest, TheSteeredQualifyingRunPassesEveryGateToTheFinishInAboutFiftySeconds)
{
    const Outcome run = Race(1);
    EXPECT_GE(run.gateCount, 7) << "gates to steer through";
    EXPECT_EQ(run.runState, RUN_STATE_FINISHED);
    EXPECT_EQ(run.gatesPassed, run.gateCount);
    ASSERT_EQ(run.checkpointTimes.size(), 3u);
    EXPECT_EQ(run.raceTime, run.checkpointTimes.back());
    EXPECT_GE(run.raceTime, 40000);
    EXPECT_LE(run.raceTime, 60000);
    EXPECT_GT(run.longestJump, 5.0) << "the kicker throws it";
    // The key changes the script made are the run: they replay to the same end.
    const Outcome replayed = ReplayOutcome(run.text);
    EXPECT_EQ(replayed.runState, RUN_STATE_FINISHED);
    EXPECT_EQ(replayed.gatesPassed, run.gateCount);
    EXPECT_EQ(replayed.raceTime, run.raceTime);
    EXPECT_EQ(replayed.checkpointTimes, run.checkpointTimes);
    std::printf("race time %d ms, checkpoints %d %d %d\n", run.raceTime, run.checkpointTimes[0], run.checkpointTimes[1],
                run.checkpointTimes[2]);
}

TEST(DemoTrackRunTest, HoldingUpAloneMissesTheFirstGateAndIsDisqualified)
{
    // The fall line runs outside the first gate.
    const Outcome run = Race(1, std::nullopt, 2500, false);
    EXPECT_EQ(run.runState, RUN_STATE_DISQUALIFIED);
    EXPECT_EQ(run.gatesPassed, 1) << "stopped at the first gate";
}

TEST(DemoTrackRunTest, AGateMissedLaterDisqualifiesTheQualifyingRunThere)
{
    const Outcome run = Race(1, 2, 4000);
    EXPECT_EQ(run.runState, RUN_STATE_DISQUALIFIED);
    EXPECT_EQ(run.gatesPassed, 3) << "the third gate ended it";
    EXPECT_LT(run.raceTime, 30000);
}

TEST(DemoTrackRunTest, ATrainingRaceCountsAMissedGateAndGoesOn)
{
    // Training is forgiving: the same path goes on past the missed third gate.
    const Outcome run = Race(0, 2, 2600);
    EXPECT_EQ(run.runState, RUN_STATE_RUNNING);
    EXPECT_GE(run.gatesPassed, 4);
}
