/*
 * Tests the particle simulation by calling Step directly, with no rendering, and checks the
 * results against numbers worked out by hand. Two local helpers make the inputs exact: FlatGround
 * answers every height query with one level plane, and PointEmitter always spawns at one fixed
 * point. SpawnOne uses a PointEmitter to add one particle, then removes the emitter so that later
 * steps only move that particle. Most tests drive the system through Step(dt, time) and read
 * GetParticles afterwards. The last two tests attach the system to a mesh with SetController and
 * then drive it through the node's UpdateGS.
 */
#include "platform/effects/ParticleSystem.h"

#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Flat ground at a fixed height.
class FlatGround : public HeightFieldP {
public:
    explicit FlatGround(float height) : mHeight(height) {}
    // Ignores the queried position. The normal is always straight up, the feature is always 0, and
    // the height is the one given at construction, so a resting particle must sit at exactly that
    // height.
    float GetHeight(const Vector3&, Vector3& normal, int& feature) const override
    {
        normal = Vector3(0.0f, 1.0f, 0.0f);
        feature = 0;
        return mHeight;
    }

private:
    float mHeight;
};

// Emits once at a fixed place and velocity, so tests can follow one particle by hand.
class PointEmitter : public ParticleEmitter {
public:
    // A rate of 1000 per second gives exactly one particle in SpawnOne's 1 ms step. A lifetime of
    // 100 s keeps that particle alive through every test here.
    PointEmitter(const Vector3& point, const Vector3& direction, float speed) : mPoint(point)
    {
        Settings().rate = 1000.0f;
        Settings().lifetime = 100.0f;
        Settings().speed = speed;
        SetDirection(direction);
    }

protected:
    // Every spawn lands on the same point and the Random is not used, so the spawn position does
    // not depend on the system's seed.
    Vector3 SpawnPoint(Random&) const override { return mPoint; }

private:
    Vector3 mPoint;
};

// Shared settings for the emission tests, differing only in rate. The 10 s lifetime means no
// particle dies within any of the runs that use them.
EmitterSettings Snow(float rate)
{
    EmitterSettings s;
    s.rate = rate;
    s.lifetime = 10.0f;
    s.size = 0.1f;
    s.sizeVariation = 0.05f;
    s.spread = 0.1f;
    return s;
}

// One particle from the point emitter, then the emitter removed.
std::shared_ptr<PointEmitter> SpawnOne(ParticleSystem& system, const Vector3& velocity)
{
    // The speed is the velocity's length and the direction is the velocity itself. The hand
    // computations below start from exactly this velocity, and the results bear out that the
    // particle does too.
    float speed = velocity.Length();
    auto emitter = std::make_shared<PointEmitter>(Vector3(0.0f, 5.0f, 0.0f), velocity, speed);
    system.AddEmitter(emitter);
    // 1 ms at the emitter's 1000 per second yields exactly one particle.
    system.Step(0.001f, 0.0);
    // Removing the emitter stops all further spawning. The returned shared pointer still keeps the
    // emitter alive for the caller.
    system.RemoveEmitter(emitter.get());
    return emitter;
}

} // namespace

TEST(ParticleSystemTest, CubeEmitterEmitsItsRateInsideItsBox)
{
    // Capacity 1000 and seed 7. The capacity is far above the 50 particles expected, so it never
    // limits emission here.
    ParticleSystem system(1000, 7);
    // The box's two corners are (1, 2, 3) and (4, 6, 8). The checks below treat each axis as
    // half-open: the low face is included and the high face is not.
    auto emitter = std::make_shared<CubeEmitter>(Snow(100.0f), Vector3(1.0f, 2.0f, 3.0f), Vector3(4.0f, 6.0f, 8.0f));
    system.AddEmitter(emitter);
    for (int i = 0; i < 10; ++i)
        system.Step(0.05f, i * 0.05);
    // 100 per second for 0.5 s; the fraction carried over keeps the count exact.
    EXPECT_EQ(system.GetParticles().size(), 50u);
    for (const Particle& p : system.GetParticles()) {
        EXPECT_GE(p.position.x, 1.0f);
        EXPECT_LT(p.position.x, 4.0f);
        EXPECT_GE(p.position.y, 2.0f);
        EXPECT_LT(p.position.y, 6.0f);
        EXPECT_GE(p.position.z, 3.0f);
        EXPECT_LT(p.position.z, 8.0f);
    }
}

