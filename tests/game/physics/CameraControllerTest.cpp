#include "CameraFixtures.h"

#include "game/physics/CameraP2.h"
#include "game/physics/CameraPhysicsControllerP2.h"
#include "game/physics/SystemP2.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/scene/Camera.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A render camera driven by a controller blending from the origin to (4, 0, 0) over the step of
// one second that began at time 10.
struct Blend {
    Du3::Pointer<Du3::Camera> camera = new Du3::Camera;
    Du3::Pointer<CameraPhysicsControllerP2> controller = new CameraPhysicsControllerP2(0.75f, 1.0f, 500.0f);

    Blend()
    {
        controller->mToPosition = Vector3(4, 0, 0);
        controller->mStartTime = 10.0;
        controller->mDuration = 1.0f;
        camera->SetController(controller);
    }
};

TEST(CameraPhysicsControllerTest, BlendsByTheTimeSinceTheStepBeganUpToOne)
{
    struct Case {
        double startTime;
        float duration;
        double appTime;
        float blend;
    };
    const Case cases[] = {
        {10.0, 1.0f, 10.25, 0.25f}, {10.0, 1.0f, 11.0, 1.0f},
        {10.0, 1.0f, 12.0, 1.0f},   // past the duration: clamped
        {10.0, 1.0f, 9.5, -0.5f},   // before the step began: not clamped
        {0.0, 1.0f, 7.0, 0.0f},     // no start time yet: the first update takes its own
        {10.0, 0.0f, 10.5, 1.0f},   // no step length handed over: the pose it holds
        {10.0, -1.0f, 10.5, 1.0f},
    };
    for (const Case& c : cases) {
        Blend blend;
        blend.controller->mStartTime = c.startTime;
        blend.controller->mDuration = c.duration;
        ASSERT_TRUE(blend.camera->UpdateControllers(c.appTime));
        EXPECT_FLOAT_EQ(blend.camera->GetLocation().x, 4.0f * c.blend) << c.appTime << " " << c.duration;
        EXPECT_TRUE(IsFiniteCamera(*blend.camera));
        if (c.startTime == 0.0) {
            EXPECT_EQ(blend.controller->mStartTime, c.appTime);
        }
    }
}

TEST(CameraPhysicsControllerTest, AxesAndFrustumAgainstHandWorkedValues)
{
    Blend blend;
    // Turned a quarter about y: right (0, 0, -1), up (0, 1, 0), back (1, 0, 0), so the camera looks
    // along -x. Fields of view 60 and 120 blended half way: 90 degrees, tan 45 = 1.
    blend.controller->mFromRotation = Quaternion::FromAxisAngle(Vector3::UnitY(), 0.5f * Math::PI);
    blend.controller->mToRotation = blend.controller->mFromRotation;
    blend.controller->mFromFov = 60.0f;
    blend.controller->mToFov = 120.0f;
    ASSERT_TRUE(blend.camera->UpdateControllers(10.5));
    const Du3::Camera& camera = *blend.camera;
    ExpectNear(camera.GetRVector(), Vector3(0, 0, -1), 1e-6f);
    ExpectNear(camera.GetUVector(), Vector3(0, 1, 0), 1e-6f);
    ExpectNear(camera.GetDVector(), Vector3(-1, 0, 0), 1e-6f);
    ExpectNear(camera.GetLocation(), Vector3(2, 0, 0), 0.0f);
    const float* frustum = camera.GetFrustum();
    EXPECT_FLOAT_EQ(frustum[Du3::Camera::VF_RMIN], -1.0f);
    EXPECT_FLOAT_EQ(frustum[Du3::Camera::VF_RMAX], 1.0f);
    EXPECT_FLOAT_EQ(frustum[Du3::Camera::VF_UMIN], -0.75f);
    EXPECT_FLOAT_EQ(frustum[Du3::Camera::VF_UMAX], 0.75f);
    EXPECT_EQ(frustum[Du3::Camera::VF_DMIN], 1.0f);
    EXPECT_EQ(frustum[Du3::Camera::VF_DMAX], 500.0f);
}

