// The skier controller on the generated skier: its ski tuning, keys, start, animation blend,
// finish glide and phases, on small flat and tilted maps.
#include "tests/game/physics/SkierFixture.h"
#include "tests/support/LogCapture.h"

#include <cmath>

using namespace SkierFixture;

namespace {

// The four tables of the skis, as the design gives them.
const std::vector<float> kUntuned = {120, 130, 160, 1.3f, 2.3f, 2, 0, 0, 0, 0.035f};
// Each table needs exactly SkierTuning::kValueCount entries in the order of SkierTuning::table,
// because the cases compare whole vectors with exact float equality.
const std::vector<float> kGrip = {33, 50, 120, 4, 6, 5, 0.5f, 1.4f, 1.5f, 0.0115f};
const std::vector<float> kSpeed = {33, 54, 130, 1.4f, 4, 2, 0, 0, 0, 0};
const std::vector<float> kCarve = {100, 180, 260, 1.4f, 4, 2, 0, 0, 0, 0.0115f};

// Averages two tables entry by entry and returns a.size() values; b must be at least as long as a.
// For example, kGrip and kSpeed give 33 first (33 and 33), then 52 (50 and 54).
std::vector<float> Mean(const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> mean;
    for (size_t i = 0; i < a.size(); ++i)
        mean.push_back(0.5f * a[i] + 0.5f * b[i]);
    return mean;
}

// Sets only the three ski values on a default PlayerData and passes it to MakeSkierTuning with the
// weather, so every other player field keeps its default.
SkierTuning TuningOf(int carve, int grip, int speed, int weather)
{
    PlayerData player;
    player.SetCarve(carve);
    player.SetGrip(grip);
    player.SetSpeed(speed);
    return MakeSkierTuning(player, weather);
}

// Per the cases, one value at 99 gives that value's table, and grip with speed at 99 gives their
// mean. With any ski value set, weathers 1 and 2 give factors 0.6, 1 and 0.45, weather 3 gives 1,
// 0.95 and 1, and weather 4 raises friction to 1.1. With no ski values, weathers 0 and 2 both give
// the untuned table with factors 1, 0.95 and 1.
TEST(SkierTuningTest, TheSkiValuesBlendTheTablesAndTheWeatherSetsTheFactors)
{
    // grip_ is the expected gripFactor; the trailing underscore keeps it apart from the grip ski
    // value in the same case.
    struct Case {
        int carve, grip, speed, weather;
        std::vector<float> table;
        float grip_, friction, limit;
    };
    // The last two cases use values outside [0, 100]. With carve -50 and grip 150 clamped, only
    // grip is full and the grip table results. With all three at -50 clamped to zero, the untuned
    // table results.
    const Case cases[] = {
        // No ski values: the untuned skis whatever the weather.
        {0, 0, 0, 2, kUntuned, 1, 0.95f, 1},
        {0, 0, 0, 0, kUntuned, 1, 0.95f, 1},
        {99, 0, 0, 3, kCarve, 1, 0.95f, 1},
        {0, 99, 99, 4, Mean(kGrip, kSpeed), 1, 1.1f, 1},
        {99, 0, 0, 2, kCarve, 0.6f, 1, 0.45f},
        {0, 99, 0, 1, kGrip, 0.6f, 1, 0.45f},
        {0, 0, 99, 3, kSpeed, 1, 0.95f, 1},
        // Outside the profile's range (a ghost's record): clamped to [0, 100] first.
        {-50, 150, 0, 3, kGrip, 1, 0.95f, 1},
        {-50, -50, -50, 3, kUntuned, 1, 0.95f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.carve << " " << c.grip << " " << c.speed << " weather " << c.weather);
        const SkierTuning tuning = TuningOf(c.carve, c.grip, c.speed, c.weather);
        // The table comes back as a plain array, so it is copied into a vector to compare it with
        // the expected table in one step.
        EXPECT_EQ(std::vector<float>(tuning.table, tuning.table + SkierTuning::kValueCount), c.table);
        EXPECT_EQ(tuning.gripFactor, c.grip_);
        EXPECT_EQ(tuning.frictionFactor, c.friction);
        EXPECT_EQ(tuning.limitFactor, c.limit);
    }
    // Mixed values blend: carve weighs the carve table against the grip and speed blend.
    const SkierTuning mixed = TuningOf(33, 33, 33, 3);
    // With all three ski values at 33, the expected entry is the plain average of the three
    // tables. Entry 0 is (33 + 33 + 100) / 3 ≈ 55.33 and entry 9 is (0.0115 + 0 + 0.0115) / 3 ≈
    // 0.00767. The tolerance scales with 1 + |expected|, so large and tiny entries are held
    // equally tightly.
    for (int i = 0; i < SkierTuning::kValueCount; ++i) {
        const float expected = (kGrip[i] + kSpeed[i] + kCarve[i]) / 3.0f;
        EXPECT_NEAR(mixed.table[i], expected, 1e-4f * (1.0f + std::fabs(expected))) << i;
    }
}

class SkierControllerTest : public ::testing::Test {
protected:
    // Gives the unit heading down a slope tilted by the given degrees about x, falling along +z.
    // At 0 degrees it is (0, 0, 1); at 15 it is about (0, -0.259, 0.966).
    static Vector3 Forward(float degrees)
    {
        return Vector3(0, -Math::Sin(degrees * Math::DEG_TO_RAD), Math::Cos(degrees * Math::DEG_TO_RAD));
    }
};

// The table entries are 10, 20 … 100, so each group of three knots can be seen in the results.
// Entries 0 to 2 give the turn rate, 3 to 5 the grip (times 0.5), and 6 to 8 the limit (times
// 0.25), each spread over stance 0, half the maximum, and the maximum.
TEST_F(SkierControllerTest, TheStanceChoosesTheTuningKnotsTheMaximumTheLastOne)
{
    auto flat = MakeSlope(0.0f, 50.0f);
    Rig rig(flat.get());
    ASSERT_TRUE(rig.Make());
    rig.PlaceAt(0, 0);
    SkierTuning tuning;
    for (int i = 0; i < SkierTuning::kValueCount; ++i)
        tuning.table[i] = float(10 * (i + 1));
    tuning.gripFactor = 0.5f;
    tuning.frictionFactor = 2.0f;
    tuning.limitFactor = 0.25f;
    rig.controller->SetTuning(tuning);
    struct Case {
        float stance;
        float turn, grip, limit;
    };
    // The maximum stance is read from the controller, so the cases follow its value instead of
    // fixing a number.
    const float max = rig.controller->mMaximumStance;
    // Between half and full stance each group rises by one knot step per half range. At 0.75 of
    // the maximum the turn rate is 20 + 10 × (2 × 0.75 − 1) = 25. The NaN case uses the same
    // formula at stance 0.7.
    const Case cases[] = {
        {0.0f, 10, 40 * 0.5f, 70 * 0.25f},
        {max, 30, 60 * 0.5f, 90 * 0.25f},
        {max * 0.5f, 20, 50 * 0.5f, 80 * 0.25f},
        {max * 0.75f, 25, 55 * 0.5f, 85 * 0.25f},
        // Not a number: the middle stance 0.7.
        {std::nanf(""), 20 + 10 * (2 * 0.7f / max - 1), 0.5f * (50 + 10 * (2 * 0.7f / max - 1)),
         0.25f * (80 + 10 * (2 * 0.7f / max - 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stance);
        // The stance is written directly, and one world step makes the controller recompute its
        // rates from it.
        rig.controller->mStance = c.stance;
        rig.world.Step(false);
        EXPECT_NEAR(rig.controller->mTurnRate, c.turn, 1e-4f);
        EXPECT_NEAR(rig.controller->mLateralGrip, c.grip, 1e-4f);
        EXPECT_NEAR(rig.controller->mLateralLimit, c.limit, 1e-4f);
        // The forward friction is 200 in every case, equal to the tenth entry, 100, times
        // frictionFactor 2, whatever the stance.
        EXPECT_EQ(rig.controller->mForwardFriction, 200.0f);
    }
}

// Heading change after half a second of the keys, standing still on a flat or a tilted map.
TEST_F(SkierControllerTest, LeftTurnsLeftRightTurnsRightAndBothTurnRight)
{
    // Each tilt is tried with no key, left, right and both. A fresh Rig per combination keeps an
    // earlier turn or blend from carrying over.
    for (float degrees : {0.0f, 15.0f}) {
        auto ground = MakeSlope(degrees, 50.0f);
        for (const char* keys : {"", "l", "r", "lr"}) {
            SCOPED_TRACE(::testing::Message() << degrees << " degrees, keys " << keys);
            Rig rig(ground.get());
            ASSERT_TRUE(rig.Make());
            rig.PlaceAt(0, 0, Forward(degrees));
            rig.controller->SetInput(SKIER_KEY_LEFT, std::string(keys).find('l') != std::string::npos);
            rig.controller->SetInput(SKIER_KEY_RIGHT, std::string(keys).find('r') != std::string::npos);
            // Fifty steps of the world's 0.01 time step make the half second the expectations
            // assume.
            rig.Steps(50);
            // The skier's left is +x.
            const float sideways = rig.Main().mOrientation.GetColumn(2).x;
            // The sign of the heading's x component tells the turn direction. Both keys together
            // must turn right like the right key alone, since only "l" expects a positive value.
            if (keys == std::string(""))
                EXPECT_NEAR(sideways, 0.0f, 0.01f);
            else if (keys == std::string("l"))
                EXPECT_GT(sideways, 0.3f);
            else
                EXPECT_LT(sideways, -0.3f);
            // Half a second of one key, or of both (each counts), limited to 0.7.
            const float blend = keys == std::string("") ? 0.0f : (keys == std::string("lr") ? 0.7f : 0.5f);
            EXPECT_NEAR(rig.controller->mTurnBlend, blend, 1e-4f);
        }
    }
}

// The resting force is taken after 20 settling steps. A step counts as a push when the main body's
// force along the slope normal falls more than 150 below that value.
TEST_F(SkierControllerTest, TheJumpKeyPushesOnlyBetween07And10SecondsOfHoldingOnTheGround)
{
    for (float degrees : {0.0f, 15.0f}) {
        SCOPED_TRACE(degrees);
        auto ground = MakeSlope(degrees, 50.0f);
        Rig rig(ground.get());
        ASSERT_TRUE(rig.Make());
        rig.PlaceAt(0, 0, Forward(degrees));
        rig.Steps(20);
        const RigidBodyP2& main = rig.Main();
        // This is the normal of a slope tilted about x, and it is perpendicular to Forward. At 15
        // degrees it is (0, 0.966, 0.259), and its dot product with (0, -0.259, 0.966) is zero.
        const Vector3 normal(0, Math::Cos(degrees * Math::DEG_TO_RAD), Math::Sin(degrees * Math::DEG_TO_RAD));
        // The force along the normal the last step ended with, without the push.
        const float resting = main.mForce.Dot(normal);
        rig.controller->SetInput(SKIER_KEY_JUMP, true);
        float firstPush = -1.0f, lastPush = -1.0f;
        // 150 steps hold the key for 1.5 seconds, past the end of the push window.
        for (int step = 1; step <= 150; ++step) {
            rig.world.Step(false);
            const float held = rig.controller->mJumpKeyTime;
            // On the ground the hold time grows by exactly one time step per step, starting with
            // the first step after the key goes down.
            EXPECT_NEAR(held, step * 0.01f, 1e-4f);
            if (main.mForce.Dot(normal) < resting - 150.0f) {
                if (firstPush < 0)
                    firstPush = held;
                lastPush = held;
            }
        }
        // The push must begin in the first steps after 0.7 seconds of holding and end in the last
        // steps before 1.0 second. Holding longer does not extend it.
        EXPECT_GT(firstPush, 0.7f);
        EXPECT_LT(firstPush, 0.72f);
        EXPECT_LT(lastPush, 1.0f);
        EXPECT_GT(lastPush, 0.98f);
        rig.controller->SetInput(SKIER_KEY_JUMP, false);
        rig.world.Step(false);
        // Releasing the key clears the hold time at the next step.
        EXPECT_EQ(rig.controller->mJumpKeyTime, 0.0f);
    }

    // In the air the key counts nothing and pushes nothing.
    auto flat = MakeSlope(0.0f, 50.0f);
    Rig rig(flat.get());
    ASSERT_TRUE(rig.Make());
    // Twenty units up with no velocity keeps the skier off the ground for the whole second of
    // steps, as the assertion inside the loop requires.
    rig.controller->PlaceAndSettle(Vector3(0, 20, 0), Vector3(), Matrix3::Identity());
    rig.controller->SetInput(SKIER_KEY_JUMP, true);
    for (int step = 0; step < 100; ++step) {
        rig.world.Step(false);
        ASSERT_FALSE(rig.controller->IsOnGround());
        EXPECT_EQ(rig.controller->mJumpKeyTime, 0.0f);
        // In the air the force along y must never drop below -981 by more than the tolerance of 1,
        // so a held key adds no downward push.
        EXPECT_GT(rig.Main().mForce.y, -981.0f - 1.0f);
    }
}

TEST_F(SkierControllerTest, OneRandomDrawPerRacingStepOnTheGroundNoneInTheAir)
{
    auto flat = MakeSlope(0.0f, 50.0f);
    Rig rig(flat.get(), false, nullptr, 0, 98765);
    ASSERT_TRUE(rig.Make());
    // The generator is seeded with the run's credit.
    Random fresh(98765);
    Random seeded = rig.controller->mRandom;
    EXPECT_EQ(seeded.GetUInt64(), fresh.GetUInt64());

    // Dropped from 3 units: in the air first, then on the ground.
    rig.controller->PlaceAndSettle(Vector3(0, 3, 0), Vector3(), Matrix3::Identity());
    // The copy is taken after placing, so any draws made while placing do not count. From here it
    // should advance exactly as the controller's generator does.
    Random copy = rig.controller->mRandom;
    int ground = 0, air = 0;
    for (int step = 0; step < 200; ++step) {
        rig.world.Step(false);
        if (rig.controller->IsOnGround()) {
            ++ground;
            // One draw is mirrored for each step that ends on the ground. If the controller drew
            // in the air, or more than once per ground step, the final draws would differ.
            copy.GetDouble();
        } else {
            ++air;
        }
    }
    // Both phases must occur often enough for the count to show anything about each of them.
    EXPECT_GT(air, 20);
    EXPECT_GT(ground, 20);
    EXPECT_EQ(copy.GetUInt64(), rig.controller->mRandom.GetUInt64());
}

TEST_F(SkierControllerTest, RacingBeginsInTheStepTheStartTimerDropsBelowZeroTheStartAnimationFadingOut)
{
    auto slope = MakeSlope(15.0f, 50.0f);
    Rig rig(slope.get());
    ASSERT_TRUE(rig.Make());
    rig.PlaceAt(0, -20, Forward(15.0f));
    // The world's start time and step count are set before ResetStart, because the start timing is
    // read from them.
    rig.world.mStartTime = 12.5;
    rig.world.mStepCount = 0;
    rig.controller->ResetStart();
    Du3::Mixer& mixer = *rig.model.GetSkeleton()->GetMixer();
    // This index is the third animation of the start group, which ResetStart must set playing.
    const int third = kStartBase + 2;
    EXPECT_TRUE(mixer.IsPlaying(third));
    EXPECT_EQ(rig.controller->GetState(), SKIER_STARTING);
    int steps = 0;
    float before = rig.controller->mStartTimer;
    while (rig.controller->GetState() == SKIER_STARTING && steps < 400) {
        before = rig.controller->mStartTimer;
        rig.world.Step(false);
        ++steps;
        // Leaving the loop as soon as racing begins skips the checks, because the timer is already
        // below zero then.
        if (rig.controller->GetState() != SKIER_STARTING)
            break;
        const float timer = rig.controller->mStartTimer;
        ASSERT_GE(timer, 0.0f);
        // The blended animations fade in over the last half second while the start animation
        // fades out.
        const float expected = std::clamp((0.5f - timer) / 0.5f, 0.0f, 1.0f);
        ASSERT_NEAR(rig.controller->mAnimationWeight, expected, 1e-5f) << timer;
        ASSERT_NEAR(mixer.GetAnimationWeight(third), 1.0f - expected, 1e-5f) << timer;
        float blended = 0;
        // Indices below kFinishBase are the grid and jump animations that make up the controller's
        // blend. Their summed weight must equal the fade-in value.
        for (int i = 0; i < kFinishBase; ++i)
            blended += mixer.GetAnimationWeight(i);
        ASSERT_NEAR(blended, expected, 1e-4f) << timer;
    }
    EXPECT_EQ(rig.controller->GetState(), SKIER_RACING);
    EXPECT_GE(before, 0.0f);
    EXPECT_LT(rig.controller->mStartTimer, 0.0f);
    // The exact step count pins how long the start takes from these settings. Any change to the
    // start timing shows here first.
    EXPECT_EQ(steps, 321);
    EXPECT_FALSE(mixer.IsPlaying(third));
    EXPECT_EQ(rig.controller->mAnimationWeight, 1.0f);
    // The start pushed it down the slope.
    EXPECT_GT(rig.Main().GetVelocity().z, 1.0f);
}

TEST_F(SkierControllerTest, AnimationWeightsStayNonNegativeSumToTheAnimationWeightAndStayAmongGridAndJumps)
{
    auto flat = MakeSlope(0.0f, 50.0f);
    Rig rig(flat.get());
    ASSERT_TRUE(rig.Make());
    Du3::Mixer& mixer = *rig.model.GetSkeleton()->GetMixer();
    // Every animation from the finish group on is marked with 0.25, so it can be seen that
    // SetAnimationWeights leaves them untouched.
    for (int i = kFinishBase; i < mixer.GetNumAnimations(); ++i)
        mixer.SetAnimationWeight(i, 0.25f);
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float lean, stance, grip, turn, jump;
    };
    // Besides ordinary blends, the cases include values below and above the usual range, NaN and
    // infinities. Every case must still give finite, non-negative weights.
    const Case cases[] = {
        {0.5f, 0.7f, 0.5f, 0.0f, 0.0f}, {0, 0, 0.5f, 0, 0},      {1, 0.85f, 1, 0.7f, 1},  {1, 1, 1, 1, 1},
        {0.25f, 0.3f, 0.9f, 0.4f, 0.6f}, {-1, -1, -1, -1, -1},   {2, 2, 2, 2, 2},         {nan, nan, nan, nan, nan},
        {inf, -inf, inf, nan, -inf},    {0.999f, 0.849f, 0.999f, 0.699f, 0.001f},
    };
    // Each case is run again at an animation weight of 0.4, to check that the grid and jump
    // weights scale to that total.
    for (float animationWeight : {1.0f, 0.4f}) {
        rig.controller->mAnimationWeight = animationWeight;
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.lean << " " << c.stance << " " << c.grip << " " << c.turn << " "
                                              << c.jump << " x " << animationWeight);
            rig.controller->SetAnimationWeights(c.lean, c.stance, c.grip, c.turn, c.jump);
            float sum = 0, jumps = 0;
            for (int i = 0; i < kFinishBase; ++i) {
                const float w = mixer.GetAnimationWeight(i);
                ASSERT_TRUE(std::isfinite(w));
                ASSERT_GE(w, 0.0f);
                sum += w;
                if (i >= kJumpBase)
                    jumps += w;
            }
            EXPECT_NEAR(sum, animationWeight, 1e-5f);
            // A finite jump value is clamped to [0, 1] and a non-finite one counts as 0. So jump 2
            // at weight 0.4 gives a jump share of 0.4, and -1, NaN or -inf give 0.
            const float jump = std::isfinite(c.jump) ? std::clamp(c.jump, 0.0f, 1.0f) : 0.0f;
            EXPECT_NEAR(jumps, animationWeight * jump, 1e-5f);
            for (int i = kFinishBase; i < mixer.GetNumAnimations(); ++i)
                ASSERT_EQ(mixer.GetAnimationWeight(i), 0.25f) << i;
        }
    }
    // The neutral blend: lean and stance of the rest pose, grip half way, no turn, no jump.
    rig.controller->mAnimationWeight = 1.0f;
    rig.controller->SetAnimationWeights(0.5f, 0.7f, 0.5f, 0.0f, 0.0f);
    // Looks an animation up by name among the grid and jump groups. A missing name records a
    // failure and returns -1.
    auto weight = [&](const char* name) {
        for (int i = 0; i < kFinishBase; ++i) {
            if (mixer.GetAnimation(i)->GetName() == String(name))
                return mixer.GetAnimationWeight(i);
        }
        ADD_FAILURE() << "no animation " << name;
        return -1.0f;
    };
    // These four weights add up to 1, the whole animation weight. Since every weight was shown to
    // be non-negative, all other grid and jump animations get zero in the neutral blend.
    EXPECT_NEAR(weight("h2l2s1k1"), 0.3f, 1e-5f);
    EXPECT_NEAR(weight("h2l2s2k1"), 0.3f, 1e-5f);
    EXPECT_NEAR(weight("h3l2s1k1"), 0.2f, 1e-5f);
    EXPECT_NEAR(weight("h3l2s2k1"), 0.2f, 1e-5f);
}

