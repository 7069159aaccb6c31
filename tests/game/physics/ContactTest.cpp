/*
 * Checks the contact pipeline of SystemP2 on terrain and between bodies. Most cases use
 * hand-worked arithmetic, so EXPECT_EQ can compare exact floats. SlidingBox uses a box that cannot
 * rotate, which makes every impulse a plain change of linear momentum. It is used to trace
 * friction, stick speed, restitution and the rule that depth 0 or separating motion makes no
 * impulse. Terrain uses bodies with real inertia to check resting, sleeping, sliding on slopes,
 * fixed and sleeping partners, and excluded pairs. Separate tests cover SortContacts' order, the
 * wake threshold and depths that overflow to infinity.
 */
#include "PhysicsFixtures.h"

#include "game/physics/ContactSolverP2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Records every reported impulse in call order, so a test can count them and compare body,
// partner, lever arm and impulse exactly.
struct ImpulseRecorder : ImpulseListenerP2 {
    void OnImpulse(RigidBodyP2* body, RigidBodyP2* other, const Vector3& leverArm, const Vector3& impulse,
                   int feature) override
    {
        calls.push_back({body, other, leverArm, impulse, feature});
    }
    struct Call {
        RigidBodyP2* body;
        RigidBodyP2* other;
        Vector3 leverArm;
        Vector3 impulse;
        int feature;
    };
    std::vector<Call> calls;
};

// A unit box of mass 1 that cannot rotate (zero inverse inertia), so that every impulse changes
// only its linear velocity and the solver's arithmetic can be followed by hand.
struct SlidingBox : testing::Test {
    // The world keeps a raw pointer to ground. ground is declared before world, so it is destroyed
    // after world and outlives every Step.
    SlidingBox() : ground(MakeGround(20.0f, 0.0f))
    {
        shape.BuildGrid(0.1f);
        world.mHeightMaps.push_back(ground.get());
    }
    RigidBodyP2* Add(const Vector3& position, const Vector3& velocity)
    {
        // A zero inverse inertia stops the box from rotating, and with mass 1 the momentum set
        // next equals the velocity.
        RigidBodyP2* body = new RigidBodyP2(&shape, Matrix3::Zero(), 1.0f, position, Matrix3::Identity(), false);
        body->mMomentum = velocity;
        // The body only takes part in the following Step after AddBodies, so each Add calls it at
        // once.
        world.AddBody(body);
        world.AddBodies();
        return body;
    }
    CuboidShapeP2 shape{0.5f, 0.5f, 0.5f};
    std::unique_ptr<HeightMapP2> ground;
    SystemP2 world{0.01f};
};

TEST_F(SlidingBox, FrictionAgainstTerrainFollowsTheRulesByHand)
{
    // The bottom face starts 1 mm deep, so the trial move finds the four bottom corners.
    RigidBodyP2* box = Add(Vector3(0, 0.499f, 0), Vector3(2, 0, 0));
    box->mSlideFriction = 0.4f;
    ImpulseRecorder recorder;
    box->AddImpulseListener(&recorder);
    world.Step(false);

    ASSERT_EQ(world.mContacts.size(), 4u);
    for (const ContactP2& contact : world.mContacts) {
        EXPECT_EQ(contact.bodyB, nullptr);
        // A contact with terrain takes half of the body's slide friction, so mSlideFriction 0.4
        // becomes 0.2.
        EXPECT_FLOAT_EQ(contact.slideFriction, 0.2f) << "terrain takes half the body's friction";
        EXPECT_EQ(contact.normal, Vector3(0, 1, 0));
    }
    // Phase 1: the first contact stops the fall (the others then ask for nothing) and slides
    // with (1 - 0.2) of the tangential speed; the second pass finds nothing to do. Phase 3 stops
    // the second fall; without stick speed the pair slides on.
    const float fall = -9.81f * 0.01f;
    // The expected value is written in the solver's own order of float operations, so the check
    // can be exact. Here vx = 2 + (0.8 × 2 - 2) = 1.6, and the position moves 1.6 × 0.01 = 0.016
    // in x.
    const float h = 2.0f;
    const float slide = 0.5f * 0.4f;
    const float vx = h + ((1.0f - slide) * h - h);
    EXPECT_EQ(box->mMomentum.x, vx);
    EXPECT_EQ(box->mMomentum.y, 0.0f);
    EXPECT_EQ(box->mPosition.x, vx * 0.01f);
    // Both falls are stopped, so the height stays at 0.499 and the box stays 1 mm deep.
    EXPECT_EQ(box->mPosition.y, 0.499f);
    ASSERT_EQ(recorder.calls.size(), 2u) << "one normal impulse per phase; friction is not reported";
    for (const auto& call : recorder.calls) {
        EXPECT_EQ(call.body, box);
        EXPECT_EQ(call.other, nullptr);
        // Each reported impulse is (0, 0.0981, 0), which cancels exactly one step of gravity for
        // mass 1.
        EXPECT_EQ(call.impulse, Vector3(0, -fall, 0));
        EXPECT_EQ(call.leverArm, world.mContacts[0].leverA);
    }
}