TEST(CameraPhysicsControllerTest, AQuaternionAndItsNegationBlendAlike)
{
    Blend a, b;
    const Quaternion from = Quaternion::FromAxisAngle(Vector3::UnitY(), 0.2f);
    const Quaternion to = Quaternion::FromAxisAngle(Vector3(0.6f, 0.0f, 0.8f), 1.1f);
    a.controller->mFromRotation = b.controller->mFromRotation = from;
    a.controller->mToRotation = to;
    b.controller->mToRotation = -to;
    ASSERT_TRUE(a.camera->UpdateControllers(10.4));
    ASSERT_TRUE(b.camera->UpdateControllers(10.4));
    EXPECT_EQ(a.camera->GetWorld().GetRotate(), b.camera->GetWorld().GetRotate());
    // Half way along the shorter arc between them, not the long way round.
    const Matrix3 halfway = Quaternion::Slerp(0.4f, from, to).ToRotationMatrix();
    ExpectNear(a.camera->GetRVector(), halfway.GetColumn(0), 1e-6f);
}

TEST(CameraPhysicsControllerTest, AnInactiveControllerMovesNothing)
{
    Blend blend;
    blend.controller->SetActive(false);
    EXPECT_FALSE(blend.camera->UpdateControllers(10.5));
    EXPECT_EQ(blend.camera->GetLocation(), Vector3());
    Du3::Pointer<CameraPhysicsControllerP2> detached = new CameraPhysicsControllerP2;
    EXPECT_FALSE(detached->Update(10.5)) << "controls no camera";
}

TEST(CameraPhysicsControllerTest, StreamsItsControllerPartOnly)
{
    Du3::Main::Initialize();
    Blend blend;
    blend.controller->SetName("follow");
    blend.controller->SetActive(false);
    blend.controller->mToFov = 30.0f;
    Du3::Stream saving;
    saving.Insert(blend.controller);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(saving.Save(bytes));
    // The Controller part: the Object part (name and controller count) and the active flag.
    EXPECT_EQ(blend.controller->GetDiskUsed(), 4 + 6 + 4 + 1);

    Du3::Stream loading;
    ASSERT_TRUE(loading.Load(bytes));
    ASSERT_EQ(loading.GetObjectCount(), 1);
    auto* loaded = Du3::DynamicCast<CameraPhysicsControllerP2>(loading.GetObjectAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetType().GetName(), "CameraPhysicsControllerP2");
    EXPECT_EQ(loaded->GetName(), "follow");
    EXPECT_FALSE(loaded->IsActive());
    EXPECT_EQ(loaded->mToPosition, Vector3());
    EXPECT_EQ(loaded->mToFov, 90.0f);
    EXPECT_EQ(loaded->mDuration, 0.0f);

    // Until a camera hands it a pose, a loaded controller shows a finite default view.
    Du3::Pointer<Du3::Camera> camera = new Du3::Camera;
    loaded->SetActive(true);
    ASSERT_TRUE(camera->SetController(loaded));
    ASSERT_TRUE(camera->UpdateControllers(3.0));
    EXPECT_TRUE(IsFiniteCamera(*camera));
}

// A camera with a fixed pose, to drive CameraP2::Update directly.
class PosedCamera : public CameraP2 {
public:
    PosedCamera(SystemP2& world, Du3::Camera* renderCamera) : CameraP2(world, nullptr)
    {
        Attach(renderCamera, 0.75f, 1.0f, 100.0f);
    }
    void ComputePose(double, float) override {}
};