class SkierGlideTest : public ::testing::Test {
protected:
    // A racing skier at speed along +z on a flat map, finished with the curve.
    void Finish(Rig& rig, float speed, const SegmentedCurve* curve)
    {
        // Puts the skier on the ground moving at the given speed along +z and finishes it with the
        // curve. The state must become finished at once.
        ASSERT_TRUE(rig.Make());
        rig.PlaceAt(0, 0, Vector3(0, 0, 1), speed);
        rig.controller->SetFinished(curve);
        EXPECT_EQ(rig.controller->GetState(), SKIER_FINISHED);
    }
    static bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
};

TEST_F(SkierGlideTest, AFinishedSkierComesToRestAtTheCurvesEndThenPlaysTheFinishAnimation)
{
    auto flat = MakeSlope(0.0f, 100.0f);
    // A straight curve from z = 1 to z = 31 has length 30, which the glide duration is derived
    // from.
    Du3::Pointer<SegmentedCurve> curve = StraightCurve(Vector3(0, 0, 1), Vector3(0, 0, 31));
    ASSERT_NEAR(curve->GetLength(), 30.0f, 1e-3f);
    Rig rig(flat.get());
    Finish(rig, 10.0f, curve);
    Du3::Mixer& mixer = *rig.model.GetSkeleton()->GetMixer();
    rig.world.Step(false);
    // T = 9 L / (8 V) with V the speed across the snow when the glide began.
    const float duration = rig.controller->GetGlideDuration();
    // With length 30 and speed 10 the duration is 9 × 30 / (8 × 10) = 3.375 seconds.
    EXPECT_NEAR(duration, 3.375f, 0.01f);
    // 3.375 / 0.01 rounds up to 338 steps. One step is already done, and the loop runs through
    // step 337, so the 338th step is the first that may stop the skier.
    const int lastStep = int(std::ceil(duration / 0.01f));
    float previousZ = rig.Main().mPosition.z;
    for (int step = 2; step < lastStep; ++step) {
        rig.world.Step(false);
        ASSERT_EQ(rig.controller->GetState(), SKIER_FINISHED) << step;
        // The position may never move back along z by more than 0.01 while gliding.
        ASSERT_GE(rig.Main().mPosition.z, previousZ - 0.01f);
        previousZ = rig.Main().mPosition.z;
    }
    EXPECT_FALSE(mixer.IsPlaying(kFinishBase));
    rig.world.Step(false);
    EXPECT_EQ(rig.controller->GetState(), SKIER_STOPPED);
    EXPECT_TRUE(mixer.IsPlaying(kFinishBase));
    // The main body is disabled once stopped. Its resting place is the curve's end (0, 31) at 0.1
    // above the flat ground, as PlaceAt sets it.
    EXPECT_TRUE(rig.Main().mDisabled);
    for (int step = 0; step < 100; ++step)
        rig.world.Step(false);
    EXPECT_NEAR(rig.Main().mPosition.x, 0.0f, 1e-3f);
    EXPECT_NEAR(rig.Main().mPosition.z, 31.0f, 1e-3f);
    EXPECT_NEAR(rig.Main().mPosition.y, 0.1f, 1e-3f);
    EXPECT_EQ(rig.Main().GetVelocity().Length(), 0.0f);
    EXPECT_EQ(rig.controller->GetState(), SKIER_STOPPED);
}

