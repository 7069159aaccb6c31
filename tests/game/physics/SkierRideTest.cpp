// The demo skier skiing: down the demo track through its gates, and on a plain slope with and
// without keys; two skiers of the same run step alike.
#include "tests/game/physics/SkierFixture.h"

#include <cmath>
#include <memory>

using namespace SkierFixture;

namespace {

constexpr float kSlope = 15.0f;

Vector3 FallLine()
{
    return Vector3(0, -Math::Sin(kSlope * Math::DEG_TO_RAD), Math::Cos(kSlope * Math::DEG_TO_RAD));
}

bool Finite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Every body of the world is finite.
bool AllFinite(const SystemP2& world)
{
    for (const RigidBodyP2* body : world.mBodies) {
        if (!Finite(body->mPosition) || !Finite(body->mMomentum) || !Finite(body->mAngularMomentum))
            return false;
    }
    return true;
}

// The angle between two unit vectors, in degrees.
float Degrees(const Vector3& a, const Vector3& b)
{
    return std::acos(std::clamp(a.Dot(b), -1.0f, 1.0f)) * Math::RAD_TO_DEG;
}

// The skier on the demo track as the race starts it: at its start position (one unit down the
// curve, on the snow) facing along the curve, then the start.
std::unique_ptr<Rig> StartOnTheDemoTrack(const PlayerData* player = nullptr)
{
    const Content& content = Loaded();
    auto rig = std::make_unique<Rig>(content.trackGround.get(), true, player, 3);
    if (!rig->Make())
        return nullptr;
    const SegmentedCurve& curve = *content.trackCurve;
    Vector3 position = curve.GetPosition(1.0f);
    position.y = HeightAt(*content.trackGround, position.x, position.z);
    Vector3 direction;
    curve.GetTangent(curve.GetTime(1.0f), direction);
    rig->controller->PlaceAndSettle(position, Vector3(), MakeFrameFromDirection(direction));
    rig->world.mStartTime = 0.0;
    rig->world.mStepCount = 0;
    rig->controller->ResetStart();
    return rig;
}

// Where the step's path crosses the gate's line, as a fraction from pole 1 to pole 2; false when
// it does not cross it.
bool CrossesGate(const SkierGatePoles& gate, const Vector3& p0, const Vector3& p1, float& r)
{
    const float dx = gate.pole2.x - gate.pole1.x, dz = gate.pole2.z - gate.pole1.z;
    const float nx = dz, nz = -dx;
    const float s0 = nx * (p0.x - gate.pole1.x) + nz * (p0.z - gate.pole1.z);
    const float s1 = nx * (p1.x - gate.pole1.x) + nz * (p1.z - gate.pole1.z);
    if ((s0 < 0) == (s1 < 0))
        return false;
    const float t = s0 / (s0 - s1);
    const float cx = p0.x + (p1.x - p0.x) * t, cz = p0.z + (p1.z - p0.z) * t;
    r = ((cx - gate.pole1.x) * dx + (cz - gate.pole1.z) * dz) / (dx * dx + dz * dz);
    return true;
}

TEST(SkierRideTest, HoldingAccelerateItSkisTheDemoTrackThroughEveryGateUpright)
{
    std::unique_ptr<Rig> rig = StartOnTheDemoTrack();
    ASSERT_NE(rig, nullptr);
    const Content& content = Loaded();
    rig->controller->SetInput(SKIER_KEY_ACCELERATE, true);
    size_t gate = 0;
    int step = 0;
    Vector3 previous = rig->Main().mPosition;
    float worst = 0.0f;
    bool flew = false;
    for (; step < 4000 && rig->Main().mPosition.z < 300.0f; ++step) {
        rig->world.Step(false);
        const Vector3 now = rig->Main().mPosition;
        ASSERT_TRUE(AllFinite(rig->world)) << step;
        float r = 0;
        if (gate < content.gates.size() && CrossesGate(content.gates[gate], previous, now, r)) {
            EXPECT_GE(r, 0.0f) << "gate " << gate;
            EXPECT_LE(r, 1.0f) << "gate " << gate;
            ++gate;
        }
        flew = flew || !rig->controller->IsOnGround();
        if (rig->controller->GetState() == SKIER_RACING && rig->controller->IsOnGround()) {
            Vector3 normal;
            int feature = 0;
            content.trackGround->GetHeight(now.x, now.z, true, normal, feature);
            worst = std::max(worst, Degrees(rig->Up(), normal));
        }
        // The skier stands over its skis.
        ASSERT_GT((rig->model.GetPelvisBody()->mPosition - now).Dot(rig->Up()), 0.5f) << step;
        previous = now;
    }
    EXPECT_EQ(gate, content.gates.size());
    EXPECT_LT(step * 0.01f, 25.0f) << "at the finish in good time";
    EXPECT_GT(rig->Main().GetVelocity().Length(), 15.0f);
    EXPECT_LT(worst, 30.0f);
    EXPECT_TRUE(flew) << "the kicker throws it";
    EXPECT_LT(Math::FAbs(rig->Main().mPosition.x), 5.0f);
}

// Left and right on the demo track after the start: a short hold turns it to that side.
TEST(SkierRideTest, TurnsTurnToTheirSide)
{
    float sideways[3] = {};
    const int keys[3] = {-1, SKIER_KEY_LEFT, SKIER_KEY_RIGHT};
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<Rig> rig = StartOnTheDemoTrack();
        ASSERT_NE(rig, nullptr);
        rig->controller->SetInput(SKIER_KEY_ACCELERATE, true);
        rig->Steps(400);
        const float before = rig->Main().mPosition.x;
        if (keys[i] >= 0)
            rig->controller->SetInput(keys[i], true);
        rig->Steps(30);
        if (keys[i] >= 0)
            rig->controller->SetInput(keys[i], false);
        rig->Steps(150);
        sideways[i] = rig->Main().mPosition.x - before;
    }
    // The skier's left is +x.
    EXPECT_NEAR(sideways[0], 0.0f, 0.5f);
    EXPECT_GT(sideways[1], sideways[0] + 3.0f);
    EXPECT_LT(sideways[2], sideways[0] - 3.0f);
}