TEST(ParticleSystemTest, EmissionStopsAtCapacityAndLifetimeEnds)
{
    // Capacity 20 with 1000 particles per second. One 0.1 s step would emit 100, so emission stops
    // at 20.
    ParticleSystem system(20, 1);
    EmitterSettings s = Snow(1000.0f);
    // Lifetime 0.25 s. The particles are still alive 0.1 s and 0.2 s after their birth step, and
    // are gone at 0.3 s.
    s.lifetime = 0.25f;
    auto emitter = std::make_shared<CubeEmitter>(s, Vector3(0, 0, 0), Vector3(1, 1, 1));
    system.AddEmitter(emitter);
    system.Step(0.1f, 0.1);
    EXPECT_EQ(system.GetParticles().size(), 20u);
    // Removing null reports false. Removing the emitter that was added reports true.
    EXPECT_FALSE(system.RemoveEmitter(nullptr));
    EXPECT_TRUE(system.RemoveEmitter(emitter.get()));
    // With no emitter left the count can only fall. These steps therefore check that all 20
    // particles last until their lifetime ends.
    system.Step(0.1f, 0.2);
    EXPECT_EQ(system.GetParticles().size(), 20u);
    system.Step(0.1f, 0.3);
    EXPECT_EQ(system.GetParticles().size(), 20u);
    system.Step(0.1f, 0.4);
    EXPECT_TRUE(system.GetParticles().empty());
}

TEST(ParticleSystemTest, LineEmitterSpawnsOnItsSegment)
{
    ParticleSystem system(500, 3);
    // 200 per second over one 0.5 s step gives the 100 particles asserted below.
    auto emitter = std::make_shared<LineEmitter>(Snow(200.0f));
    // Every point on the segment from (0, 1, 0) to (2, 1, 4) has y = 1 and z = 2x, with x in [0,
    // 2] including both ends.
    emitter->SetLine(Vector3(0.0f, 1.0f, 0.0f), Vector3(2.0f, 1.0f, 4.0f));
    system.AddEmitter(emitter);
    system.Step(0.5f, 0.5);
    ASSERT_EQ(system.GetParticles().size(), 100u);
    for (const Particle& p : system.GetParticles()) {
        EXPECT_FLOAT_EQ(p.position.y, 1.0f);
        EXPECT_NEAR(p.position.z, 2.0f * p.position.x, 1e-5f);
        EXPECT_GE(p.position.x, 0.0f);
        EXPECT_LE(p.position.x, 2.0f);
    }
}

TEST(ParticleSystemTest, GravityAndDragFollowHandComputedMotion)
{
    ParticleSystem system(10, 0);
    // The direction's length does not scale the pull. The hand loop below uses an acceleration of
    // (0, -20, 0), not -40.
    system.AddForce(std::make_shared<GravityForce>(Vector3(0.0f, -2.0f, 0.0f), 20.0f));
    // Coefficient 0.8, exponent 1 and a zero reference velocity give plain linear drag of -0.8 v,
    // as the hand loop applies.
    system.AddForce(std::make_shared<DragForce>(0.8f, 1.0f, 0.0f, 0.0f, 0.0f));
    SpawnOne(system, Vector3(3.0f, 0.0f, 0.0f));
    ASSERT_EQ(system.GetParticles().size(), 1u);

    // Semi-implicit Euler by hand: v += (g - 0.8 v) dt; p += v dt.
    Vector3 p(0.0f, 5.0f, 0.0f);
    Vector3 v(3.0f, 0.0f, 0.0f);
    const float dt = 0.01f;
    // Each pass applies the same update to the hand copy and then one system Step, so the two
    // advance in lockstep for 5 × 0.01 = 0.05 s.
    for (int i = 0; i < 5; ++i) {
        Vector3 a = Vector3(0.0f, -20.0f, 0.0f) + v * -0.8f;
        v += a * dt;
        p += v * dt;
        system.Step(dt, 0.0);
    }
    const Particle& particle = system.GetParticles()[0];
    EXPECT_NEAR(particle.velocity.x, v.x, 1e-5f);
    EXPECT_NEAR(particle.velocity.y, v.y, 1e-5f);
    EXPECT_NEAR(particle.position.x, p.x, 1e-5f);
    EXPECT_NEAR(particle.position.y, p.y, 1e-5f);
    // And the numbers themselves: after 0.05 s the fall is about g t^2 / 2 minus the drag's share.
    EXPECT_NEAR(particle.position.y, 5.0f - 0.5f * 20.0f * 0.05f * 0.05f, 0.01f);
}

TEST(ParticleSystemTest, DragWithAnExponentUsesTheRelativeSpeed)
{
    Particle p;
    p.velocity = Vector3(4.0f, 0.0f, 0.0f);
    // Exponent 2 with (1, 0, 0) as the velocity the drag is measured against. A particle moving at
    // 4 along x has relative speed 3, so the drag is -0.5 × 3^(2-1) × 3 = -4.5.
    DragForce quadratic(0.5f, 2.0f, 1.0f, 0.0f, 0.0f);
    Vector3 a = quadratic.Acceleration(p, 0.0);
    // Relative velocity 3: -0.5 * 3 * 3.
    EXPECT_NEAR(a.x, -4.5f, 1e-5f);
    p.velocity = Vector3(1.0f, 0.0f, 0.0f);
    // Moving at exactly the reference velocity, the relative speed is 0 and the drag vanishes
    // completely.
    EXPECT_EQ(quadratic.Acceleration(p, 0.0), Vector3(0.0f, 0.0f, 0.0f));
}