TEST_F(SkierGlideTest, SlowStillAndCurvelessFinishesStayFinite)
{
    auto flat = MakeSlope(0.0f, 100.0f);
    Du3::Pointer<SegmentedCurve> curve = StraightCurve(Vector3(0, 0, 1), Vector3(0, 0, 31));
    // Both ends are the same point, so this curve has zero length.
    Du3::Pointer<SegmentedCurve> point = StraightCurve(Vector3(0, 0, 1), Vector3(0, 0, 1));
    ASSERT_EQ(point->GetLength(), 0.0f);
    struct Case {
        const char* name;
        float speed;
        const SegmentedCurve* curve;
        bool stopsAtOnce;
    };
    // A skier standing still or finishing on a zero-length curve stops at once. A very slow skier,
    // with or without a curve, is still gliding after the 300 steps.
    const Case cases[] = {
        {"slow", 0.001f, curve, false},
        {"still", 0.0f, curve, true},
        {"no length", 10.0f, point, true},
        {"no curve", 0.001f, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(flat.get());
        Finish(rig, c.speed, c.curve);
        rig.world.Step(false);
        // The position after the first step is kept. A skier that stops at once must not move at
        // all afterwards; this is checked with exact equality.
        const Vector3 held = rig.Main().mPosition;
        for (int step = 0; step < 300; ++step) {
            rig.world.Step(false);
            ASSERT_TRUE(Finite(rig.Main().mPosition));
            ASSERT_TRUE(Finite(rig.Main().mMomentum));
            for (int r = 0; r < 3; ++r)
                ASSERT_TRUE(Finite(rig.Main().mOrientation.GetRow(r)));
        }
        EXPECT_EQ(rig.controller->GetState(), c.stopsAtOnce ? SKIER_STOPPED : SKIER_FINISHED);
        if (c.stopsAtOnce) {
            EXPECT_EQ(rig.Main().mPosition, held);
            EXPECT_TRUE(rig.model.GetSkeleton()->GetMixer()->IsPlaying(kFinishBase));
        }
    }
}

TEST_F(SkierGlideTest, WithoutAFinishCurveItGlides30UnitsStraightOn)
{
    auto flat = MakeSlope(0.0f, 100.0f);
    Rig rig(flat.get());
    ASSERT_TRUE(rig.Make());
    // The heading is diagonal, so a glide that kept only z or only x would fail the direction
    // check.
    const Vector3 heading = Vector3(1, 0, 1).Normalized();
    rig.PlaceAt(0, 0, heading, 10.0f);
    rig.controller->SetFinished(nullptr);
    for (int step = 0; step < 400; ++step)
        rig.world.Step(false);
    EXPECT_EQ(rig.controller->GetState(), SKIER_STOPPED);
    // The skier started at x = 0, z = 0, so the horizontal position is also the distance
    // travelled.
    const Vector3 travelled(rig.Main().mPosition.x, 0, rig.Main().mPosition.z);
    EXPECT_NEAR(travelled.Length(), 30.0f, 0.1f);
    // A dot product above 0.999 allows a deviation of about 2.6 degrees from the heading.
    EXPECT_GT(travelled.Normalized().Dot(heading), 0.999f);
}

TEST_F(SkierGlideTest, TheGlideCountsItsOwnStepsSoEveryStartTimeGlidesAlike)
{
    auto flat = MakeSlope(0.0f, 100.0f);
    Du3::Pointer<SegmentedCurve> curve = StraightCurve(Vector3(0, 0, 1), Vector3(8, 0, 31));
    std::vector<Vector3> paths[2];
    // The two runs differ only in the world's start time. Their paths are compared exactly, so the
    // glide may not depend on absolute time.
    const double startTimes[2] = {0.0, 123456.789};
    for (int run = 0; run < 2; ++run) {
        Rig rig(flat.get());
        ASSERT_TRUE(rig.Make());
        rig.world.mStartTime = startTimes[run];
        rig.PlaceAt(0, 0, Vector3(0, 0, 1), 10.0f);
        rig.controller->SetFinished(curve);
        for (int step = 0; step < 400; ++step) {
            rig.world.Step(false);
            paths[run].push_back(rig.Main().mPosition);
        }
    }
    EXPECT_EQ(paths[0], paths[1]);
}

// The flags and switches of each phase, entered from racing.
TEST(SkierPhaseTest, EachPhaseSetsTheDollTheJointsTheBodyAndTheBlend)
{
    auto flat = MakeSlope(0.0f, 50.0f);
    struct Expected {
        const char* phase;
        bool limp, dollRigid, skiJointsActive, mainDisabled;
        SkierPhysicsState state;
        float weight;
        bool balanceRigid, polesSeparated;
    };
    // The first phase, racing, is the reference: the doll is loose, the ski joints are active and
    // the blend is full. Start and start after a fall must look alike.
    const Expected table[] = {
        {"racing", false, false, true, false, SKIER_RACING, 1.0f, false, false},
        {"start", false, true, false, false, SKIER_STARTING, 0.0f, true, false},
        {"finish", false, true, false, false, SKIER_FINISHED, 1.0f, true, false},
        {"fall", true, false, false, true, SKIER_FALLEN, 1.0f, false, true},
        {"start after fall", false, true, false, false, SKIER_STARTING, 0.0f, true, false},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.phase);
        Rig rig(flat.get());
        ASSERT_TRUE(rig.Make());
        rig.PlaceAt(0, 0);
        // Ten racing steps come first, so each phase is entered from a running racing state.
        rig.Steps(10);
        SkierPhysics& c = *rig.controller;
        const std::string phase = e.phase;
        if (phase == "racing")
            c.StartRacing();
        else if (phase == "start")
            c.ResetStart();
        else if (phase == "finish")
            c.SetFinished(nullptr);
        else if (phase == "fall")
            c.Fall();
        else {
            c.Fall();
            rig.Steps(10);
            c.ResetStart();
        }
        RagDollP2& doll = *rig.model.GetRagDoll();
        BalanceManipulatorP2& balance = *rig.model.GetBalance();
        EXPECT_EQ(doll.IsLimp(), e.limp);
        for (const RagDollLinkP2* link : doll.GetLinks()) {
            EXPECT_EQ(link->mpJoint->mRigid, e.dollRigid) << link->mpChildBone->mspNode->GetName().c_str();
            // Limp: the swing-limited bones hang on their limit joints.
            const bool limited = link->mpChildBone->mHasSwingLimit;
            // Separated poles hang on nothing.
            EXPECT_EQ(link->mpJoint->mActive, link->mpChildBone->mAttached && !(e.limp && limited));
            // Only some links have a limit joint. Where one exists, it is active exactly when the
            // doll is limp.
            if (link->mpLimitJoint) {
                EXPECT_EQ(link->mpLimitJoint->mActive, e.limp);
            }
        }
        EXPECT_EQ(balance.mpLeftSkiJoint->mActive, e.skiJointsActive);
        EXPECT_EQ(balance.mpRightSkiJoint->mActive, e.skiJointsActive);
        // The ski joints are never rigid in any phase. The phases switch only whether they are
        // active.
        EXPECT_FALSE(balance.mpLeftSkiJoint->mRigid);
        EXPECT_FALSE(balance.mpRightSkiJoint->mRigid);
        EXPECT_EQ(rig.Main().mDisabled, e.mainDisabled);
        EXPECT_EQ(c.GetState(), e.state);
        EXPECT_EQ(c.mAnimationWeight, e.weight);
        EXPECT_EQ(balance.mRigid, e.balanceRigid);
        EXPECT_EQ(c.mPolesSeparated, e.polesSeparated);
        // No phase separates the skis. Only the poles come off, and only in a fall.
        EXPECT_FALSE(c.mSki1Separated);
        EXPECT_FALSE(c.mSki2Separated);
        // The phase steps on without harm.
        rig.Steps(50);
        // Fifty further steps in each phase must leave the pelvis at a finite height.
        EXPECT_TRUE(std::isfinite(rig.model.GetPelvisBody()->mPosition.y));
    }
}