TEST(CameraP2Test, PoseRotationColumnsAreRightUpAndBackTurnedByRoll)
{
    struct Case {
        const char* what;
        Vector3 position, lookAt;
        float roll;
        Vector3 right, up, back;
    };
    const Case cases[] = {
        {"looking down -z", {0, 0, 5}, {0, 0, 0}, 0.0f, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"looking along +x", {-3, 1, 2}, {7, 1, 2}, 0.0f, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {"rolled a quarter", {0, 0, 5}, {0, 0, 0}, 0.5f * Math::PI, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        // Straight down and straight up have no right axis from y: it comes from z.
        {"straight down", {0, 4, 0}, {0, 0, 0}, 0.0f, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {"straight up", {0, -4, 0}, {0, 0, 0}, 0.0f, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    };
    const Quaternion fallback = Quaternion::FromAxisAngle(Vector3::UnitX(), 1.0f);
    for (const Case& c : cases) {
        const Matrix3 m = CameraP2::PoseRotation(c.position, c.lookAt, c.roll, fallback).ToRotationMatrix();
        SCOPED_TRACE(c.what);
        ExpectNear(m.GetColumn(0), c.right, 1e-6f);
        ExpectNear(m.GetColumn(1), c.up, 1e-6f);
        ExpectNear(m.GetColumn(2), c.back, 1e-6f);
    }
    // On the point it looks at, a camera has no direction: the fallback stands.
    EXPECT_EQ(CameraP2::PoseRotation(Vector3(1, 2, 3), Vector3(1, 2, 3), 0.3f, fallback), fallback);
}

TEST(CameraP2Test, UpdateHandsBothPosesToTheControllerAndLeavesNoNaN)
{
    SystemP2 world(0.01f);
    Du3::Pointer<Du3::Camera> renderCamera = new Du3::Camera;
    {
        PosedCamera camera(world, renderCamera);
        ASSERT_EQ(renderCamera->GetControllerQuantity(), 1);
        EXPECT_EQ(world.GetListeners().size(), 1u);
        // Before any step every point is the origin: no view direction, identity rotations, and the
        // controller with duration 0 shows the pose it holds.
        camera.Update(0.0, 0.01f);
        CameraPhysicsControllerP2& controller = *camera.GetController();
        EXPECT_EQ(controller.mFromRotation, Quaternion());
        EXPECT_EQ(controller.mToRotation, Quaternion());
        ASSERT_TRUE(renderCamera->UpdateControllers(0.0));
        EXPECT_TRUE(IsFiniteCamera(*renderCamera));

        camera.mPosition = Vector3(0, 0, 5);
        camera.mNextPosition = Vector3(0, 0, 6);
        camera.mNextLookAt = Vector3(0, 0, 1);
        camera.mFov = 50.0f;
        camera.mNextFov = 70.0f;
        camera.mStepTime = 2.5;
        camera.Update(2.5, 0.01f);
        EXPECT_EQ(controller.mFromPosition, Vector3(0, 0, 5));
        EXPECT_EQ(controller.mToPosition, Vector3(0, 0, 6));
        EXPECT_EQ(controller.mFromFov, 50.0f);
        EXPECT_EQ(controller.mToFov, 70.0f);
        EXPECT_EQ(controller.mStartTime, 2.5);
        EXPECT_EQ(controller.mDuration, 0.01f);
        ExpectNear(controller.mToRotation.ToRotationMatrix().GetColumn(2), Vector3(0, 0, 1), 1e-6f);

        // A new pose on its own point keeps the rotation last handed over.
        camera.mPosition = camera.mNextPosition;
        camera.mLookAt = camera.mNextLookAt;
        camera.mNextLookAt = camera.mNextPosition;
        const Quaternion last = controller.mToRotation;
        camera.Update(2.6, 0.01f);
        EXPECT_EQ(controller.mToRotation, last);
    }
    EXPECT_EQ(renderCamera->GetControllerQuantity(), 0) << "the destructor detaches the controller";
    EXPECT_TRUE(world.GetListeners().empty()) << "and leaves the world's listeners";
}

} // namespace
