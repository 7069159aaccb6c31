#include "CameraFixtures.h"
#include "PhysicsFixtures.h"

#include "game/physics/GameCameraP2.h"
#include "game/physics/ReplayCameraP2.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The follow camera on a subject.
struct FollowScene : SubjectWorld {
    std::unique_ptr<GameCameraP2> camera;

    explicit FollowScene(const Vector3& position = Vector3(0, 1, 0), const Matrix3& orientation = Matrix3())
        : SubjectWorld(position, orientation),
          camera(GameCameraP2::Create(renderCamera, world, subject, 0.75f, 1.0f, 1000.0f))
    {
    }
};

// The heading rule worked in double precision: the body's z axis below 15 units per second,
// (|v| - 15) v + z above, normalised, lowered by 0.4 and normalised again.
Vector3 ExpectedHeading(const Vector3& velocity, const Vector3& z)
{
    double vx = velocity.x, vy = velocity.y, vz = velocity.z;
    double speed = std::sqrt(vx * vx + vy * vy + vz * vz);
    double d[3] = {z.x, z.y, z.z};
    if (speed >= 15.0) {
        d[0] += (speed - 15.0) * vx;
        d[1] += (speed - 15.0) * vy;
        d[2] += (speed - 15.0) * vz;
    }
    double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    d[0] /= n, d[1] = d[1] / n - 0.4, d[2] /= n;
    n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return Vector3(float(d[0] / n), float(d[1] / n), float(d[2] / n));
}

TEST(FollowCameraTest, AStillSubjectIsFollowedFromBehindAtTheDistance)
{
    // Turned a quarter about y: the body's z axis points along +x.
    FollowScene scene(Vector3(3, 1, -2), Matrix3::RotationY(0.5f * Math::PI));
    for (int i = 0; i < 600; ++i)
        scene.world.Step(false);
    const Vector3 lookAt(3, 1.8f, -2);
    ExpectNear(scene.camera->mLookAt, lookAt, 1e-6f);
    const Vector3 heading = ExpectedHeading(Vector3(), scene.subject->mOrientation.GetColumn(2));
    ExpectNear(scene.camera->mPosition, lookAt - heading * 2.1f, 1e-4f);
    EXPECT_NEAR((scene.camera->mPosition - lookAt).Length(), 2.1f, 1e-4f);
    EXPECT_GT(scene.camera->mPosition.y, lookAt.y) << "a little above";
    EXPECT_LT(scene.camera->mPosition.x, lookAt.x) << "behind";
    EXPECT_EQ(scene.camera->mFov, 90.0f);
}

TEST(FollowCameraTest, HeadingTurnsTowardsTheVelocityAboveFifteen)
{
    // The first pose, from position = look-at (both at the origin): the offset is taken as the
    // back vector, so the camera lands exactly 2.1 behind along the heading.
    for (float speed : {0.0f, 14.9f, 15.1f, 30.0f}) {
        FollowScene scene;
        const Vector3 velocity(speed, 0, 0);
        scene.subject->mMomentum = velocity * scene.subject->mMass;
        scene.camera->ComputePose(0.0, 0.01f);
        const Vector3 expected = ExpectedHeading(velocity, Vector3::UnitZ());
        const Vector3 heading = (scene.camera->mNextLookAt - scene.camera->mNextPosition) / 2.1f;
        SCOPED_TRACE(speed);
        ExpectNear(heading, expected, 2e-6f);
        ExpectNear(scene.camera->mNextLookAt, Vector3(0, 1.8f, 0), 0.0f);
    }
}

TEST(FollowCameraTest, AViewStraightDownOnTheSubjectStaysFinite)
{
    // The body's z axis points down: the heading is straight down and the camera straight above.
    FollowScene scene(Vector3(0, 1, 0), Matrix3::RotationX(0.5f * Math::PI));
    ASSERT_NEAR(scene.subject->mOrientation.GetColumn(2).y, -1.0f, 1e-6f);
    for (int i = 0; i < 3; ++i) {
        scene.world.Step(false);
        scene.camera->Update(scene.world.GetTime(), scene.world.mDt);
        ASSERT_TRUE(scene.renderCamera->UpdateControllers(scene.world.GetTime() + 0.005));
        EXPECT_TRUE(IsFiniteCamera(*scene.renderCamera));
    }
    ExpectNear(scene.renderCamera->GetDVector(), Vector3(0, -1, 0), 1e-6f);
}

TEST(FollowCameraTest, CamerasOnlyReadTheWorld)
{
    // Two equal worlds of a box sliding and tumbling down a tilted ground; one of them films it
    // with both cameras.
    struct World {
        CuboidShapeP2 shape{0.4f, 0.3f, 0.6f};
        std::unique_ptr<HeightMapP2> ground = MakeGround(40.0f, 0.0f, Matrix3::RotationX(0.3f));
        SystemP2 world{0.01f};
        World()
        {
            shape.BuildGrid(0.1f);
            world.mHeightMaps.push_back(ground.get());
            RigidBodyP2* body = MakeBoxBody(&shape, 3.0f, Vector3(0.5f, 3.0f, -1.0f), Matrix3::RotationZ(0.4f));
            body->mMomentum = Vector3(6, 0, 20);
            world.AddBody(body);
            world.AddBodies();
        }
    };
    World plain, filmed;
    Du3::Pointer<Du3::Camera> follow = new Du3::Camera, replay = new Du3::Camera;
    RigidBodyP2* subject = filmed.world.mBodies[0];
    auto gameCamera = GameCameraP2::Create(follow, filmed.world, subject, 0.75f, 1.0f, 500.0f);
    std::vector<Du3::Pointer<Du3::ReplayCamera>> shots = {
        MakeShot("everywhere", Vector3(), Vector3(100, 100, 100))};
    shots[0]->LookAcceleration = 40.0f;
    shots[0]->ZoomFactor = 3.0f;
    shots[0]->FieldOfViewRate = 20.0f;
    auto replayCamera = ReplayCameraP2::Create(replay, filmed.world, subject, shots, 0.75f, 1.0f, 500.0f);
    replayCamera->mModeMask = 1;
    for (int i = 0; i < 300; ++i) {
        plain.world.Step(false);
        filmed.world.Step(false);
        gameCamera->Update(filmed.world.GetTime(), filmed.world.mDt);
        replayCamera->Update(filmed.world.GetTime(), filmed.world.mDt);
        follow->UpdateGS(filmed.world.GetTime());
        replay->UpdateGS(filmed.world.GetTime());
    }
    EXPECT_EQ(replayCamera->GetShotIndex(), 0);
    EXPECT_NE(plain.world.mBodies[0]->mPosition, Vector3(0.5f, 3.0f, -1.0f)) << "the body moved";
    EXPECT_EQ(HashBodies(plain.world), HashBodies(filmed.world));
}

} // namespace