TEST(SkierPartsTest, APartFliesAsABodyOfItsOwnAndHangsOnItsBoneAgainWhenJoined)
{
    auto flat = MakeSlope(0.0f, 50.0f);
    Rig rig(flat.get());
    ASSERT_TRUE(rig.Make());
    rig.PlaceAt(0, 0);
    SkierPhysics& c = *rig.controller;
    // The bone "frs_r" carries the node "ski1", which hangs directly below the bone's node before
    // any separation.
    RagDollBoneP2& ski = *rig.model.FindBone("frs_r");
    Du3::Spatial* node = ski.mspAttachment;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetName(), String("ski1"));
    EXPECT_EQ(node->GetParent(), ski.mspNode.Get());
    const size_t listeners = rig.world.GetListeners().size();
    // Gives the node's world position in the bone body's own frame: the transpose of its
    // orientation times the offset from the body's position. A node that follows the body keeps
    // this value.
    auto nodeInBody = [&] {
        return ski.mpBody->mOrientation.Transpose() * (node->GetWorldTranslate() - ski.mpBody->mPosition);
    };
    const Vector3 hung = nodeInBody();

    // Separating moves the node under the body model, detaches the bone, turns off its joint and
    // adds one world listener.
    c.SetSki1Separated(true);
    EXPECT_TRUE(c.mSki1Separated);
    EXPECT_EQ(node->GetParent(), rig.bodyModel);
    EXPECT_FALSE(ski.mAttached);
    EXPECT_FALSE(ski.mpLink->mpJoint->mActive);
    EXPECT_EQ(rig.world.GetListeners().size(), listeners + 1);
    // The node shows the body from now on, also through a scene update.
    rig.Steps(30);
    rig.avatar->UpdateGS(0.0);
    EXPECT_TRUE(node->IsWorldCurrent());
    // After 30 steps and a scene update, the node must still sit within 0.03 of its former place
    // on the body, so the listener carries it with the body.
    EXPECT_LT((nodeInBody() - hung).Length(), 0.03f) << "the ski node where it sat on its body";
    // Separating an already separated ski adds no second listener.
    c.SetSki1Separated(true);
    EXPECT_EQ(rig.world.GetListeners().size(), listeners + 1);

    // Joining reverses every step: the node goes back under its bone, the bone and its joint come
    // back, and the listener is removed. The node's world transform then needs a new scene update.
    c.SetSki1Separated(false);
    EXPECT_EQ(node->GetParent(), ski.mspNode.Get());
    EXPECT_TRUE(ski.mAttached);
    EXPECT_TRUE(ski.mpLink->mpJoint->mActive);
    EXPECT_FALSE(node->IsWorldCurrent());
    EXPECT_EQ(rig.world.GetListeners().size(), listeners);

    // The poles go together.
    c.SetPolesSeparated(true);
    for (const char* pole : {"ctrl_stk_r", "ctrl_stk_l"}) {
        EXPECT_FALSE(rig.model.FindBone(pole)->mAttached) << pole;
        EXPECT_EQ(rig.model.FindBone(pole)->mspAttachment->GetParent(), rig.bodyModel) << pole;
    }
    EXPECT_EQ(rig.world.GetListeners().size(), listeners + 2);
    c.SetPolesSeparated(false);
    EXPECT_EQ(rig.world.GetListeners().size(), listeners);
    EXPECT_TRUE(rig.model.FindBone("ctrl_stk_l")->mAttached);
}

