/*
 * Tests SystemP2, the fixed-step physics world: how many whole steps GetStepsDue owes, the abort
 * on a bad step length, the order and early end of manipulator solve passes, manipulators and
 * listeners joining or leaving mid-step, and bodies falling, sleeping, waking and skipping
 * collisions. Stub manipulators log each call as a string and recording listeners keep each
 * notified time, compared against exact expected sequences. Step(false) counts a step and notifies
 * listeners; Step(true) does neither but still runs manipulators and moves bodies.
 */
#include "PhysicsFixtures.h"

#include "game/physics/SystemP2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// One GetStepsDue case: the world's start time and steps already done, the time asked about, and
// the count that must come back.
struct StepsDueCase {
    double startTime;
    unsigned stepCount;
    double t;
    unsigned expected;
};

class StepsDueTest : public testing::TestWithParam<StepsDueCase> {};

TEST_P(StepsDueTest, CountsWholeStepsNotYetDone)
{
    const StepsDueCase& c = GetParam();
    SystemP2 world(0.01f);
    world.mStartTime = c.startTime;
    world.mStepCount = c.stepCount;
    EXPECT_EQ(world.GetStepsDue(c.t), c.expected);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// With a step of 0.01, t = 0.035 spans 3.5 steps, truncated to 3, so 3 are due from a count of 0
// and none once 3 or 5 are done; 0.02999 spans 2, minus the 1 done leaves 1; a start of 5.0 shifts
// the window, so 5.035 also gives 3.
INSTANTIATE_TEST_SUITE_P(
    Times, StepsDueTest,
    testing::Values(StepsDueCase{0.0, 1, 0.01 * 2.999, 1}, StepsDueCase{0.0, 0, 0.0, 0},
                    StepsDueCase{0.0, 0, 0.035, 3}, StepsDueCase{5.0, 0, 5.035, 3}, StepsDueCase{0.0, 3, 0.035, 0},
                    StepsDueCase{0.0, 5, 0.035, 0},
                    // Before the start: the truncated negative count would be a huge unsigned number.
                    StepsDueCase{10.0, 0, 9.0, 0}, StepsDueCase{0.0, 0, -0.005, 0}, StepsDueCase{0.0, 0, kNaN, 0},
                    StepsDueCase{0.0, 0, kInf, 0}, StepsDueCase{0.0, 0, -kInf, 0},
                    // Far beyond what 32 bits count: the most there is, not a wrapped count.
                    StepsDueCase{0.0, 10, 1e12, 4294967295u - 10}));

// The constructor must abort for a zero, negative or NaN step length; the empty pattern accepts
// any death message.
TEST(SystemWorldDeathTest, AStepLengthMustBePositive)
{
    EXPECT_DEATH(SystemP2 world(0.0f), "");
    EXPECT_DEATH(SystemP2 world(-0.01f), "");
    EXPECT_DEATH(SystemP2 world(std::numeric_limits<float>::quiet_NaN()), "");
}

// Records what the world asks of it and sets maxChange to a chosen value in every pass.
struct StubManipulator : ManipulatorP2 {
    // The log is borrowed and must outlive the stub; change is written into the world's mMaxChange
    // in every pass, which the world compares with one hundredth to end a phase early.
    explicit StubManipulator(std::vector<std::string>* log, float change = 0.0f) : log(log), change(change) {}
    void BeginStep() override { log->push_back(name + "begin"); }
    void PrepareStep(SystemP2&) override { log->push_back(name + "prepare"); }
    void PrepareSolve(SystemP2&) override { log->push_back(name + "solve-prepare"); }
    // Logs mask then pass index, so the first mask-3 pass reads pass3:0; mMaxChange is set after
    // logging and onPass runs last, letting a test act on the world mid-pass.
    void SolvePass(SystemP2& world, int pass, int mask) override
    {
        log->push_back(name + "pass" + std::to_string(mask) + ":" + std::to_string(pass));
        world.mMaxChange = change;
        if (onPass)
            onPass(world);
    }
    void EndStep() override { log->push_back(name + "end"); }
    bool AreBodiesResting() override { return false; }
    bool IsActive() override { return true; }

    std::vector<std::string>* log;
    float change;
    // Prefixes every entry; left empty, entries read as bare stage names such as begin.
    std::string name;
    std::function<void(SystemP2&)> onPass;
};

int Count(const std::vector<std::string>& log, const std::string& entry)
{
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

// Expected pass counts of the three solve phases, whose masks are 3, 1 and 15.
struct PassCase {
    float change;
    int phase1, phase2, phase3;
};

class PassLimitTest : public testing::TestWithParam<PassCase> {};

TEST_P(PassLimitTest, PhasesStopBelowOneHundredthOrAtTheirLimit)
{
    const PassCase& c = GetParam();
    std::vector<std::string> log;
    SystemP2 world(0.01f);
    world.AddManipulator(new StubManipulator(&log, c.change));
    world.Step(false);
    int phase1 = 0, phase2 = 0, phase3 = 0;
    for (const std::string& entry : log) {
        // rfind at position 0 tests for a prefix; phase 2 logs each of its passes as pass1:1, so
        // that exact entry is counted.
        phase1 += entry.rfind("pass3:", 0) == 0;
        phase2 += entry == "pass1:1";
        phase3 += entry.rfind("pass15:", 0) == 0;
    }
    EXPECT_EQ(phase1, c.phase1);
    EXPECT_EQ(phase2, c.phase2);
    EXPECT_EQ(phase3, c.phase3);
    // A full third phase ends on pass index 3, so pass15:3 appears once; a phase cut short never
    // reaches it.
    EXPECT_EQ(Count(log, "pass15:3"), c.phase3 == 4 ? 1 : 0);
}

// A change of 1.0, exactly 0.01, or NaN (which compares false with everything) runs each phase to
// its limit of 3, 2 and 4 passes; 0.005 is below one hundredth and stops every phase after one
// pass.
INSTANTIATE_TEST_SUITE_P(Changes, PassLimitTest,
                         testing::Values(PassCase{1.0f, 3, 2, 4}, PassCase{0.005f, 1, 1, 1},
                                         PassCase{0.01f, 3, 2, 4},
                                         PassCase{std::numeric_limits<float>::quiet_NaN(), 3, 2, 4}));

TEST(SystemStep, StageOrderOfManipulatorCalls)
{
    std::vector<std::string> log;
    SystemP2 world(0.01f);
    world.AddManipulator(new StubManipulator(&log, 0.0f));
    world.Step(false);
    // A change of 0 ends each phase after its first pass, giving one entry per phase between the
    // preparation and end stages.
    const std::vector<std::string> expected = {"begin", "prepare", "solve-prepare", "pass3:0", "pass1:1",
                                               "pass15:0", "end"};
    EXPECT_EQ(log, expected);
}

TEST(SystemStep, ActivationInsideAPassRunsAtOnceAndJoinsTheLoop)
{
    std::vector<std::string> log;
    SystemP2 world(0.01f);
    auto* first = new StubManipulator(&log, 0.0f);
    auto* second = new StubManipulator(&log, 0.0f);
    second->name = "B.";
    world.AddManipulator(first);
    world.AddManipulator(second);
    world.DeactivateManipulator(second);
    ASSERT_EQ(world.GetActiveManipulators().size(), 1u);
    // The hook fires in each of first's passes once pass1:1 has been logged; it still holds in
    // phase 3, and the expected log shows that activating an already active manipulator prepares
    // nothing again.
    first->onPass = [&](SystemP2& w) {
        if (Count(log, "pass1:1") == 1)
            w.ActivateManipulator(second);
    };
    world.Step(false);
    // Activated during the first phase-2 pass: its preparation runs right there, and the loop of
    // that pass reaches it at its new position.
    std::vector<std::string> tail(log.begin() + 4, log.end());
    // second never logs begin, since BeginStep ran before it was active; it is prepared at once
    // and then passed after first in each later pass.
    const std::vector<std::string> expected = {"pass1:1", "B.prepare", "B.solve-prepare", "B.pass1:1",
                                               "pass15:0", "B.pass15:0", "end", "B.end"};
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(second->mActiveIndex, 1);
}

TEST(SystemStep, DeactivationMovesTheLastIntoTheGap)
{
    std::vector<std::string> log;
    SystemP2 world(0.01f);
    StubManipulator* m[3];
    for (auto*& manipulator : m) {
        manipulator = new StubManipulator(&log);
        world.AddManipulator(manipulator);
    }
    // Removing index 0 of three moves the last, m[2], into slot 0 and updates its mActiveIndex, so
    // active order is not kept; deactivating an inactive one changes nothing.
    world.DeactivateManipulator(m[0]);
    ASSERT_EQ(world.GetActiveManipulators().size(), 2u);
    EXPECT_EQ(world.GetActiveManipulators()[0], m[2]);
    EXPECT_EQ(m[2]->mActiveIndex, 0);
    EXPECT_FALSE(m[0]->mActive);
    world.DeactivateManipulator(m[0]);
    EXPECT_EQ(world.GetActiveManipulators().size(), 2u);
}

// Records the time of each pre- and post-step call, then runs the optional hook so a test can
// change the world while it is being notified.
struct RecordingListener : InterfaceP2 {
    void OnPreStep(double time) override
    {
        pre.push_back(time);
        if (onPre)
            onPre();
    }
    void OnPostStep(double time) override
    {
        post.push_back(time);
        if (onPost)
            onPost();
    }
    std::vector<double> pre, post;
    std::function<void()> onPre, onPost;
};

TEST(SystemListeners, ReceiveTheTimesAroundEachCountedStep)
{
    SystemP2 world(0.01f);
    world.mStartTime = 2.0;
    RecordingListener listener;
    world.AddInterface(&listener);
    // Registering the same listener twice still gives one call per event, as the two recorded
    // pre-step times show.
    world.AddInterface(&listener);
    world.Step(false);
    world.Step(false);
    ASSERT_EQ(listener.pre.size(), 2u);
    EXPECT_EQ(listener.pre[0], 2.0);
    // Times are the start plus whole steps of the float step widened to double; exact equality
    // needs the world to compute them the same way.
    EXPECT_EQ(listener.post[0], 2.0 + static_cast<double>(0.01f));
    EXPECT_EQ(listener.pre[1], 2.0 + static_cast<double>(0.01f));
    EXPECT_EQ(listener.post[1], 2.0 + static_cast<double>(0.01f) * 2.0);
    EXPECT_EQ(world.mStepCount, 2u);
}

TEST(SystemListeners, SettlingStepsCallNoListenerAndDoNotCount)
{
    SystemP2 world(0.01f);
    RecordingListener listener;
    world.AddInterface(&listener);
    std::vector<std::string> log;
    world.AddManipulator(new StubManipulator(&log));
    CuboidShapeP2 shape(0.5f, 0.5f, 0.5f);
    shape.BuildGrid(0.1f);
    RigidBodyP2* body = MakeBoxBody(&shape, 1.0f, Vector3(0, 10, 0));
    world.AddBody(body);
    world.AddBodies();
    // A settling step runs manipulators and moves bodies but neither counts nor notifies
    // listeners.
    world.Step(true);
    EXPECT_EQ(world.mStepCount, 0u);
    EXPECT_TRUE(listener.pre.empty());
    EXPECT_TRUE(listener.post.empty());
    EXPECT_EQ(Count(log, "prepare"), 1) << "manipulators run";
    EXPECT_LT(body->mPosition.y, 10.0f) << "bodies move";
}

TEST(SystemListeners, AddedAndRemovedWhileCalled)
{
    SystemP2 world(0.01f);
    RecordingListener first, second, third;
    world.AddInterface(&first);
    world.AddInterface(&second);
    // During the first step's pre-step call, `first` removes `second` (skipped at once) and adds
    // `third` (first called at the next event).
    first.onPre = [&] {
        if (first.pre.size() == 1) {
            world.RemoveInterface(&second);
            world.AddInterface(&third);
        }
    };
    world.Step(false);
    EXPECT_TRUE(second.pre.empty());
    EXPECT_TRUE(second.post.empty());
    EXPECT_TRUE(third.pre.empty());
    EXPECT_EQ(third.post.size(), 1u);
    world.Step(false);
    EXPECT_EQ(third.pre.size(), 1u);
    EXPECT_EQ(world.GetListeners().size(), 2u);
    EXPECT_EQ(world.GetListeners()[0], &first);
    EXPECT_EQ(world.GetListeners()[1], &third);
}

TEST(SystemListeners, ASettlingStepInsideAListenerLeavesTheOuterStepCounted)
{
    SystemP2 world(0.01f);
    RecordingListener outer;
    world.AddInterface(&outer);
    std::vector<std::string> log;
    world.AddManipulator(new StubManipulator(&log));
    outer.onPost = [&] {
        if (outer.post.size() == 1)
            world.Step(true);
    };
    world.Step(false);
    world.Step(false);
    EXPECT_EQ(world.mStepCount, 2u);
    EXPECT_EQ(outer.pre.size(), 2u);
    EXPECT_EQ(outer.post.size(), 2u);
    // Three preparations: two counted steps plus the settling step run from the first post-step
    // call, which notifies and counts nothing, leaving the outer totals at 2.
    EXPECT_EQ(Count(log, "prepare"), 3);
}

TEST(SystemBodies, FreeFallGainsTwiceGravityPerStep)
{
    SystemP2 world(0.01f);
    CuboidShapeP2 shape(0.5f, 0.5f, 0.5f);
    shape.BuildGrid(0.1f);
    RigidBodyP2* body = MakeBoxBody(&shape, 3.0f, Vector3(0, 100, 0));
    world.AddBody(body);
    world.AddBodies();
    world.AddBodies();  // filing again changes nothing
    ASSERT_EQ(world.GetGroup(1).size(), 1u);

    float momentum = 0.0f;
    float y = 100.0f;
    const float force = 3.0f * -9.81f;
    // Mirrors the expected integration: gravity's force times dt added to momentum twice per step,
    // then position advanced by momentum over the mass of 3 times dt; exact float equality needs
    // this same order of operations.
    for (int step = 0; step < 50; ++step) {
        world.Step(false);
        momentum += force * 0.01f;
        momentum += force * 0.01f;
        y += momentum * (1.0f / 3.0f) * 0.01f;
    }
    EXPECT_EQ(body->mMomentum.y, momentum);
    EXPECT_EQ(body->GetVelocity().y, momentum * (1.0f / 3.0f));
    EXPECT_EQ(body->mPosition.y, y);
    // After 50 steps the momentum is 100 × (−29.43 × 0.01) = −29.43, so the velocity is −9.81:
    // half a second of fall at twice gravity.
    EXPECT_NEAR(body->GetVelocity().y, -2.0f * 9.81f * 0.5f, 1e-3f);
    EXPECT_FALSE(body->mAsleep);
}

TEST(SystemBodies, QuietBodiesSleepAfterTheFiftyFirstStep)
{
    SystemP2 world(0.01f);
    CuboidShapeP2 shape(0.5f, 0.5f, 0.5f);
    shape.BuildGrid(0.1f);
    RigidBodyP2* body = MakeBoxBody(&shape, 1.0f, Vector3(0, 0, 0));
    body->mNoGravity = true;
    body->mMomentum = Vector3(0.09f, 0, 0);  // |v|^2 = 0.0081: quiet
    RigidBodyP2* restless = MakeBoxBody(&shape, 1.0f, Vector3(5, 0, 0));
    restless->mNoGravity = true;
    restless->mNeverSleeps = true;
    RigidBodyP2* loose = MakeBoxBody(&shape, 1.0f, Vector3(10, 0, 0));
    loose->mNoGravity = true;
    loose->mGroup = 3;
    for (RigidBodyP2* b : {body, restless, loose})
        world.AddBody(b);
    world.AddBodies();
    for (int step = 1; step <= 50; ++step) {
        world.Step(false);
        ASSERT_FALSE(body->mAsleep) << step;
    }
    world.Step(false);
    // Awake after 50 quiet steps, asleep after the 51st; sleeping zeroes its momentum and drops it
    // from group 1, leaving only restless there.
    EXPECT_TRUE(body->mAsleep);
    EXPECT_EQ(body->mMomentum, Vector3::Zero());
    EXPECT_TRUE(world.GetGroup(1).size() == 1 && world.GetGroup(1)[0] == restless);
    for (int step = 0; step < 100; ++step)
        world.Step(false);
    EXPECT_FALSE(restless->mAsleep);
    EXPECT_FALSE(loose->mAsleep) << "group 3 never sleeps";

    // Waking clears the rest time, appends the body to the end of group 1 and removes it from the
    // sleeping hash.
    world.WakeBody(body);
    EXPECT_FALSE(body->mAsleep);
    EXPECT_EQ(body->mRestTime, 0.0f);
    EXPECT_EQ(world.GetGroup(1).back(), body);
    EXPECT_EQ(world.GetSleepingHash().GetOccupiedCount(), 0);
}

TEST(SystemBodies, MotionResetsTheRestTime)
{
    SystemP2 world(0.01f);
    CuboidShapeP2 shape(0.5f, 0.5f, 0.5f);
    shape.BuildGrid(0.1f);
    RigidBodyP2* body = MakeBoxBody(&shape, 1.0f, Vector3(0, 0, 0));
    body->mNoGravity = true;
    world.AddBody(body);
    world.AddBodies();
    for (int step = 0; step < 40; ++step)
        world.Step(false);
    body->mAngularMomentum = Vector3(0, 0.1f, 0);  // w = 0.6 about y: |w|^2 = 0.36
    world.Step(false);
    // Motion above the quiet limit clears the rest time built up over the 40 quiet steps, so the
    // sleep count starts over.
    EXPECT_EQ(body->mRestTime, 0.0f);
    body->mAngularMomentum = Vector3::Zero();
    for (int step = 0; step < 50; ++step)
        world.Step(false);
    // Fifty quiet steps after the reset are not enough; the 51st puts it to sleep, as for a body
    // quiet from the start.
    EXPECT_FALSE(body->mAsleep);
    world.Step(false);
    EXPECT_TRUE(body->mAsleep);
}

TEST(SystemBodies, GroupThreeNeverCollidesAndDisabledBodiesStayPut)
{
    SystemP2 world(0.01f);
    auto ground = MakeGround(10.0f, 0.0f);
    world.mHeightMaps.push_back(ground.get());
    CuboidShapeP2 shape(0.5f, 0.5f, 0.5f);
    shape.BuildGrid(0.1f);
    // Placed at y 0.45; in group 3 it makes no contact at any step and ends below y 0.
    RigidBodyP2* ghost = MakeBoxBody(&shape, 1.0f, Vector3(0, 0.45f, 0));
    ghost->mGroup = 3;
    RigidBodyP2* disabled = MakeBoxBody(&shape, 1.0f, Vector3(3, 5, 0));
    disabled->mDisabled = true;
    world.AddBody(ghost);
    world.AddBody(disabled);
    world.AddBodies();
    for (int step = 0; step < 30; ++step) {
        world.Step(false);
        ASSERT_TRUE(world.mContacts.empty());
    }
    EXPECT_LT(ghost->mPosition.y, 0.0f) << "it falls through the ground";
    // A disabled body neither moves nor gains momentum from gravity over the 30 steps.
    EXPECT_EQ(disabled->mPosition, Vector3(3, 5, 0));
    EXPECT_EQ(disabled->mMomentum, Vector3::Zero());
}

}  // namespace