TEST(ParticleSystemTest, WindIsBoundedAndRepeatsWithItsTime)
{
    // The length starts at 0.1 at time 0, peaks at 0.2 at 3.5 s, and is back to 0.1 at 7 s. These
    // extremes set the bounds checked in the loop.
    WindForce wind(Vector3(0.0f, -1.0f, 0.0f), 0.6f * 3.14159265f, 0.1f, 3.5f, 1.0f, 1.0f, 0.2f);
    Particle p;
    // The strength swells from strength to strength * (1 + gust) and back over two periods.
    EXPECT_NEAR(wind.Acceleration(p, 0.0).Length(), 0.1f, 1e-6f);
    EXPECT_NEAR(wind.Acceleration(p, 3.5).Length(), 0.2f, 1e-6f);
    EXPECT_NEAR(wind.Acceleration(p, 7.0).Length(), 0.1f, 1e-6f);
    // These times lie between the extremes. They test the bounds, and the repeat after 7 s, away
    // from the peaks.
    for (double t : {0.0, 0.7, 1.9, 3.1}) {
        Vector3 a = wind.Acceleration(p, t);
        EXPECT_LE(a.Length(), 0.2f + 1e-6f);
        EXPECT_GE(a.Length(), 0.1f - 1e-6f);
        // Two periods on, the heading and the swell are back where they were.
        Vector3 b = wind.Acceleration(p, t + 2.0 * 3.5);
        EXPECT_NEAR(a.x, b.x, 1e-6f);
        EXPECT_NEAR(a.y, b.y, 1e-6f);
        EXPECT_NEAR(a.z, b.z, 1e-6f);
    }
}

TEST(ParticleSystemTest, ParticlesStopOnTheGround)
{
    // The ground is at height 4. SpawnOne's particle starts at height 5, one unit above it.
    FlatGround ground(4.0f);
    ParticleSystem system(10, 0);
    system.SetCollider(&ground);
    system.AddForce(std::make_shared<GravityForce>(Vector3(0.0f, -1.0f, 0.0f), 20.0f));
    SpawnOne(system, Vector3(1.0f, 0.0f, 0.0f));
    // Falling one unit under an acceleration of 20 takes about sqrt(2 / 20) ≈ 0.32 s. The particle
    // therefore lands well within these 1 s of steps.
    for (int i = 0; i < 100; ++i)
        system.Step(0.01f, i * 0.01);
    ASSERT_EQ(system.GetParticles().size(), 1u);
    const Particle& p = system.GetParticles()[0];
    // It rests exactly at ground height, and all its velocity is gone, including the sideways 1 it
    // was spawned with.
    EXPECT_FLOAT_EQ(p.position.y, 4.0f);
    EXPECT_EQ(p.velocity, Vector3(0.0f, 0.0f, 0.0f));
}

TEST(ParticleSystemTest, NonFiniteParticlesAreDropped)
{
    ParticleSystem system(10, 0);
    // The particle outlives its birth step even with this force in place, so a step does not move
    // the particles it has just spawned. The next step's infinite pull then makes its motion
    // non-finite.
    system.AddForce(std::make_shared<GravityForce>(Vector3(0.0f, -1.0f, 0.0f), std::numeric_limits<float>::infinity()));
    SpawnOne(system, Vector3(1.0f, 0.0f, 0.0f));
    ASSERT_EQ(system.GetParticles().size(), 1u);
    system.Step(0.1f, 0.0);
    EXPECT_TRUE(system.GetParticles().empty());
}

TEST(ParticleSystemTest, SameSeedGivesTheSameParticles)
{
    // Builds identical systems that differ only in seed: a line emitter at speed 3 under wind, run
    // for 20 steps of 0.02 s.
    auto run = [](uint64_t seed) {
        ParticleSystem system(300, seed);
        system.AddForce(std::make_shared<WindForce>(Vector3(0, -1, 0), 1.9f, 0.1f, 3.5f, 1.0f, 1.0f, 0.2f));
        auto emitter = std::make_shared<LineEmitter>(Snow(400.0f));
        emitter->SetLine(Vector3(0, 0, 0), Vector3(1, 0, 0));
        emitter->SetSpeed(3.0f);
        system.AddEmitter(emitter);
        for (int i = 0; i < 20; ++i)
            system.Step(0.02f, i * 0.02);
        return system.GetParticles();
    };
    auto a = run(42);
    auto b = run(42);
    auto c = run(43);
    // With the same seed, the count and each particle's position, velocity and size must match
    // exactly, index by index. With another seed, one differing position is enough.
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    bool differs = false;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].position, b[i].position);
        EXPECT_EQ(a[i].velocity, b[i].velocity);
        EXPECT_EQ(a[i].size, b[i].size);
        differs = differs || !(a[i].position == c[i].position);
    }
    EXPECT_TRUE(differs);
}

