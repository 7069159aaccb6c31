/*
 * Tests the scene graph. UpdateGS passes transforms and bounds down and up a tree and runs
 * controllers. A world transform set directly is kept while flagged current. Children have a
 * single parent and no cycle can be formed. Searches by name go depth-first. UpdateRS gathers the
 * nearest state of each kind and every light. Copy keeps shared data shared. Camera frames, view
 * and projection matrices and MaySee culling are checked against worked numbers, and a billboard
 * turns towards a camera. Expected values are worked out by hand in the comments beside them.
 */
#include "platform/foundation/object/Controller.h"
#include "platform/foundation/scene/BillboardNode.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/TriMesh.h"
#include "tests/platform/foundation/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Du3;

namespace {

class SceneGraphTest : public ::testing::Test {
protected:
    void SetUp() override { Main::Initialize(); }
};

// Moves its spatial's local translation to (time, 0, 0) and counts its runs.
class MoveController : public Controller {
public:
    // The base Update decides whether the controller runs. When the controller is inactive it
    // returns false, and the move and the count are skipped.
    bool Update(double appTime) override
    {
        if (!Controller::Update(appTime))
            return false;
        ++runs;
        // The cast assumes the controller is attached to a Spatial, which holds for every use
        // here.
        static_cast<Spatial*>(GetObject())->SetLocalTranslate(Vector3(static_cast<float>(appTime), 0, 0));
        return true;
    }
    int runs = 0;
};

Pointer<TriMesh> MakeTriangle(const String& name)
{
    Pointer<Vector3Array> vertices = new Vector3Array({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    Pointer<IntArray> indices = new IntArray({0, 1, 2});
    Pointer<TriMesh> mesh = new TriMesh(vertices, indices, true);
    mesh->SetName(name);
    return mesh;
}

// A tolerance of 1e-5 absorbs rounding from the rotation by HALF_PI.
void ExpectNear(const Vector3& actual, const Vector3& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

TEST_F(SceneGraphTest, UpdateGSPropagatesThroughThreeLevelsAndRunsControllers)
{
    Pointer<Node> root = new Node;
    Pointer<Node> middle = new Node;
    Pointer<TriMesh> leaf = MakeTriangle("leaf");
    root->AttachChild(middle);
    middle->AttachChild(leaf);
    root->SetLocalTranslate(Vector3(10, 0, 0));
    root->SetLocalScale(2);
    middle->SetLocalRotate(Matrix3::RotationZ(Math::HALF_PI)); // x to y
    middle->SetLocalTranslate(Vector3(0, 1, 0));
    leaf->SetLocalTranslate(Vector3(1, 0, 0));
    auto* controller = new MoveController;
    ASSERT_TRUE(middle->SetController(controller));

    // The controller runs during this update before the transforms are derived. That is why
    // middle's translation is already (3, 0, 0) in the checks below.
    root->UpdateGS(3.0);
    EXPECT_EQ(controller->runs, 1);
    // middle's translation became (3, 0, 0): world = 2 * (3, 0, 0) + (10, 0, 0).
    ExpectNear(middle->GetWorldTranslate(), Vector3(16, 0, 0), "middle");
    // leaf: root(middle(1, 0, 0)) = root((0, 1, 0) + (3, 0, 0)) = 2 * (3, 1, 0) + (10, 0, 0).
    ExpectNear(leaf->GetWorldTranslate(), Vector3(16, 2, 0), "leaf");
    EXPECT_FLOAT_EQ(leaf->GetWorldScale(), 2);
    // The leaf point (1, 0, 0) plus the leaf's translation gives (2, 0, 0). Middle rotates it to
    // (0, 2, 0) and adds (3, 0, 0), giving (3, 2, 0). The root scales by 2 and adds (10, 0, 0),
    // giving (16, 4, 0).
    ExpectNear(leaf->GetWorld().ApplyForward(Vector3(1, 0, 0)), Vector3(16, 4, 0), "leaf point");
    // The leaf's bound follows (model centre (1/3, 1/3, 0)), and the root's holds it.
    ExpectNear(leaf->GetWorldBound().center, leaf->GetWorld().ApplyForward(Vector3(1.0f / 3, 1.0f / 3, 0)), "bound");
    EXPECT_TRUE(root->GetWorldBound().Contains(leaf->GetWorldBound().center));

    // A transform-only update runs no controller.
    root->UpdateGS();
    // Without a time, UpdateGS runs no controller, so the count stays 1.
    EXPECT_EQ(controller->runs, 1);
    controller->SetActive(false);
    root->UpdateGS(5.0);
    // The inactive controller does not move middle again, so its world position stays at 16.
    ExpectNear(middle->GetWorldTranslate(), Vector3(16, 0, 0), "inactive controller");
}

TEST_F(SceneGraphTest, WorldSetDirectlyIsKeptUntilTheFlagIsCleared)
{
    Pointer<Node> root = new Node;
    Pointer<Node> driven = new Node;
    Pointer<Node> below = new Node;
    root->AttachChild(driven);
    driven->AttachChild(below);
    root->SetLocalTranslate(Vector3(100, 0, 0));
    below->SetLocalTranslate(Vector3(0, 1, 0));
    // World transform and bound are both set and flagged current, so UpdateGS keeps them instead
    // of deriving (100, 0, 0) from root.
    driven->SetWorldTranslate(Vector3(5, 5, 5));
    driven->SetWorldIsCurrent(true);
    driven->SetWorldBound(Sphere(Vector3(5, 5, 5), 3));
    driven->SetWorldBoundIsCurrent(true);

    root->UpdateGS(0.0);
    ExpectNear(driven->GetWorldTranslate(), Vector3(5, 5, 5), "kept");
    // The child still derives its world from driven's kept world: (5, 5, 5) + (0, 1, 0).
    ExpectNear(below->GetWorldTranslate(), Vector3(5, 6, 5), "child of a driven node");
    EXPECT_EQ(driven->GetWorldBound().radius, 3);

    driven->SetWorldIsCurrent(false);
    driven->SetWorldBoundIsCurrent(false);
    root->UpdateGS(0.0);
    // Once the flags are cleared, driven's zero local translation puts it at root's (100, 0, 0).
    ExpectNear(driven->GetWorldTranslate(), Vector3(100, 0, 0), "derived again");
}

TEST_F(SceneGraphTest, AnInitiatorBelowTheRootRefreshesTheBoundsAbove)
{
    Pointer<Node> root = new Node;
    Pointer<Node> middle = new Node;
    Pointer<TriMesh> leaf = MakeTriangle("leaf");
    Pointer<TriMesh> still = MakeTriangle("still");
    root->AttachChild(middle);
    root->AttachChild(still);
    middle->AttachChild(leaf);
    root->UpdateGS();
    leaf->SetLocalTranslate(Vector3(50, 0, 0));
    // The false argument makes this update not an initiator, so the bounds of the ancestors are
    // left as they were.
    leaf->UpdateGS(-static_cast<double>(Math::MAX_REAL), false);
    EXPECT_FALSE(root->GetWorldBound().Contains(leaf->GetWorldBound().center)) << "not an initiator";
    // The default call is an initiator: middle's and root's bounds are rebuilt around the moved
    // leaf, and still stays inside root's bound.
    leaf->UpdateGS();
    EXPECT_TRUE(middle->GetWorldBound().Contains(leaf->GetWorldBound().center));
    EXPECT_TRUE(root->GetWorldBound().Contains(leaf->GetWorldBound().center));
    EXPECT_TRUE(root->GetWorldBound().Contains(still->GetWorldBound().center));
}

TEST_F(SceneGraphTest, AChildHasOneParentAndNoCycleCanBeMade)
{
    Pointer<Node> a = new Node;
    Pointer<Node> b = new Node;
    Pointer<Node> c = new Node;
    EXPECT_EQ(a->AttachChild(b), 0);
    EXPECT_EQ(b->AttachChild(c), 0);
    // Attaching fails with -1 when the child already has a parent, when it would make a cycle,
    // when it is the node itself, and when it is null.
    EXPECT_EQ(a->AttachChild(c), -1) << "c has a parent";
    EXPECT_EQ(c->AttachChild(a), -1) << "a is above c";
    EXPECT_EQ(a->AttachChild(a), -1);
    EXPECT_EQ(a->AttachChild(nullptr), -1);

    Pointer<Node> d = new Node;
    // InsertChild(0, d) puts d first and moves b to index 1.
    EXPECT_EQ(a->InsertChild(0, d), 0);
    EXPECT_EQ(a->GetChild(1), b.Get());
    EXPECT_EQ(a->DetachChild(d), 0);
    EXPECT_EQ(d->GetParent(), nullptr);
    EXPECT_EQ(a->DetachChild(d), -1);
    // Only b is left. GetQuantity counts direct children, so c, under b, is not counted.
    EXPECT_EQ(a->GetQuantity(), 1);
}

TEST_F(SceneGraphTest, SearchByNameIsDepthFirst)
{
    // root { x: "a" { "b" }, y: "b" { "a" } }
    Pointer<Node> root = new Node;
    Pointer<Node> x = new Node;
    Pointer<Node> y = new Node;
    Pointer<Node> xb = new Node;
    Pointer<TriMesh> ya = MakeTriangle("a");
    x->SetName("a");
    y->SetName("b");
    xb->SetName("b");
    root->AttachChild(x);
    root->AttachChild(y);
    x->AttachChild(xb);
    y->AttachChild(ya);

    // x's subtree is searched before y. So xb is found first, even though y, also named "b", sits
    // higher up.
    EXPECT_EQ(root->GetObjectByName("b"), xb.Get()) << "the first match below the first child wins";
    EXPECT_EQ(y->GetObjectByName("a"), ya.Get());
    EXPECT_EQ(root->GetObjectByName("none"), nullptr);
    std::vector<Object*> all;
    root->GetAllObjectsByName("b", all);
    // Matches are gathered in pre-order, a node before its children: xb, then y. For "a" it is x,
    // then ya.
    EXPECT_EQ(all, (std::vector<Object*>{xb.Get(), y.Get()}));
    all.clear();
    root->GetAllObjectsByName("a", all);
    EXPECT_EQ(all, (std::vector<Object*>{x.Get(), ya.Get()}));
    EXPECT_EQ(root->GetObjectByID(ya->GetID()), ya.Get());
}

TEST_F(SceneGraphTest, RenderStateUpdateTakesTheNearestStateAndEveryLight)
{
    Pointer<Node> root = new Node;
    Pointer<Node> middle = new Node;
    Pointer<TriMesh> leaf = MakeTriangle("leaf");
    Pointer<TriMesh> other = MakeTriangle("other");
    root->AttachChild(middle);
    root->AttachChild(other);
    middle->AttachChild(leaf);
    Pointer<MaterialState> outer = new MaterialState;
    Pointer<MaterialState> inner = new MaterialState;
    Pointer<ZBufferState> depth = new ZBufferState;
    root->SetGlobalState(outer);
    root->SetGlobalState(depth);
    middle->SetGlobalState(inner);
    Pointer<Light> sun = new Light(Light::LT_DIRECTIONAL);
    Pointer<Light> lamp = new Light(Light::LT_POINT);
    root->SetLight(sun);
    middle->SetLight(lamp);
    // Setting the same light twice keeps it once.
    middle->SetLight(lamp);
    EXPECT_EQ(middle->GetLightQuantity(), 1);

    // From the root, the leaf takes the nearest material (inner, from middle) and the depth state
    // from root. It has no fog state because none was set. Its lights run from the root down: sun,
    // then lamp.
    root->UpdateRS();
    EXPECT_EQ(leaf->GetState(GlobalState::MATERIAL), inner.Get());
    EXPECT_EQ(leaf->GetState(GlobalState::ZBUFFER), depth.Get());
    EXPECT_EQ(leaf->GetState(GlobalState::FOG), nullptr);
    EXPECT_EQ(leaf->GetLights(), (std::vector<Light*>{sun.Get(), lamp.Get()}));
    EXPECT_EQ(other->GetState(GlobalState::MATERIAL), outer.Get());
    EXPECT_EQ(other->GetLights(), (std::vector<Light*>{sun.Get()}));

    // A state of a kind replaces the earlier one; an update from below sees the states above.
    Pointer<MaterialState> replacement = new MaterialState;
    // A second material on middle replaces the first, so the count stays 1.
    middle->SetGlobalState(replacement);
    EXPECT_EQ(middle->GetGlobalStateQuantity(), 1);
    // An update started at the leaf still sees the states set above it, such as the depth state on
    // root.
    leaf->UpdateRS();
    EXPECT_EQ(leaf->GetState(GlobalState::MATERIAL), replacement.Get());
    EXPECT_EQ(leaf->GetState(GlobalState::ZBUFFER), depth.Get());
}

TEST_F(SceneGraphTest, CopyOfASubtreeKeepsSharedReferencesShared)
{
    Pointer<Node> root = new Node;
    root->SetName("root");
    Pointer<TriMesh> first = MakeTriangle("first");
    // second shares first's vertex and index arrays.
    Pointer<TriMesh> second = new TriMesh(first->GetVertices(), first->GetIndices());
    second->SetName("second");
    Pointer<MaterialState> material = new MaterialState;
    material->Diffuse = ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
    first->SetGlobalState(material);
    second->SetGlobalState(material);
    root->AttachChild(first);
    root->AttachChild(second);

    Pointer<Object> copied = root->Copy();
    auto* copy = DynamicCast<Node>(copied.Get());
    ASSERT_NE(copy, nullptr);
    auto* copyFirst = DynamicCast<TriMesh>(copy->GetObjectByName("first"));
    auto* copySecond = DynamicCast<TriMesh>(copy->GetObjectByName("second"));
    ASSERT_NE(copyFirst, nullptr);
    ASSERT_NE(copySecond, nullptr);
    EXPECT_EQ(copyFirst->GetParent(), copy);
    EXPECT_NE(copyFirst->GetVertices(), first->GetVertices()) << "a deep copy";
    // Each copied array was made once and is shared by both copies, as in the original.
    EXPECT_EQ(copyFirst->GetVertices(), copySecond->GetVertices()) << "still shared";
    EXPECT_EQ(copyFirst->GetIndices(), copySecond->GetIndices());
    GlobalState* copyMaterial = copyFirst->GetGlobalState(GlobalState::MATERIAL);
    EXPECT_NE(copyMaterial, material.Get());
    // The material shared by both meshes is likewise copied once and shared.
    EXPECT_EQ(copyMaterial, copySecond->GetGlobalState(GlobalState::MATERIAL));
    EXPECT_EQ(static_cast<MaterialState*>(copyMaterial)->Diffuse, material->Diffuse);
    EXPECT_EQ(copyFirst->GetVertices()->GetData(), first->GetVertices()->GetData());
    // The original is untouched by the copy.
    EXPECT_EQ(first->GetParent(), root.Get());
}

TEST_F(SceneGraphTest, CameraAxesAndFrustumAgainstHandWorkedValues)
{
    Pointer<Camera> camera = new PerspectiveCamera;
    // At (0, 0.2, 10) looking down -z, up +y: right is +x.
    camera->SetLocation(Vector3(0, 0.2f, 10));
    camera->SetAxes(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1));
    // The arguments are left, right, bottom, top, near and far, measured at the near distance of
    // 1.
    camera->SetFrustum(-0.55f, 0.55f, -0.4125f, 0.4125f, 1, 1000);
    EXPECT_EQ(camera->GetDVector(), Vector3(0, 0, -1));
    EXPECT_EQ(camera->GetRVector(), Vector3(1, 0, 0));
    EXPECT_EQ(camera->GetUVector(), Vector3(0, 1, 0));
    // The origin lies 10 ahead, 0.2 below.
    ExpectNear(camera->WorldToCamera(Vector3(0, 0, 0)), Vector3(0, -0.2f, 10), "origin");

    float view[16];
    float projection[16];
    camera->GetViewMatrix(view);
    camera->GetProjectionMatrix(projection);
    // The matrices are column-major: element (row, column) is at m[column * 4 + row].
    auto transform = [](const float* m, const float in[4], float out[4]) {
        for (int row = 0; row < 4; ++row)
            out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row] * in[3];
    };
    // The point at the right edge of the frustum at distance 2: (1.1, 0.2, 8) in the world.
    float world[4] = {1.1f, 0.2f, 8, 1};
    float eye[4];
    float clip[4];
    transform(view, world, eye);
    EXPECT_NEAR(eye[0], 1.1f, 1e-5f);
    EXPECT_NEAR(eye[1], 0, 1e-5f);
    EXPECT_NEAR(eye[2], -2, 1e-5f);
    transform(projection, eye, clip);
    EXPECT_NEAR(clip[0] / clip[3], 1, 1e-5f) << "right edge";
    // Clip w equals the distance 2, so dividing by w gives x = 1 at the right edge.
    EXPECT_NEAR(clip[3], 2, 1e-5f);
    // Near and far planes map to -1 and 1.
    float nearPoint[4] = {0, 0, -1, 1};
    float farPoint[4] = {0, 0, -1000, 1};
    transform(projection, nearPoint, clip);
    EXPECT_NEAR(clip[2] / clip[3], -1, 1e-5f);
    transform(projection, farPoint, clip);
    // The far plane gets a looser tolerance, since a near-to-far ratio of 1000 loses float
    // precision in depth.
    EXPECT_NEAR(clip[2] / clip[3], 1, 1e-4f);

    // A camera below a rotated node takes its frame from the world transformation.
    Pointer<Node> root = new Node;
    Pointer<Camera> child = new Camera;
    root->AttachChild(child);
    root->SetLocalRotate(Matrix3::RotationY(Math::HALF_PI));
    child->SetAxes(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1));
    child->SetLocation(Vector3(0, 0, 1));
    root->UpdateGS();
    // Rotating by HALF_PI about y turns the direction (0, 0, -1) into (-1, 0, 0) and the location
    // (0, 0, 1) into (1, 0, 0).
    ExpectNear(child->GetDVector(), Vector3(-1, 0, 0), "direction turned about y");
    ExpectNear(child->GetLocation(), Vector3(1, 0, 0), "location turned about y");
}

// What the renderer leaves undrawn must lie wholly outside the view: spheres just past each side,
// the near and the far plane are hidden, spheres that reach a hair into the view are not.
TEST_F(SceneGraphTest, ACameraHidesOnlySpheresWhollyOutsideItsFrustum)
{
    // At the origin looking down -z: at distance d the view spans x in [-0.5 d, 0.5 d] and
    // y in [-0.25 d, 0.25 d], from 1 to 100.
    Pointer<Camera> perspective = new Camera;
    perspective->SetFrustum(-0.5f, 0.5f, -0.25f, 0.25f, 1, 100);
    Pointer<Camera> mirrored = new Camera;
    // Left and right, and bottom and top, are given swapped. The mirrored cases expect the same
    // answers as the plain camera.
    mirrored->SetFrustum(0.5f, -0.5f, 0.25f, -0.25f, 1, 100);
    // Orthographic, as a model in the interface is shown: x in [0, 8], y in [0, 4] (given top
    // first), depth from -10 to 10.
    Pointer<Camera> flat = new Camera;
    flat->SetPerspective(false);
    // Top is given before bottom here: 4, then 0.
    flat->SetFrustum(0, 8, 4, 0, -10, 10);
    // The distance of a centre (x, 0, -10) beyond the right side plane x = 0.5 d.
    const float side = std::sqrt(1.0f + 0.25f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Camera* camera;
        Sphere sphere;
        float farthest;
        bool seen;
    } cases[] = {
        {"in the middle", perspective, Sphere(Vector3(0, 0, -50), 1), Math::MAX_REAL, true},
        {"behind the eye", perspective, Sphere(Vector3(0, 0, 5), 1), Math::MAX_REAL, false},
        {"reaching past the near plane", perspective, Sphere(Vector3(0, 0, -0.5f), 0.51f), Math::MAX_REAL, true},
        {"short of the near plane", perspective, Sphere(Vector3(0, 0, -0.5f), 0.4f), Math::MAX_REAL, false},
        {"reaching back over the far plane", perspective, Sphere(Vector3(0, 0, -105), 5.1f), Math::MAX_REAL, true},
        {"beyond the far plane", perspective, Sphere(Vector3(0, 0, -105), 4.8f), Math::MAX_REAL, false},
        {"beyond a nearer view distance", perspective, Sphere(Vector3(0, 0, -60), 5), 50, false},
        {"within the view distance", perspective, Sphere(Vector3(0, 0, -60), 10.5f), 50, true},
        {"reaching over the right side", perspective, Sphere(Vector3(6, 0, -10), 1.02f / side), Math::MAX_REAL, true},
        {"right of the right side", perspective, Sphere(Vector3(6, 0, -10), 0.9f / side), Math::MAX_REAL, false},
        {"left of the left side", perspective, Sphere(Vector3(-6, 0, -10), 0.9f / side), Math::MAX_REAL, false},
        {"above the top", perspective, Sphere(Vector3(0, 4, -10), 1), Math::MAX_REAL, false},
        {"below the bottom, reaching in", perspective, Sphere(Vector3(0, -3, -10), 0.5f), Math::MAX_REAL, true},
        {"beside the corner", perspective, Sphere(Vector3(5.8f, 2.9f, -10), 0.1f), Math::MAX_REAL, false},
        {"mirrored: in the middle", mirrored, Sphere(Vector3(0, 0, -50), 1), Math::MAX_REAL, true},
        {"mirrored: right of the side", mirrored, Sphere(Vector3(6, 0, -10), 0.9f / side), Math::MAX_REAL, false},
        {"flat: inside", flat, Sphere(Vector3(4, 2, 0), 0.1f), Math::MAX_REAL, true},
        {"flat: reaching in from the left", flat, Sphere(Vector3(-0.5f, 2, 0), 0.6f), Math::MAX_REAL, true},
        {"flat: left of the view", flat, Sphere(Vector3(-0.5f, 2, 0), 0.4f), Math::MAX_REAL, false},
        {"flat: above the view", flat, Sphere(Vector3(4, 5, 0), 0.5f), Math::MAX_REAL, false},
        {"flat: behind the depth", flat, Sphere(Vector3(4, 2, 12), 1), Math::MAX_REAL, false},
        {"a bound of no number", perspective, Sphere(Vector3(nan, 0, 0), 1), Math::MAX_REAL, true},
        {"a radius of no number", perspective, Sphere(Vector3(0, 0, 5), nan), Math::MAX_REAL, true},
    };
    // MaySee is false only when the sphere is wholly outside a side, the near plane or the
    // farthest distance. A bound or radius that is NaN is never hidden.
    for (const Case& c : cases)
        EXPECT_EQ(c.camera->MaySee(c.sphere, c.farthest), c.seen) << c.what;
}

TEST_F(SceneGraphTest, ABillboardTurnsItsZAxisTowardsTheCamera)
{
    Pointer<Node> group = new Node;
    Pointer<BillboardNode> billboard = new BillboardNode;
    Pointer<Node> tree = new Node;
    group->AttachChild(billboard);
    billboard->AttachChild(tree);
    billboard->SetLocalTranslate(Vector3(10, 0, 0));
    // The tree sits one unit along the billboard's z axis, so its world position shows where that
    // axis points.
    tree->SetLocalTranslate(Vector3(0, 0, 1)); // one unit along the billboard's z
    Pointer<Camera> camera = new Camera;
    camera->SetLocation(Vector3(20, 5, 0)); // along +x of the billboard, higher up

    group->UpdateGS();
    ExpectNear(tree->GetWorldTranslate(), Vector3(10, 0, 1), "not aligned yet");
    billboard->AlignTo(camera);
    group->UpdateGS();
    // The camera's height is ignored: z turns to +x across the ground, putting the tree at (11, 0,
    // 0), and the up axis is unchanged.
    ExpectNear(tree->GetWorldTranslate(), Vector3(11, 0, 0), "z now points at the camera across the ground");
    ExpectNear(billboard->GetWorldRotate().GetColumn(1), Vector3(0, 1, 0), "the up axis stays");
    // The camera behind: z turns to -z.
    camera->SetLocation(Vector3(10, 0, -5));
    // After AlignTo, each UpdateGS follows the camera, so the tree moves behind with no second
    // AlignTo call.
    group->UpdateGS();
    ExpectNear(tree->GetWorldTranslate(), Vector3(10, 0, -1), "behind");
    EXPECT_NE(RoundTrip<BillboardNode>(*billboard), nullptr);
}

} // namespace