TEST(SkierPartsTest, APoleWithoutItsNodeStaysOnItsBoneWhenThePolesFlyOff)
{
    auto flat = MakeSlope(0.0f, 50.0f);
    Rig rig(flat.get());
    // Removing "pole2", the right-hand pole, before Make leaves the bone "ctrl_stk_r" with no
    // attachment.
    TakeOut(Find(rig.avatar, "pole2"));
    ASSERT_TRUE(rig.Make());
    RagDollBoneP2& right = *rig.model.FindBone("ctrl_stk_r");
    RagDollBoneP2& left = *rig.model.FindBone("ctrl_stk_l");
    EXPECT_EQ(right.mspAttachment, nullptr);
    // A fall separates only the pole that has a node. The right bone stays attached and the left
    // node moves under the body model.
    rig.controller->Fall();
    EXPECT_TRUE(right.mAttached);
    EXPECT_FALSE(left.mAttached);
    EXPECT_EQ(left.mspAttachment->GetParent(), rig.bodyModel);
    rig.Steps(100);
    EXPECT_TRUE(std::isfinite(rig.model.GetPelvisBody()->mPosition.y));
    // Starting again rejoins the left pole, while the right one stays attached throughout.
    rig.controller->ResetStart();
    EXPECT_TRUE(right.mAttached);
    EXPECT_TRUE(left.mAttached);
}

