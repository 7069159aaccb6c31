// The skier's set-up and race rules on small test tracks (a flat ground, a straight track curve
// from (0, 0, 0) to (0, 0, 100), gates and checkpoints of the case) and on the demo track: the
// rules as a table of OnTrackStep calls at chosen points, the clock, the cameras, impulses, the
// start position, finish curves, invisible replays and the skiers' teardown.
#include "game/physics/BalanceManipulatorP2.h"
#include "game/physics/PhysicsDebugDraw.h"
#include "game/physics/PhysicsLog.h"
#include "game/physics/ReplayCameraP2.h"
#include "game/physics/SkierBodyModel.h"
#include "game/physics/SkierKey.h"
#include "game/physics/SkierPhysics.h"
#include "platform/effects/ParticleSystem.h"
#include "platform/engine/KeyEvent.h"
#include "runtime/LogCategory.h"
#include "tests/game/race/SkierRaceFixture.h"
#include "tests/game/race/TrackSceneFixture.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SkierRace;

namespace {

TArray<int> Positions(std::initializer_list<int> values)
{
    TArray<int> list;
    for (int value : values)
        list.Append(value);
    return list;
}

// A small test track written into a folder of its own and loaded as a Track.
class SmallTrack {
public:
    explicit SmallTrack(const TrackSceneSpec& layout = TrackSceneSpec(), unsigned char area = 255)
    {
        LoadedAvatars();
        const FileIO saved = KroSystem::GetFileIO();
        KroSystem::GetFileIO().SetRoot(mDir.Path().string());
        KroSystem::GetFileIO().SetDataFiles(FileIO::DataFiles::Plain);
        WriteTrackScene(mDir.Path(), "test", layout);
        if (area != 255)
            WriteGreyPicture(mDir.Path() / "textures" / "test" / "trackarea.png", 40, 120, area);
        mCheckpoints = Positions({50, 100});
        mTrack = Track::Load("test", 0, mCheckpoints);
        KroSystem::GetFileIO() = saved;
    }
    SmallTrack& Checkpoints(std::initializer_list<int> positions, const TrackSceneSpec& layout = TrackSceneSpec())
    {
        const FileIO saved = KroSystem::GetFileIO();
        KroSystem::GetFileIO().SetRoot(mDir.Path().string());
        WriteTrackScene(mDir.Path(), "test", layout);
        mTrack = Track::Load("test", 0, Positions(positions));
        KroSystem::GetFileIO() = saved;
        return *this;
    }
    std::unique_ptr<Track> Take() { return std::move(mTrack); }

private:
    TempDir mDir;
    TArray<int> mCheckpoints;
    std::unique_ptr<Track> mTrack;
};

TrackSceneSpec WithGate(float x1, float z1, float x2, float z2)
{
    TrackSceneSpec layout;
    layout.poles = {{x1, z1}, {x2, z2}};
    return layout;
}

int CountEvents(const HeadlessRace& race, const char* type)
{
    int count = 0;
    for (const NotedEvent& event : race.events)
        count += event.type == type;
    return count;
}

// The race's queued events handed over (the rules post, the race dispatches).
void Dispatch(HeadlessRace& race)
{
    race.DispatchEvents();
}

class SkierRulesTest : public ::testing::Test {
protected:
    // A skier of the race kind on the track, placed at its start, not started.
    Skier* Make(std::unique_ptr<Track> track, int raceKind = 1)
    {
        race = std::make_unique<HeadlessRace>(std::move(track));
        Skier* skier = race->NewSkier(raceKind, 4321);
        EXPECT_NE(skier, nullptr);
        EXPECT_TRUE(skier && skier->HasPhysics());
        return skier;
    }
    std::unique_ptr<HeadlessRace> race;
};

// Gates: crossing between the poles passes; outside passes in training and while fallen, and in
// qualifying disqualifies with "flag missed"; poles on one x-z point pass at once.
TEST_F(SkierRulesTest, Gates)
{
    struct Case {
        const char* name;
        TrackSceneSpec layout;
        int raceKind;
        bool fallen;
        float x;
        int runState;
        int stopped;
        int missed;
    };
    const Case cases[] = {
        {"inside", WithGate(-5, 30, 5, 30), 1, false, 1.0f, RUN_STATE_RUNNING, 0, 0},
        {"outside in training", WithGate(-5, 30, 5, 30), 0, false, 8.0f, RUN_STATE_RUNNING, 0, 0},
        {"outside in qualifying", WithGate(-5, 30, 5, 30), 1, false, 8.0f, RUN_STATE_DISQUALIFIED, 1, 1},
        {"outside in a tournament", WithGate(5, 30, -5, 30), 2, false, -8.0f, RUN_STATE_DISQUALIFIED, 1, 1},
        {"outside, fallen", WithGate(-5, 30, 5, 30), 1, true, 8.0f, RUN_STATE_RUNNING, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallTrack track(c.layout);
        Skier* skier = Make(track.Take(), c.raceKind);
        ASSERT_EQ(race->GetTrack().GetGatePairs().GetQuantity(), 1);
        if (c.fallen)
            skier->FallAndFreeze();
        CaptureLogger log;
        const int threshold = LogCategory::Default().GetThreshold();
        LogCategory::Default().SetThreshold(3);
        // Short of the gate: nothing.
        skier->OnTrackStep(Vector3(c.x, 0, 28.0f), Vector3(c.x, 0, 29.0f), 1.0, 0.01);
        EXPECT_EQ(skier->GetOwnRun()->GetGateIndex(), 0);
        skier->OnTrackStep(Vector3(c.x, 0, 29.5f), Vector3(c.x, 0, 30.5f), 1.01, 0.01);
        LogCategory::Default().SetThreshold(threshold);
        Dispatch(*race);
        EXPECT_EQ(skier->GetOwnRun()->GetGateIndex(), 1);
        EXPECT_EQ(skier->GetRunState(), c.runState);
        EXPECT_EQ(CountEvents(*race, "Du3.RaceStoppedEvent"), c.stopped);
        EXPECT_EQ(log.CountText(L"flag missed"), c.missed);
    }
}

TEST_F(SkierRulesTest, AGateWithBothPolesOnOnePointPassesAtOnce)
{
    TrackSceneSpec layout;
    layout.poles = {{0, 30}, {0, 30}, {-5, 60}, {5, 60}};
    SmallTrack track(layout);
    Skier* skier = Make(track.Take());
    ASSERT_EQ(race->GetTrack().GetGatePairs().GetQuantity(), 2);
    skier->OnTrackStep(Vector3(0, 0, 10), Vector3(0, 0, 10.5f), 1.0, 0.01);
    EXPECT_EQ(skier->GetOwnRun()->GetGateIndex(), 1) << "passed without being crossed";
    // The next gate counts as usual: missed outside its poles.
    skier->OnTrackStep(Vector3(9, 0, 59.5f), Vector3(9, 0, 60.5f), 1.01, 0.01);
    EXPECT_EQ(skier->GetOwnRun()->GetGateIndex(), 2);
    EXPECT_EQ(skier->GetRunState(), RUN_STATE_DISQUALIFIED);
}

// Checkpoints: the time is interpolated within the step; a stop on the checkpoint takes the step's
// start; two in one step come in two steps, the second before its step's start; the last one
// finishes the run with its time.
TEST_F(SkierRulesTest, Checkpoints)
{
    SmallTrack track;
    track.Checkpoints({50, 51, 80});
    Skier* skier = Make(track.Take());
    skier->OnTrackStep(Vector3(0, 0, 40), Vector3(0, 0, 41), 0.5, 0.01);
    EXPECT_EQ(skier->GetCheckpointCount(), 0);
    // Exactly on checkpoint 1, not moving: the step's start time.
    skier->OnTrackStep(Vector3(0, 0, 50), Vector3(0, 0, 50), 1.25, 0.01);
    ASSERT_EQ(skier->GetCheckpointCount(), 1);
    EXPECT_EQ(skier->GetCheckpointTime(0), 1250);
    // Past 51 and on: checkpoint 2 in this step, then nothing more before 80.
    skier->OnTrackStep(Vector3(0, 0, 50.75f), Vector3(0, 0, 51.75f), 2.0, 0.01);
    ASSERT_EQ(skier->GetCheckpointCount(), 2);
    EXPECT_EQ(skier->GetCheckpointTime(1), 2002);
    Dispatch(*race);
    EXPECT_EQ(CountEvents(*race, "Du3.RaceCheckpointEvent"), 2);
    EXPECT_EQ(race->events.back().checkpoint, 1);
    EXPECT_EQ(skier->GetRunState(), RUN_STATE_RUNNING);
    // The finish.
    skier->OnTrackStep(Vector3(0, 0, 79.75f), Vector3(0, 0, 80.75f), 3.0, 0.01);
    Dispatch(*race);
    ASSERT_EQ(skier->GetCheckpointCount(), 3);
    EXPECT_EQ(skier->GetCheckpointTime(2), 3002);
    EXPECT_EQ(skier->GetRunState(), RUN_STATE_FINISHED);
    EXPECT_EQ(skier->GetRaceTime(), 3002);
    EXPECT_EQ(skier->GetController()->GetState(), SKIER_FINISHED);
    ASSERT_GE(race->events.size(), 2u);
    EXPECT_EQ(race->events[race->events.size() - 2].type, "Du3.RaceCheckpointEvent");
    EXPECT_EQ(race->events.back().type, "Du3.RaceStoppedEvent");
    EXPECT_EQ(race->events.back().runState, RUN_STATE_FINISHED);
    // A finished run counts nothing more.
    skier->OnTrackStep(Vector3(0, 0, 90), Vector3(0, 0, 99), 3.5, 0.01);
    EXPECT_EQ(skier->GetCheckpointCount(), 3);
}

TEST_F(SkierRulesTest, TwoCheckpointsInOneStepComeInTwoStepsTheSecondBeforeItsStep)
{
    SmallTrack track;
    track.Checkpoints({50, 51, 90});
    Skier* skier = Make(track.Take());
    skier->OnTrackStep(Vector3(0, 0, 49.5f), Vector3(0, 0, 51.25f), 1.0, 0.01);
    ASSERT_EQ(skier->GetCheckpointCount(), 1);
    EXPECT_EQ(skier->GetCheckpointTime(0), 1002);
    skier->OnTrackStep(Vector3(0, 0, 51.25f), Vector3(0, 0, 52.25f), 1.015, 0.01);
    ASSERT_EQ(skier->GetCheckpointCount(), 2);
    // Fraction (51 - 51.25) / 1 = -0.25: before the start of the step that reports it.
    EXPECT_EQ(skier->GetCheckpointTime(1), 1012);
}

TEST_F(SkierRulesTest, FeatureMapBelow128Falls)
{
    struct Case {
        unsigned char area;
        bool falls;
    };
    for (const Case& c : {Case{127, true}, Case{128, false}, Case{255, false}}) {
        SCOPED_TRACE(int(c.area));
        SmallTrack track(TrackSceneSpec(), c.area);
        Skier* skier = Make(track.Take());
        skier->OnTrackStep(Vector3(0, 0, 10), Vector3(0, 0, 10.1f), 1.0, 0.01);
        EXPECT_EQ(skier->GetController()->GetState() == SKIER_FALLEN, c.falls);
        // Beyond the map (outside its rectangle) it reads 0: off the piste.
        if (!c.falls) {
            skier->OnTrackStep(Vector3(0, 0, 10), Vector3(30, 0, 10), 1.01, 0.01);
            EXPECT_EQ(skier->GetController()->GetState(), SKIER_FALLEN);
        }
    }
}

TEST_F(SkierRulesTest, DrivingBackwardFasterThan10Falls)
{
    for (const float speed : {10.1f, 9.9f}) {
        SCOPED_TRACE(speed);
        SmallTrack track;
        Skier* skier = Make(track.Take());
        // The skier faces +z (along the curve); this step goes back at the speed.
        skier->OnTrackStep(Vector3(0, 0, 50), Vector3(0, 0, 50 - speed * 0.01f), 1.0, 0.01);
        EXPECT_EQ(skier->GetController()->GetState() == SKIER_FALLEN, speed > 10.0f);
    }
}

// 3 s after a fall: in training the skier is put back on the track at the point nearest to the
// fall, 0.5 above the snow, at speed 5 along it; online the run is disqualified.
TEST_F(SkierRulesTest, ThreeSecondsAfterAFall)
{
    for (const int raceKind : {0, 1}) {
        SCOPED_TRACE(raceKind);
        SmallTrack track;
        Skier* skier = Make(track.Take(), raceKind);
        skier->OnTrackStep(Vector3(0, 0, 20), Vector3(0, 0, 20.1f), 0.0, 0.01);
        skier->FallAndFreeze();
        EXPECT_EQ(skier->GetFallTime(), 0.0);
        const Vector3 fell = skier->GetFallPosition();
        skier->OnTrackStep(Vector3(3, 0, 30), Vector3(3, 0, 30.1f), 2.99, 0.01);
        Dispatch(*race);
        EXPECT_EQ(skier->GetController()->GetState(), SKIER_FALLEN);
        EXPECT_EQ(skier->GetRunState(), RUN_STATE_RUNNING);
        skier->OnTrackStep(Vector3(3, 0, 30), Vector3(3, 0, 30.1f), 3.0, 0.01);
        Dispatch(*race);
        if (raceKind == 0) {
            EXPECT_EQ(skier->GetRunState(), RUN_STATE_RUNNING);
            EXPECT_EQ(skier->GetController()->GetState(), SKIER_RACING);
            const RigidBodyP2& main = *skier->GetMainBody();
            EXPECT_NEAR(main.mPosition.x, 0.0f, 0.05f);
            EXPECT_NEAR(main.mPosition.z, fell.z, 0.2f);
            EXPECT_NEAR(main.mPosition.y, 0.5f, 0.05f);
            const Vector3 velocity = main.GetVelocity();
            EXPECT_NEAR(velocity.z, 5.0f, 0.2f);
            EXPECT_NEAR(velocity.x, 0.0f, 0.05f);
            EXPECT_EQ(CountEvents(*race, "Du3.RaceStoppedEvent"), 0);
        } else {
            EXPECT_EQ(skier->GetRunState(), RUN_STATE_DISQUALIFIED);
            EXPECT_EQ(CountEvents(*race, "Du3.RaceStoppedEvent"), 1);
        }
    }
}

TEST_F(SkierRulesTest, JumpsPostTheTakeOffAndTheLandingWithTheLength)
{
    SmallTrack track;
    Skier* skier = Make(track.Take());
    SkierPhysics& controller = *skier->GetController();
    controller.mOnGround = false;
    skier->OnTrackStep(Vector3(0, 0, 10), Vector3(0, 0, 11), 1.0, 0.01);
    EXPECT_EQ(skier->GetJumpDistance(), 1.0);
    skier->OnTrackStep(Vector3(0, 0, 11), Vector3(0, 0, 13), 1.01, 0.01);
    EXPECT_EQ(skier->GetJumpDistance(), 3.0);
    controller.mOnGround = true;
    skier->OnTrackStep(Vector3(0, 0, 13), Vector3(0, 0, 14), 1.02, 0.01);
    EXPECT_EQ(skier->GetJumpDistance(), 0.0);
    Dispatch(*race);
    ASSERT_EQ(race->events.size(), 2u);
    EXPECT_EQ(race->events[0].type, "Du3.RaceJumpEvent");
    EXPECT_FALSE(race->events[0].landed);
    EXPECT_EQ(race->events[0].length, 0.0);
    EXPECT_TRUE(race->events[1].landed);
    EXPECT_EQ(race->events[1].length, 3.0);
    EXPECT_EQ(skier->GetOwnRun()->GetTopSpeed(), 200000) << "2 units in 0.01 s, the fastest step";
}

// The run clock: the race times of the first steps come from the step count with the float step
// (0, 9, 19, 29 ms); the steps due at race time 0.035 after the start are 3, asked twice.
TEST_F(SkierRulesTest, TheRunClock)
{
    SmallTrack track;
    Skier* skier = Make(track.Take());
    EXPECT_EQ(skier->GetStepsDue(10.0), 0) << "not started";
    race->StartPhysics();
    EXPECT_EQ(skier->GetStepsDue(0.035), 3);
    EXPECT_EQ(skier->GetStepsDue(0.035), 3);
    std::vector<int> times;
    for (int i = 0; i < 4; ++i) {
        skier->Step();
        times.push_back(skier->GetRaceTime());
    }
    EXPECT_EQ(times, (std::vector<int>{0, 9, 19, 29}));
    EXPECT_EQ(skier->GetStepsDue(0.035), 0);
}

TEST_F(SkierRulesTest, CamerasAndTheCameraModes)
{
    SmallTrack track;
    Skier* skier = Make(track.Take());
    EXPECT_EQ(skier->SelectCameraMode(2), 0);
    EXPECT_EQ(skier->SelectCameraMode(-1), 1);
    EXPECT_EQ(skier->SelectCameraMode(1), 1);
    EXPECT_EQ(skier->GetCameraMode(), 0);
    EXPECT_EQ(skier->GetActiveCamera(), skier->GetStartCamera()) << "before the start";
    race->StartPhysics();
    EXPECT_EQ(skier->GetActiveCamera(), skier->GetFollowCamera());
    skier->FallAndFreeze();
    EXPECT_EQ(skier->GetActiveCamera(), skier->GetReplayCamera());
    // A fall is filmed by the racing shots; the shots of a finished run are the run-out's.
    EXPECT_EQ(skier->GetReplayCameraController()->mModeMask, 1);
    skier->UpdateFrame(0.1);
    EXPECT_EQ(skier->GetReplayCameraController()->mModeMask, 1);
}

// Impulses: fallen, ski 1 separates at its mass on any impulse, ski 2 only when it strikes a
// track collider; racing, the main body striking a collider above its mass falls.
TEST_F(SkierRulesTest, Impulses)
{
    SmallTrack track;
    Skier* skier = Make(track.Take());
    SkierPhysics& controller = *skier->GetController();
    RigidBodyP2* main = skier->GetMainBody();
    ASSERT_EQ(main->mMass, 100.0f);
    skier->OnImpulse(nullptr, main, Vector3(), Vector3(0, 0, 99), 0);
    EXPECT_NE(controller.GetState(), SKIER_FALLEN);
    skier->OnImpulse(nullptr, main, Vector3(), Vector3(0, 101, 0), 0);
    EXPECT_EQ(controller.GetState(), SKIER_FALLEN);

    RigidBodyP2* ski1 = skier->GetSki1Body();
    RigidBodyP2* ski2 = skier->GetSki2Body();
    const float mass = ski1->mMass;
    skier->OnImpulse(ski1, nullptr, Vector3(), Vector3(0, mass * 0.99f, 0), 0);
    EXPECT_FALSE(controller.mSki1Separated);
    skier->OnImpulse(ski1, nullptr, Vector3(), Vector3(0, mass, 0), 0);
    EXPECT_TRUE(controller.mSki1Separated) << "on the terrain too";
    skier->OnImpulse(ski2, nullptr, Vector3(), Vector3(0, mass * 10, 0), 0);
    EXPECT_FALSE(controller.mSki2Separated) << "ski 2 on the terrain stays";
    skier->OnImpulse(main, ski2, Vector3(), Vector3(0, mass, 0), 0);
    EXPECT_TRUE(controller.mSki2Separated) << "ski 2 striking a collider";
}

TEST_F(SkierRulesTest, DebugKeysActOnThePress)
{
    SmallTrack track;
    Skier* skier = Make(track.Take());
    skier->HandleDebugKey(KeyEvent(0, Skier::kDebugDrawKey, 0, false));
    EXPECT_FALSE(skier->IsDebugDrawOn());
    skier->HandleDebugKey(KeyEvent(0, Skier::kDebugDrawKey, 0, true));
    EXPECT_TRUE(skier->IsDebugDrawOn());
    skier->UpdateFrame(0.5);
    ASSERT_NE(skier->GetBodyModel()->GetDebugDraw(), nullptr);
    EXPECT_FALSE(skier->GetBodyModel()->GetDebugDraw()->GetLines().empty());
    skier->HandleDebugKey(KeyEvent(0, Skier::kDebugDrawKey, 0, true));
    EXPECT_FALSE(skier->IsDebugDrawOn());
    skier->HandleDebugKey(KeyEvent(0, Skier::kPlaceKey, 0, true));
    EXPECT_NEAR(skier->GetMainBody()->mPosition.z, -5.0f, 0.1f);
    EXPECT_NEAR(skier->GetMainBody()->mPosition.x, 0.0f, 0.1f);
}

TEST_F(SkierRulesTest, WithoutCheckpointsBeamingDoesNothing)
{
    SmallTrack track;
    Skier* skier = Make(track.Take());
    const Vector3 before = skier->GetPosition();
    // A Track refuses a track without checkpoints; the race's rules do not rely on that.
    race->GetTrack().SetPositions(0, TArray<int>());
    skier->BeamToCheckpoint();
    EXPECT_EQ(skier->GetPosition(), before);
    skier->OnTrackStep(Vector3(0, 0, 60), Vector3(0, 0, 61), 1.0, 0.01);
    EXPECT_EQ(skier->GetCheckpointCount(), 0);
}

TEST_F(SkierRulesTest, BeamingPutsTheSkierOnTheTrack)
{
    SmallTrack track;
    Skier* skier = Make(track.Take());
    skier->BeamToCheckpoint();
    EXPECT_NEAR(skier->GetPosition().z, 49.6f, 0.1f);
    skier->BeamBack();
    EXPECT_NEAR(skier->GetPosition().z, 19.6f, 0.2f);
    skier->BeamBack();
    EXPECT_NEAR(skier->GetPosition().z, 0.0f, 0.1f);
}

// Set-up: the start position 0 is arc length 1 of the track curve, on the snow, facing along it.
TEST(SkierSetUpTest, TheSkierStartsOneUnitDownTheCurveFacingAlongIt)
{
    SmallTrack track;
    HeadlessRace race(track.Take());
    CaptureLogger log;
    Skier* skier = race.NewSkier(1, 99);
    ASSERT_NE(skier, nullptr);
    ASSERT_TRUE(skier->HasPhysics());
    const RigidBodyP2& main = *skier->GetMainBody();
    EXPECT_NEAR(main.mPosition.x, 0.0f, 0.02f);
    EXPECT_NEAR(main.mPosition.z, 1.0f, 0.05f);
    EXPECT_NEAR(main.mPosition.y, 0.0f, 0.05f);
    EXPECT_GT(main.mOrientation.GetColumn(2).z, 0.999f);
    EXPECT_EQ(skier->GetVelocity(), Vector3(0, 0, 0));
    EXPECT_EQ(log.CountText(L"credit 99"), 1);
    EXPECT_EQ(log.CountText(L"invisible 0"), 1);
    EXPECT_EQ(log.CountText(L"created skier"), 1);
    EXPECT_EQ(skier->GetNode()->GetParent(), race.GetSceneRoot());
    EXPECT_EQ(skier->GetFollowCamera()->GetParent(), race.GetSceneRoot());
    EXPECT_EQ(skier->GetOwnRun()->GetCredit(), 99);
    EXPECT_EQ(skier->GetPlayerName(), L"Anna");
}

TEST(SkierSetUpTest, FinishCurvesAreNumberedFromOneToTheFirstMissing)
{
    TrackSceneSpec layout;
    layout.curves.push_back({"finish_curveShape1", {0, 0, 100}, {0, 0, 105}});
    layout.curves.push_back({"finish_curveShape3", {5, 0, 100}, {5, 0, 105}});
    SmallTrack track(layout);
    HeadlessRace race(track.Take());
    Skier* skier = race.NewSkier();
    ASSERT_TRUE(skier && skier->HasPhysics());
    ASSERT_EQ(skier->GetFinishCurves().size(), 1u);
    EXPECT_EQ(skier->GetFinishCurves()[0]->GetName(), String("finish_curveShape1"));
    EXPECT_EQ(skier->FindFinishCurve(Vector3(9, 0, 100)), skier->GetFinishCurves()[0].Get());
}

TEST(SkierSetUpTest, AnInvisibleReplayKeepsItsRecordsOnly)
{
    SmallTrack track;
    HeadlessRace race(track.Take());
    Du3::Pointer<RaceData> run = new RaceData(MakePlayer(), 3, 2, 1, 55);
    run->GetKeyEvents()->Push(0, SKIER_KEY_ACCELERATE, true);
    run->SetRaceTimeMs(500);
    CaptureLogger log;
    Skier* replay = race.NewReplay(run, true);
    ASSERT_NE(replay, nullptr);
    EXPECT_EQ(log.CountText(L"replay credit 55"), 1);
    EXPECT_EQ(log.CountText(L"invisible 1"), 1);
    EXPECT_EQ(log.CountText(L"created skier"), 0);
    EXPECT_FALSE(replay->HasPhysics());
    EXPECT_EQ(replay->GetNode(), nullptr);
    EXPECT_EQ(replay->GetActiveCamera(), nullptr);
    EXPECT_NE(replay->GetRecordedRun(), run.Get()) << "a copy";
    EXPECT_EQ(replay->GetRecordedRun()->GetRaceTimeMs(), 500);
    EXPECT_EQ(replay->GetOwnRun()->GetCredit(), 55);
    race.StartPhysics();
    for (int i = 0; i < 20; ++i)
        race.Update(0.05);
    EXPECT_EQ(replay->GetStepsDue(1.0), 0);
    EXPECT_TRUE(race.events.empty());
    EXPECT_EQ(replay->GetPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(replay->GetRaceTime(), 0);
}

// A record without player data or keys (a default-made one) gives a skier without physics.
TEST(SkierSetUpTest, ARecordWithoutPlayerOrKeysGivesASkierWithoutPhysics)
{
    SmallTrack track;
    HeadlessRace race(track.Take());
    Du3::Pointer<RaceData> empty = new RaceData;
    CaptureLogger log;
    Skier* replay = race.NewReplay(empty);
    ASSERT_NE(replay, nullptr);
    EXPECT_FALSE(replay->HasPhysics());
    EXPECT_FALSE(replay->IsVisible());
    EXPECT_EQ(log.CountText(L"skier without physics: the run has no player data"), 1);
    race.StartPhysics();
    race.Update(0.1);
    EXPECT_TRUE(race.events.empty());
    EXPECT_EQ(replay->GetPlayerName(), L"");
}

TEST(SkierSetUpTest, SkiersMadeAndDeletedLeaveTheSceneAsItWas)
{
    SmallTrack track;
    HeadlessRace race(track.Take());
    Du3::Node* root = race.GetSceneRoot();
    ASSERT_NE(root, nullptr);
    const int children = root->GetQuantity();
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(race.NewSkier(1, i), nullptr);
    EXPECT_GT(root->GetQuantity(), children);
    race.StartPhysics();
    for (int i = 0; i < 10; ++i)
        race.Update(0.03);
    race.RemoveAllSkiers();
    EXPECT_EQ(root->GetQuantity(), children);
}

// The game's presentation on the demo track as the race builds it: with "effects" 2 the skier
// has its shadow and six spray emitters in the race's spray system, with 0 neither; skiers made
// and deleted leave the scene and the spray as they were.
TEST(SkierPresentationTest, ShadowAndSprayFollowTheEffectsLevel)
{
    LoadedAvatars();
    for (const char* effects : {"2", "0"}) {
        SCOPED_TRACE(effects);
        KroSystem::GetSystemConfig().SetSelectedOption("effects", effects);
        HeadlessRace race(nullptr);
        std::vector<SceneSkierPresentation*> made;
        race.SetSkierPresentationFactory([&made] {
            const Avatars& avatars = LoadedAvatars();
            auto presentation = std::make_unique<SceneSkierPresentation>(*avatars.resources, avatars.set, nullptr);
            made.push_back(presentation.get());
            return presentation;
        });
        race.OpenTrack(3, ShortDemoTrack::kName, 0, DemoCheckpoints(), 2, 1);
        race.Update(0.01);
        KroSystem::GetSystemConfig().SetSelectedOption("effects", "");
        ASSERT_EQ(race.GetState(), &race.starting);
        const bool effectsOn = effects[0] != '0';
        ParticleSystem* spray = race.GetSnowSpraySystem();
        EXPECT_EQ(spray != nullptr, effectsOn);
        const int emitters = spray ? spray->GetEmitterQuantity() : 0;
        Du3::Node* root = race.GetSceneRoot();
        ASSERT_NE(root, nullptr);
        const int children = root->GetQuantity();
        for (int i = 0; i < 3; ++i) {
            Skier* skier = race.NewSkier(1, i);
            ASSERT_TRUE(skier && skier->HasPhysics());
        }
        ASSERT_EQ(made.size(), 3u);
        for (SceneSkierPresentation* presentation : made) {
            EXPECT_EQ(presentation->GetShadow() != nullptr, effectsOn);
            EXPECT_EQ(presentation->GetSprayEmitterCount(), effectsOn ? 6 : 0);
        }
        if (spray) {
            EXPECT_EQ(spray->GetEmitterQuantity(), emitters + 18);
        }
        race.StartPhysics();
        for (int i = 0; i < 60; ++i)
            race.Update(0.05);
        race.RemoveAllSkiers();
        EXPECT_EQ(root->GetQuantity(), children);
        if (spray) {
            EXPECT_EQ(spray->GetEmitterQuantity(), emitters);
        }
    }
}

} // namespace