struct StickCase {
    float speed;
    float stickSpeed;
    float expected;
};

class StickTest : public SlidingBox, public testing::WithParamInterface<StickCase> {};

TEST_P(StickTest, RestModeSticksAtOrBelowTheStickSpeed)
{
    const StickCase& c = GetParam();
    RigidBodyP2* box = Add(Vector3(0, 0.499f, 0), Vector3(c.speed, 0, 0));
    box->mStickSpeed = c.stickSpeed;
    world.Step(false);
    // 0.4 below 0.5 and 0.5 equal to 0.5 both stop the box. 0.6 is above the stick speed and
    // slides on, and a stick speed of 0 never sticks, so 0.4 is kept.
    EXPECT_EQ(box->mMomentum.x, c.expected);
    EXPECT_EQ(box->mMomentum.y, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Speeds, StickTest,
                         testing::Values(StickCase{0.4f, 0.5f, 0.0f}, StickCase{0.6f, 0.5f, 0.6f},
                                         StickCase{0.5f, 0.5f, 0.0f}, StickCase{0.4f, 0.0f, 0.4f}));

TEST_F(SlidingBox, RestitutionBouncesBack)
{
    RigidBodyP2* box = Add(Vector3(0, 1.5f, 0), Vector3::Zero());
    box->mRestitution = 0.5f;
    float before = 0.0f;
    int step = 0;
    // The loop stops after the first Step that makes contacts. before holds the momentum at the
    // start of that step, and the 200-step limit keeps a miss from looping forever.
    for (; step < 200 && world.mContacts.empty(); ++step) {
        before = box->mMomentum.y;
        world.Step(false);
    }
    ASSERT_LT(step, 200);
    const float gravityStep = -9.81f * 0.01f;
    // With restitution 0.5, the normal change is dn = -1.5 v1, which leaves -0.5 v1 after the
    // bounce. One more gravity step is then added, as the expected value shows.
    float v1 = before + gravityStep;
    float dn = -0.5f * v1 - v1;
    float expected = (v1 + dn) + gravityStep;
    EXPECT_EQ(box->mMomentum.y, expected);
    // The box must end moving upward by more than 2.5, not just have its fall stopped.
    EXPECT_GT(box->mMomentum.y, 2.5f);
}

TEST_F(SlidingBox, ATouchingOrSeparatingPointMakesNoImpulse)
{
    // Exactly on the plane: depth 0 is no contact.
    RigidBodyP2* resting = Add(Vector3(0, 0.5f, 0), Vector3::Zero());
    // Without gravity, the bottom face stays exactly on the ground, and depth 0 is not a contact.
    resting->mNoGravity = true;
    world.Step(false);
    EXPECT_TRUE(world.mContacts.empty());
    // Below the surface but moving up: the contact exists, the solver leaves it alone.
    resting->mPosition = Vector3(0, 0.45f, 0);
    // The box is 5 cm deep, so the four contacts exist, but an upward speed of 0.5 means the
    // surfaces are separating. Even with friction 1, the momentum is left untouched.
    resting->mMomentum = Vector3(1, 0.5f, 0);
    resting->mSlideFriction = 1.0f;
    world.Step(false);
    EXPECT_EQ(world.mContacts.size(), 4u);
    EXPECT_EQ(resting->mMomentum, Vector3(1, 0.5f, 0));
}

TEST(ContactSort, DeepestFirstAndEqualDepthsKeepTheirOrder)
{
    SystemP2 world(0.01f);
    // Forty contacts cycle through eight depths with repeats, and feature records the insertion
    // index. The order must be descending by depth, and insertion order must be kept among equal
    // depths.
    const float depths[] = {0.1f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f, 0.0f, 0.2f};
    for (int i = 0; i < 40; ++i) {
        ContactP2 contact;
        contact.depth = depths[i % 8];
        contact.feature = i;
        world.mContacts.push_back(contact);
    }
    SortContacts(world);
    for (size_t i = 1; i < world.mContacts.size(); ++i) {
        const ContactP2& a = world.mContacts[i - 1];
        const ContactP2& b = world.mContacts[i];
        ASSERT_GE(a.depth, b.depth);
        if (a.depth == b.depth) {
            ASSERT_LT(a.feature, b.feature);
        }
    }
}

// Real bodies with their own inertia on terrain and on each other.
struct Terrain : testing::Test {
    // Unlike SlidingBox::Add, this does not call AddBodies, so each test calls it once after
    // adding all its bodies.
    RigidBodyP2* Add(GeometricShapeP2* shape, float mass, const Vector3& position, const Matrix3& orientation,
                     bool fixed = false)
    {
        RigidBodyP2* body = MakeBoxBody(shape, mass, position, orientation, fixed);
        world.AddBody(body);
        return body;
    }
    SystemP2 world{0.01f};
};

TEST_F(Terrain, ABoxRestsOnFlatGroundAndFallsAsleep)
{
    auto ground = MakeGround(20.0f, 0.0f);
    world.mHeightMaps.push_back(ground.get());
    CuboidShapeP2 shape(0.4f, 0.1f, 1.2f);
    shape.BuildGrid(0.1f);
    // The box's half height is 0.1, so at y 0.1 it starts exactly on the ground. Each step must
    // then keep it within 1 cm of that height.
    RigidBodyP2* box = Add(&shape, 100.0f, Vector3(0, 0.1f, 0), Matrix3::Identity());
    world.AddBodies();
    int asleepAt = -1;
    for (int step = 1; step <= 2000; ++step) {
        world.Step(false);
        ASSERT_GT(box->mPosition.y, 0.09f) << "sank at step " << step;
        ASSERT_LT(box->mPosition.y, 0.11f) << step;
        if (box->mAsleep && asleepAt < 0)
            asleepAt = step;
    }
    // The box must fall asleep no earlier than step 51 and no later than step 60.
    EXPECT_GE(asleepAt, 51);
    EXPECT_LE(asleepAt, 60);
    EXPECT_TRUE(box->mAsleep);
}

// Returns how far a box slides in 100 steps on ground tilted about z by the given number of
// degrees. The box starts 0.5 mm into the tilted surface and must stay in contact and awake
// throughout. The distance is measured along the tilted -x axis.
float SlideDistance(float slopeDegrees)
{
    SystemP2 world(0.01f);
    Matrix3 tilt = Matrix3::RotationZ(slopeDegrees * Math::DEG_TO_RAD);
    auto ground = MakeGround(30.0f, 0.0f, tilt);
    world.mHeightMaps.push_back(ground.get());
    CuboidShapeP2 shape(0.4f, 0.1f, 1.2f);
    shape.BuildGrid(0.1f);
    Vector3 start = tilt * Vector3(0, 0.0995f, 0);
    RigidBodyP2* box = MakeBoxBody(&shape, 100.0f, start, tilt);
    box->mSlideFriction = 0.2f;
    world.AddBody(box);
    world.AddBodies();
    Vector3 downSlope = tilt * Vector3(-1, 0, 0);
    Vector3 up = tilt * Vector3(0, 1, 0);
    for (int step = 0; step < 100; ++step) {
        world.Step(false);
        // This is the height above the tilted plane through the origin, measured along its normal.
        float height = (box->mPosition - Vector3::Zero()).Dot(up);
        EXPECT_GT(height, 0.08f) << "sinks into the slope";
        EXPECT_LT(height, 0.12f) << "leaves the slope";
    }
    EXPECT_FALSE(box->mAsleep);
    return (box->mPosition - start).Dot(downSlope);
}

TEST_F(Terrain, ABoxSlidesDownhillFasterOnSteeperSlopes)
{
    float gentle = SlideDistance(10.0f);
    float steep = SlideDistance(20.0f);
    EXPECT_GT(gentle, 0.1f);
    // Doubling the slope must more than multiply the distance by 1.5.
    EXPECT_GT(steep, 1.5f * gentle);
}

TEST_F(Terrain, AFixedBoxStopsAMovingOneAndAnImpactWakesASleepingOne)
{
    CuboidShapeP2 shape(0.5f, 0.5f, 0.5f);
    shape.BuildGrid(0.1f);
    // The runner's face is 0.2 from the wall at speed 3, so it reaches the wall within a few
    // steps. The hammer starts 0.05 above the sleeper and moves down at 2.
    RigidBodyP2* wall = Add(&shape, 100.0f, Vector3(0, 0, 0), Matrix3::Identity(), true);
    RigidBodyP2* runner = Add(&shape, 1.0f, Vector3(-1.2f, 0, 0), Matrix3::Identity());
    runner->mNoGravity = true;
    runner->mMomentum = Vector3(3, 0, 0);
    RigidBodyP2* sleeper = Add(&shape, 1.0f, Vector3(5, 0, 0), Matrix3::Identity());
    sleeper->mNoGravity = true;
    sleeper->mAsleep = true;
    RigidBodyP2* hammer = Add(&shape, 1.0f, Vector3(5, 1.05f, 0), Matrix3::Identity());
    hammer->mNoGravity = true;
    hammer->mMomentum = Vector3(0, -2, 0);
    world.AddBodies();
    // A body added asleep is filed in the sleeping hash rather than the awake one.
    ASSERT_GT(world.GetSleepingHash().GetOccupiedCount(), 0);
    ASSERT_EQ(world.GetGroup(1).size(), 2u);
    for (int step = 0; step < 40; ++step)
        world.Step(false);
    // A runner resting against the wall would have x of -1.0, so -0.9 allows at most 0.1 overlap.
    // A momentum of zero or less shows it was stopped or pushed back.
    EXPECT_LT(runner->mPosition.x, -0.9f) << "it does not pass into the wall";
    EXPECT_LE(runner->mMomentum.x, 0.0f);
    EXPECT_EQ(wall->mPosition, Vector3(0, 0, 0));
    EXPECT_FALSE(sleeper->mAsleep);
    EXPECT_LT(sleeper->mPosition.y, -0.1f) << "woken and pushed down by the impact";
}

TEST_F(Terrain, ExcludedPairsPassThroughEachOther)
{
    CuboidShapeP2 shape(0.5f, 0.5f, 0.5f);
    shape.BuildGrid(0.1f);
    RigidBodyP2* a = Add(&shape, 1.0f, Vector3(0, 0, 0), Matrix3::Identity());
    RigidBodyP2* b = Add(&shape, 1.0f, Vector3(0.5f, 0, 0), Matrix3::Identity());
    a->mNoGravity = b->mNoGravity = true;
    // a and b overlap by half a side, but their exclusion leaves no contacts. c overlaps a, so
    // every later contact must involve c.
    RigidBodyP2::ExcludeCollision(a, b);
    world.AddBodies();
    world.Step(false);
    EXPECT_TRUE(world.mContacts.empty());
    RigidBodyP2* c = Add(&shape, 1.0f, Vector3(-0.5f, 0, 0), Matrix3::Identity());
    c->mNoGravity = true;
    world.AddBodies();
    world.Step(false);
    EXPECT_FALSE(world.mContacts.empty());
    for (const ContactP2& contact : world.mContacts)
        EXPECT_TRUE(contact.bodyA == c || contact.bodyB == c);
}

}  // namespace

