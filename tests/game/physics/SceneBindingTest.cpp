/*
 * Tests that SceneRigidBodyP2 writes its body's motion into a transform sink on every SystemP2
 * step. The node keeps the rotation and offset relative to the body that it had when bound, and
 * gets a world bound centred on itself. FakeNode records what it is given, while
 * SpatialTransformSinkP2 drives a real scene node. The log tests swap in FixedClock through
 * StepClockP2 and raise the physics category's threshold; both are process-wide state and are
 * restored before the test ends.
 */
#include "PhysicsFixtures.h"

#include "game/physics/PhysicsLog.h"
#include "game/physics/SceneRigidBodyP2.h"
#include "game/physics/SpatialTransformSinkP2.h"
#include "platform/foundation/scene/Node.h"
#include "game/physics/StepClockP2.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A scene node as the binding sees it.
struct FakeNode : TransformSinkP2 {
    Matrix3 GetWorldRotation() const override { return rotation; }
    Vector3 GetWorldTranslation() const override { return translation; }
    void SetWorldTransform(const Matrix3& r, const Vector3& t) override
    {
        rotation = r;
        translation = t;
        // Counted so the test can prove the binding writes exactly once per step.
        ++transformsSet;
    }
    void SetWorldBound(const Vector3& c, float r) override
    {
        centre = c;
        radius = r;
    }
    Matrix3 rotation;
    Vector3 translation;
    Vector3 centre;
    float radius = 0.0f;
    int transformsSet = 0;
};