// Counts pre-step and post-step calls in one total, so any listener call made while placing
// changes the count.
struct CountingListener : InterfaceP2 {
    void OnPreStep(double) override { ++calls; }
    void OnPostStep(double) override { ++calls; }
    int calls = 0;
};

TEST(SkierPlacementTest, PlaceAndSettleCallsNoListenerCountsNoStepAndKeepsTheDollOnTheBody)
{
    auto flat = MakeSlope(0.0f, 100.0f);
    Rig rig(flat.get());
    ASSERT_TRUE(rig.Make());
    CountingListener listener;
    // The world keeps only a pointer to the listener. Because the listener is declared after the
    // Rig and so is destroyed first, it is removed again before the test ends.
    rig.world.AddInterface(&listener);
    rig.PlaceAt(0, 0);
    rig.Steps(100);
    const int calls = listener.calls;
    const unsigned steps = rig.world.mStepCount;
    // Beamed 40 units away and turned: the doll and the balance joint come along.
    rig.controller->PlaceAndSettle(Vector3(30, 0.1f, 30), Vector3(0, 0, 5), Matrix3::RotationY(1.0f));
    EXPECT_EQ(listener.calls, calls);
    EXPECT_EQ(rig.world.mStepCount, steps);
    EXPECT_EQ(rig.controller->GetState(), SKIER_RACING);
    EXPECT_FALSE(rig.model.GetBalance()->mRigid);
    // The pelvis must stay close above the main body horizontally and more than 0.6 above it.
    // After 100 more steps a wider horizontal offset of 0.5 is allowed.
    const Vector3 pelvis = rig.model.GetPelvisBody()->mPosition - rig.Main().mPosition;
    EXPECT_LT(Vector3(pelvis.x, 0, pelvis.z).Length(), 0.3f);
    EXPECT_GT(pelvis.y, 0.6f);
    rig.Steps(100);
    const Vector3 later = rig.model.GetPelvisBody()->mPosition - rig.Main().mPosition;
    EXPECT_LT(Vector3(later.x, 0, later.z).Length(), 0.5f);
    EXPECT_GT(later.y, 0.6f);
    rig.world.RemoveInterface(&listener);
}