namespace {

struct WakeCase {
    float speed;
    bool wakes;
};

class WakeTest : public testing::TestWithParam<WakeCase> {};

// A small box that cannot rotate runs into a sleeping box: the required change of velocity along
// the contact normal is exactly its speed.
TEST_P(WakeTest, ASleeperWakesOnlyAboveThreeTenths)
{
    // The runner's +x face is at -0.895 + 0.4 = -0.495, 5 mm past the sleeper's -x face at -0.5.
    // The contact therefore exists on the first Step.
    const WakeCase& c = GetParam();
    SystemP2 world(0.01f);
    CuboidShapeP2 small(0.4f, 0.4f, 0.4f);
    CuboidShapeP2 large(0.5f, 0.5f, 0.5f);
    small.BuildGrid(0.1f);
    large.BuildGrid(0.1f);
    auto* runner = new RigidBodyP2(&small, Matrix3::Zero(), 1.0f, Vector3(-0.895f, 0, 0), Matrix3::Identity(), false);
    runner->mNoGravity = true;
    runner->mMomentum = Vector3(c.speed, 0, 0);
    RigidBodyP2* sleeper = MakeBoxBody(&large, 1.0f, Vector3(0, 0, 0));
    sleeper->mNoGravity = true;
    sleeper->mAsleep = true;
    world.AddBody(runner);
    world.AddBody(sleeper);
    world.AddBodies();
    world.Step(false);
    ASSERT_FALSE(world.mContacts.empty());
    bool head = false;
    for (const ContactP2& contact : world.mContacts) {
        EXPECT_EQ(contact.bodyB, sleeper);
        head = head || contact.normal == Vector3(-1, 0, 0);
    }
    EXPECT_TRUE(head) << "some contact meets the sleeper's -x face";
    // 0.3 leaves the sleeper asleep and 0.3001 wakes it, so the threshold is strictly greater than
    // 0.3.
    EXPECT_EQ(sleeper->mAsleep, !c.wakes);
    if (c.wakes)
        EXPECT_GT(sleeper->mMomentum.x, 0.0f);
    else
        EXPECT_EQ(runner->mMomentum.x, 0.0f) << "a sleeping partner acts as fixed";
}

INSTANTIATE_TEST_SUITE_P(Speeds, WakeTest, testing::Values(WakeCase{0.3f, false}, WakeCase{0.3001f, true}));

}  // namespace

namespace {

TEST(ContactFiniteness, AnOverflowingDepthMakesNoContact)
{
    // Terrain near the top of the float range and a body near the bottom: the depth n . (t0 - p)
    // overflows to infinity, which no impulse could use.
    auto ground = MakeGround(1.0f, 3e38f);
    SystemP2 world(0.01f);
    world.mHeightMaps.push_back(ground.get());
    CuboidShapeP2 shape(0.5f, 0.5f, 0.5f);
    shape.BuildGrid(0.1f);
    RigidBodyP2* body = MakeBoxBody(&shape, 1.0f, Vector3(0, -3e38f, 0));
    body->mNoGravity = true;
    world.AddBody(body);
    world.AddBodies();
    SurfaceContactP2 raw;
    // The raw terrain query really does report an infinite depth, so the empty contact list after
    // Step comes from dropping it, not from missing the terrain.
    ASSERT_TRUE(ground->GetContact(Vector3(0.2f, -3e38f, 0.2f), raw));
    ASSERT_TRUE(std::isinf(raw.depth));
    world.Step(false);
    EXPECT_TRUE(world.mContacts.empty());
    EXPECT_EQ(body->mMomentum, Vector3::Zero());
}

}  // namespace