TEST(ParticleSystemTest, WrappingKeepsParticlesInTheBoxAroundAMovingNode)
{
    Du3::Pointer<Du3::TriMesh> mesh = ParticleSystem::MakeMesh(200);
    // Capacity 200, a box 60 × 40 × 60 in size, and seed 5.
    auto* system = new WrappingParticleSystem(200, Vector3(60.0f, 40.0f, 60.0f), 5);
    mesh->SetController(system);
    // The emitter fills the box from its low corner. At 2000 per second it reaches the
    // 200-particle capacity within the first 0.1 s.
    system->AddEmitter(std::make_shared<CubeEmitter>(Snow(2000.0f), Vector3(0, 0, 0), Vector3(60, 40, 60)));
    system->AddForce(std::make_shared<GravityForce>(Vector3(0, -1, 0), 20.0f));
    mesh->UpdateGS(0.0);
    // By the last frame the node has moved 210 along x and -90 along z. Both distances exceed the
    // box's 60, so only wrapping can keep the particles inside.
    for (int i = 1; i <= 30; ++i) {
        // The node runs ahead of the particles, as it does following the camera.
        mesh->SetLocalTranslate(Vector3(7.0f * i, 0.0f, -3.0f * i));
        mesh->UpdateGS(i * 0.05);
    }
    // The box's low corner sits at the node's world translation, and each axis is half-open from
    // there.
    Vector3 origin = mesh->GetWorldTranslate();
    ASSERT_EQ(system->GetParticles().size(), 200u);
    for (const Particle& p : system->GetParticles()) {
        EXPECT_GE(p.position.x, origin.x);
        EXPECT_LT(p.position.x, origin.x + 60.0f);
        EXPECT_GE(p.position.y, origin.y);
        EXPECT_LT(p.position.y, origin.y + 40.0f);
        EXPECT_GE(p.position.z, origin.z);
        EXPECT_LT(p.position.z, origin.z + 60.0f);
    }
}

TEST(ParticleSystemTest, MeshHoldsCameraFacingQuadsInModelSpace)
{
    Du3::Pointer<Du3::Node> root = new Du3::Node;
    Du3::Pointer<Du3::TriMesh> mesh = ParticleSystem::MakeMesh(4);
    mesh->SetLocalTranslate(Vector3(10.0f, 0.0f, 0.0f));
    root->AttachChild(mesh);
    auto* system = new ParticleSystem(4, 0);
    mesh->SetController(system);
    Du3::Pointer<Du3::Camera> camera = new Du3::Camera;
    // Looking along -x: right is -z, up is y.
    camera->SetAxes(Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(-1, 0, 0));
    system->SetCamera(camera);
    // The spawn point is taken in the mesh's model space. The particle's world x comes out as 10,
    // the node's translation.
    auto emitter = std::make_shared<PointEmitter>(Vector3(0.0f, 0.0f, 0.0f), Vector3(0, 1, 0), 0.0f);
    emitter->Settings().size = 2.0f;
    system->AddEmitter(emitter);
    root->UpdateGS(0.0);
    // The step between these two updates, 1 ms long, spawns the single particle at the emitter's
    // 1000 per second.
    root->UpdateGS(0.001);
    ASSERT_EQ(system->GetParticles().size(), 1u);
    EXPECT_FLOAT_EQ(system->GetParticles()[0].position.x, 10.0f);
    const std::vector<Vector3>& v = mesh->GetVertices()->GetData();
    // Four vertices for each of the 4 slots gives 16.
    ASSERT_EQ(v.size(), 16u);
    // Corners (0,0), (1,0), (1,1), (0,1) of a 2 x 2 quad about the model origin.
    EXPECT_EQ(v[0], Vector3(0.0f, -1.0f, 1.0f));
    EXPECT_EQ(v[1], Vector3(0.0f, -1.0f, -1.0f));
    EXPECT_EQ(v[2], Vector3(0.0f, 1.0f, -1.0f));
    EXPECT_EQ(v[3], Vector3(0.0f, 1.0f, 1.0f));
    // Unused slots collapse to a point.
    for (size_t i = 4; i < v.size(); ++i)
        EXPECT_EQ(v[i], v[0]);
    // Two triangles for each of the 4 slots gives 8.
    ASSERT_EQ(mesh->GetTriangleQuantity(), 8);
}