// Before the race the doll follows the animated skeleton wherever the body stands.
TEST(SkierPlacementTest, ResetPosePutsTheDollOnTheAnimatedPoseCarriedByTheBody)
{
    auto flat = MakeSlope(0.0f, 100.0f);
    Rig rig(flat.get());
    ASSERT_TRUE(rig.Make());
    const Matrix3 turn = Matrix3::RotationY(0.7f);
    const Vector3 place(3, 0.1f, 8);
    // SetPose places the skier with a velocity of 4 along z, and the 20 steps then move it away
    // from that place.
    rig.controller->SetPose(place, turn, Vector3(0, 0, 4));
    rig.Steps(20);
    // At the rest pose every body sits where it was built, carried by the main body's pose.
    rig.Main().mPosition = place;
    rig.Main().mOrientation = turn;
    rig.controller->ResetPose();
    for (const RagDollBoneP2* bone : rig.model.GetRagDoll()->GetBones()) {
        SCOPED_TRACE(bone->mspNode->GetName().c_str());
        // At the rest pose each bone body sits at its built centre, turned and moved by the main
        // body's pose. Only the up column of each orientation is compared.
        EXPECT_LT((bone->mpBody->mPosition - (turn * bone->mCentre + place)).Length(), 1e-4f);
        EXPECT_LT((bone->mpBody->mOrientation.GetColumn(1) - (turn * bone->mRotation).GetColumn(1)).Length(), 1e-4f);
        EXPECT_EQ(bone->mpBody->mMomentum, Vector3());
        EXPECT_EQ(bone->mpBody->mAngularMomentum, Vector3());
    }
    // The start animation plays at the given mixer time; the doll then follows it.
    Du3::Mixer& mixer = *rig.model.GetSkeleton()->GetMixer();
    // The start animation is started at mixer time 0.5, and the mixer is evaluated at 0.5 and then
    // at 3.0. ResetPose then reads the animated pose rather than the rest pose.
    rig.controller->StartAnimationAt(0.5);
    EXPECT_TRUE(mixer.IsPlaying(kStartBase));
    mixer.Evaluate(0.5);
    mixer.Evaluate(3.0);
    rig.controller->ResetPose();
    const RagDollBoneP2& pelvis = *rig.model.FindBone("bkn_c");
    Matrix3 rotate;
    Vector3 translate;
    rig.model.GetRagDoll()->GetPoseWorld(pelvis.mspNode, rotate, translate);
    // The pelvis body must sit where the animated pelvis node puts it. Its start point in body
    // space is mapped back through the node-to-body rotation and the animated pose, then carried
    // by the main body's turn and place.
    EXPECT_LT((pelvis.mpBody->mPosition - (turn * (translate - rotate * pelvis.mNodeToBody.Transpose() * pelvis.mStartInBody) + place)).Length(), 1e-4f);
}