// On a plain 15 degree slope, from rest along the fall line.
std::unique_ptr<Rig> OnTheSlope(HeightMapP2* slope, const PlayerData* player = nullptr)
{
    auto rig = std::make_unique<Rig>(slope, false, player, 3);
    if (!rig->Make())
        return nullptr;
    rig->PlaceAt(0, -1000, FallLine());
    return rig;
}

TEST(SkierRideTest, WithoutKeysItSkisDownTheSlopeUprightFor20Seconds)
{
    auto slope = MakeSlope(kSlope, 1500.0f);
    std::unique_ptr<Rig> rig = OnTheSlope(slope.get());
    ASSERT_NE(rig, nullptr);
    const Vector3 normal(0, Math::Cos(kSlope * Math::DEG_TO_RAD), Math::Sin(kSlope * Math::DEG_TO_RAD));
    Vector3 previous = rig->Main().mPosition;
    for (int step = 1; step <= 2000; ++step) {
        rig->world.Step(false);
        ASSERT_TRUE(AllFinite(rig->world)) << step;
        const Vector3 now = rig->Main().mPosition;
        ASSERT_LT(Degrees(rig->Up(), normal), 30.0f) << step;
        // The pelvis too stands up.
        ASSERT_LT(Degrees(rig->model.GetPelvisBody()->mOrientation.GetColumn(1), normal), 30.0f) << step;
        if (step % 50 == 0) {
            ASSERT_GT(now.z, previous.z) << step;
            ASSERT_LT(now.y, previous.y) << step;
            ASSERT_LT(Math::FAbs(now.x), 1.0f) << step;
            previous = now;
        }
        ASSERT_TRUE(rig->controller->IsOnGround()) << step;
    }
    EXPECT_GT(rig->Main().GetVelocity().Length(), 15.0f);
}

TEST(SkierRideTest, BrakingSlowsAndAcceleratingSpeedsUp)
{
    auto slope = MakeSlope(kSlope, 1500.0f);
    float speeds[3] = {};
    const int keys[3] = {-1, SKIER_KEY_BRAKE, SKIER_KEY_ACCELERATE};
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<Rig> rig = OnTheSlope(slope.get());
        ASSERT_NE(rig, nullptr);
        rig->Steps(300);
        if (keys[i] >= 0)
            rig->controller->SetInput(keys[i], true);
        rig->Steps(500);
        speeds[i] = rig->Main().GetVelocity().Length();
    }
    EXPECT_LT(speeds[1], speeds[0] - 0.5f);
    EXPECT_GT(speeds[2], speeds[0] + 2.0f);
}

// Mean sideways speed of the skis' running direction in a turn at speed.
float SlipInATurn(HeightMapP2* slope, const PlayerData& player)
{
    std::unique_ptr<Rig> rig = OnTheSlope(slope, &player);
    if (!rig)
        return -1.0f;
    rig->Steps(300);
    rig->controller->SetInput(SKIER_KEY_LEFT, true);
    float slip = 0.0f;
    for (int step = 0; step < 60; ++step) {
        rig->world.Step(false);
        slip += Math::FAbs(rig->Main().GetVelocity().Dot(rig->Main().mOrientation.GetColumn(0)));
    }
    return slip / 60.0f;
}

TEST(SkierRideTest, GripSkisSlipLessInATurnThanSpeedSkis)
{
    auto slope = MakeSlope(kSlope, 1500.0f);
    PlayerData grip, speed;
    grip.SetCarve(0);
    grip.SetGrip(99);
    grip.SetSpeed(0);
    speed.SetCarve(0);
    speed.SetGrip(0);
    speed.SetSpeed(99);
    const float gripSlip = SlipInATurn(slope.get(), grip);
    const float speedSlip = SlipInATurn(slope.get(), speed);
    EXPECT_GT(gripSlip, 0.0f);
    EXPECT_LT(gripSlip, 0.8f * speedSlip);
}

// Two skiers of one run in one process, built apart with other allocations between them, step
// bit for bit alike.
TEST(SkierRideTest, TwoModelsOfOneRunStepBitForBitAlike)
{
    struct Key {
        int step, key;
        bool pressed;
    };
    const Key script[] = {{0, SKIER_KEY_ACCELERATE, true}, {350, SKIER_KEY_LEFT, true},  {380, SKIER_KEY_LEFT, false},
                          {420, SKIER_KEY_RIGHT, true},    {470, SKIER_KEY_RIGHT, false}, {500, SKIER_KEY_JUMP, true},
                          {600, SKIER_KEY_JUMP, false},    {620, SKIER_KEY_BRAKE, true}};
    uint64_t hashes[2] = {};
    std::vector<std::unique_ptr<char[]>> clutter;
    for (int run = 0; run < 2; ++run) {
        clutter.emplace_back(new char[size_t(1000 + 7777 * run)]);
        std::unique_ptr<Rig> rig = StartOnTheDemoTrack();
        ASSERT_NE(rig, nullptr);
        size_t next = 0;
        for (int step = 0; step < 900; ++step) {
            while (next < std::size(script) && script[next].step == step) {
                rig->controller->SetInput(script[next].key, script[next].pressed);
                ++next;
            }
            rig->world.Step(false);
        }
        hashes[run] = HashBodies(rig->world);
        EXPECT_TRUE(AllFinite(rig->world));
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

} // namespace