TEST(SceneRigidBody, TheNodeKeepsItsPlaceRelativeToTheBody)
{
    SystemP2 world(0.01f);
    CuboidShapeP2 shape(0.5f, 0.5f, 0.5f);
    shape.BuildGrid(0.1f);
    RigidBodyP2* body = MakeBoxBody(&shape, 1.0f, Vector3(1, 2, 3));
    body->mNoGravity = true;
    body->mAngularMomentum = body->mBodyInertia * Vector3(0, 2.0f, 0);
    body->mMomentum = Vector3(1, 0, 0);
    world.AddBody(body);
    world.AddBodies();

    FakeNode node;
    node.rotation = Matrix3::RotationX(0.5f);
    node.translation = Vector3(1, 3, 3);  // one metre above the body
    SceneRigidBodyP2 binding(body, &node);
    world.AddInterface(&binding);
    for (int i = 0; i < 25; ++i)
        world.Step(false);

    EXPECT_EQ(node.transformsSet, 25);
    // The one-metre offset is carried in body space, so after the body spins about y the node sits
    // at that offset rotated with the body, measured from the body's new position.
    Vector3 expected = body->mOrientation * Vector3(0, 1, 0) + body->mPosition;
    EXPECT_NEAR((node.translation - expected).Length(), 0.0f, 1e-5f);
    // Removing the body's orientation from the node's rotation must leave RotationX(0.5), the
    // rotation the node was given when bound.
    Matrix3 relative = body->mOrientation.Transpose() * node.rotation;
    Matrix3 original = Matrix3::RotationX(0.5f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(relative[r][c], original[r][c], 1e-5f);
    EXPECT_EQ(node.centre, node.translation);
    EXPECT_EQ(node.radius, 3.0f);
    EXPECT_GT(body->mPosition.x, 1.2f);
}

// A body drives a real scene node: world transformation and bound set directly, kept by the
// scene's update, the local transformation untouched.
TEST(SceneRigidBody, ASceneNodeFollowsItsBodyThroughTheSceneUpdate)
{
    SystemP2 world(0.01f);
    CuboidShapeP2 shape(0.5f, 0.5f, 0.5f);
    shape.BuildGrid(0.1f);
    RigidBodyP2* body = MakeBoxBody(&shape, 1.0f, Vector3(1, 2, 3));
    body->mNoGravity = true;
    body->mMomentum = Vector3(0, 0, 2);
    world.AddBody(body);
    world.AddBodies();

    Du3::Pointer<Du3::Node> root = new Du3::Node;
    root->SetLocalTranslate(Vector3(100, 0, 0));
    Du3::Pointer<Du3::Node> node = new Du3::Node;
    // Under a root at x = 100, this puts the node at world (1, 3, 3), one metre above the body at
    // (1, 2, 3).
    node->SetLocalTranslate(Vector3(-99, 3, 3));
    root->AttachChild(node);
    root->UpdateGS();
    SpatialTransformSinkP2 sink(node);
    EXPECT_EQ(sink.GetWorldTranslation(), Vector3(1, 3, 3));
    SceneRigidBodyP2 binding(body, &sink);
    world.AddInterface(&binding);
    for (int i = 0; i < 50; ++i)
        world.Step(false);
    root->UpdateGS();
    EXPECT_TRUE(node->IsWorldCurrent());
    EXPECT_TRUE(node->IsWorldBoundCurrent());
    EXPECT_NEAR((node->GetWorldTranslate() - (body->mPosition + Vector3(0, 1, 0))).Length(), 0.0f, 1e-5f);
    // The test expects momentum 2 along z over 50 steps of 0.01 s to carry the node from z = 3 to
    // z = 4.
    EXPECT_NEAR(node->GetWorldTranslate().z, 4.0f, 1e-4f);
    EXPECT_EQ(node->GetWorldBound().center, node->GetWorldTranslate());
    EXPECT_EQ(node->GetWorldBound().radius, 3.0f);
    // The sink sets the world transformation directly, so the local translation keeps the value it
    // was given.
    EXPECT_EQ(node->GetLocalTranslate(), Vector3(-99, 3, 3));
}

// Each call advances a static time by 0.004 s, so every clock read is one tick later than the
// last; the value persists across tests.
double FixedClock()
{
    static double now = 0.0;
    now += 0.004;
    return now;
}

TEST(SystemLog, TheStepLineIsWrittenAtDebugLevelOnly)
{
    LogCapture log;
    StepClockP2::SetSource(&FixedClock);
    auto ground = MakeGround(5.0f, 0.0f);
    SystemP2 world(0.01f);
    world.mHeightMaps.push_back(ground.get());
    CuboidShapeP2 shape(0.5f, 0.5f, 0.5f);
    shape.BuildGrid(0.1f);
    world.AddBody(MakeBoxBody(&shape, 1.0f, Vector3(0, 0.49f, 0)));
    world.AddBodies();

    world.Step(false);
    EXPECT_FALSE(log.Contains(L"System: ")) << "the category's threshold is info";

    PhysicsLog().SetThreshold(LOG_DEBUG);
    world.Step(false);
    // Restores the threshold and the clock source so later tests see neither the debug level nor
    // the fake clock.
    PhysicsLog().SetThreshold(LOG_INFO);
    StepClockP2::SetSource(nullptr);
    // The step took one tick of the fake clock (0.004 s = 0.4 steps).
    std::wstring expected = L"System: " + std::to_wstring(world.GetIdentity()) + L" F: 0.400000 Det: 0.000000  Sol: "
                            L"0.000000  Cols:" + std::to_wstring(world.mContacts.size()) + L" maxchange:";
    // On failure, prints the last captured line, narrowed character by character, to show what was
    // written instead.
    EXPECT_TRUE(log.Contains(expected)) << (log.Lines().empty() ? std::string() : std::string(log.Lines().back().begin(), log.Lines().back().end()));
    EXPECT_TRUE(log.Contains(L"premans: 0.000000 postmans: 0.000000 "));
    EXPECT_TRUE(log.Contains(L"|physics|"));
}

TEST(SystemLog, BuildingATreeReportsItsProgress)
{
    LogCapture log;
    auto ground = MakeGround(5.0f, 0.0f);
    EXPECT_TRUE(log.Contains(L"0/2 leaves: 0 avgtriangles: 0.000000 avgerror 0.000000"));
}

}  // namespace