// Racing begins at speed (after the start push, or a skier put back on the track moving): the
// doll starts out moving with the body, not at rest beside it.
TEST(SkierPlacementTest, TheDollIsPlacedOnTheBodyMovingWithIt)
{
    auto flat = MakeSlope(0.0f, 100.0f);
    Rig rig(flat.get());
    ASSERT_TRUE(rig.Make());
    // Setting the pose with a velocity of 20 along z must give every bone body that same velocity.
    rig.controller->SetPose(Vector3(0, 0.1f, 0), Matrix3::Identity(), Vector3(0, 0, 20));
    for (const RagDollBoneP2* bone : rig.model.GetRagDoll()->GetBones())
        EXPECT_LT((bone->mpBody->GetVelocity() - Vector3(0, 0, 20)).Length(), 1e-4f) << bone->mspNode->GetName().c_str();
    rig.controller->StartRacing();
    rig.Steps(100);
    EXPECT_GT((rig.model.GetPelvisBody()->mPosition - rig.Main().mPosition).y, 0.6f);
    // After 100 racing steps the pelvis stays above the main body and keeps its forward speed
    // within 1.
    EXPECT_NEAR(rig.model.GetPelvisBody()->GetVelocity().z, rig.Main().GetVelocity().z, 1.0f);
}

} // namespace
