/*
 * Renders small offscreen frames and checks where exact colours land, so camera placement and
 * debug drawing are tested on real pixels. SetUp opens an 80 by 60 target and a scene renderer
 * over it. Draw points the renderer at a camera, refreshes the scene tree and draws one frame over
 * a grey-blue background. Find scans that frame for one exact RGBA value and returns the mean
 * pixel position and count. The follow-camera test uses that mean position, and the debug-drawing
 * test uses only the counts.
 */
#include "CameraFixtures.h"
#include "PhysicsFixtures.h"

#include "game/physics/GameCameraP2.h"
#include "game/physics/PhysicsDebugDraw.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/render/SceneRenderer.h"
#include "tests/platform/render/OffscreenSceneTest.h"
#include "tests/support/FrameForViewing.h"

#include <gtest/gtest.h>

namespace {

// Find's scan and PixelAt's row stride use these same numbers, so they must match the size passed
// to OpenOffscreen in SetUp.
constexpr int kWidth = 80, kHeight = 60;

// A cube of half side h about centre, in one colour (unlit).
Du3::Pointer<Du3::TriMesh> Cube(const Vector3& centre, float h, const ColorRGBA& colour)
{
    // Corner i takes +h on x when bit 0 is set, on y for bit 1 and on z for bit 2; for example, i
    // = 6 (binary 110) is centre + (-h, h, h).
    std::vector<Vector3> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(centre + Vector3(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h));
    // Two triangles per face, wound either way: culling is turned off below.
    auto* indices = new Du3::IntArray({0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                       2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 3, 7, 1, 7, 5});
    Du3::Pointer<Du3::TriMesh> cube = new Du3::TriMesh(new Du3::Vector3Array(corners), indices);
    // Find compares exact byte values, so each marker's colour has to reach the frame unchanged.
    Paint(*cube, colour);
    // With culling off, a face shows whichever way its two triangles are wound and wherever the
    // camera stands.
    auto* cull = new Du3::CullState;
    cull->Enabled = false;
    cube->SetGlobalState(cull);
    return cube;
}

struct CameraView : ::testing::Test {
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp, and the test body is then skipped rather than run on a
        // null renderer or scene.
        target = OpenOffscreen(kWidth, kHeight);
        ASSERT_TRUE(target.renderer);
        scene = SceneRenderer::Create(*target.renderer, PlainFileReader("."));
        ASSERT_TRUE(scene);
    }
    std::vector<unsigned char> Draw(Du3::Camera* camera, Du3::Node* root)
    {
        // Geometric state is refreshed before render state, after the caller has attached every
        // child, so newly added cubes take part in the frame.
        scene->SetCamera(camera);
        root->UpdateGS();
        root->UpdateRS();
        // The background (0.3, 0.3, 0.35) differs from every colour the tests search for, so it
        // never adds to a Blob's count.
        return DrawFrame(*target.renderer, *scene, *root, 0.3f, 0.3f, 0.35f);
    }
    Rgba At(const std::vector<unsigned char>& frame, int x, int y) const { return PixelAt(frame, kWidth, x, y); }

    OffscreenTarget target;
    std::unique_ptr<SceneRenderer> scene;
};

// Where a colour shows in the frame: the mean pixel position and the count.
struct Blob {
    float x = 0.0f, y = 0.0f;
    int count = 0;
};
// A colour that never appears gives count 0 and position (0, 0), so callers assert a positive
// count before trusting x and y. For example, matches at (1, 2) and (3, 2) give x 2, y 2 and count
// 2.
Blob Find(const std::vector<unsigned char>& frame, Rgba colour)
{
    Blob blob;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (PixelAt(frame, kWidth, x, y) == colour) {
                blob.x += float(x);
                blob.y += float(y);
                ++blob.count;
            }
        }
    }
    // This guard skips the division when nothing matched, which would otherwise give 0 / 0.
    if (blob.count) {
        blob.x /= float(blob.count);
        blob.y /= float(blob.count);
    }
    return blob;
}

TEST_F(CameraView, TheFollowCameraShowsItsLookAtPointAtThePictureCentre)
{
    // A still box on a grey ground, turned so that its heading is (1, 0, 1) / sqrt 2.
    SubjectWorld scene(Vector3(2, 0.5f, 1), Matrix3::RotationY(0.25f * Math::PI));
    // The box stays still because SubjectWorld turns gravity off for it, so after 400 steps only
    // the camera has moved toward its settled view.
    SystemP2& world = scene.world;
    RigidBodyP2* body = scene.subject;
    Du3::Camera* renderCamera = scene.renderCamera;
    auto camera = GameCameraP2::Create(renderCamera, world, body, 0.75f, 0.5f, 100.0f);
    // Each step advances the world first and then hands the camera the new time and step length,
    // the order a game loop would use.
    for (int i = 0; i < 400; ++i) {
        world.Step(false);
        camera->Update(world.GetTime(), world.mDt);
    }
    // This brings the render camera, through its controller, to the pose handed over for the
    // world's current time before the frame is drawn.
    renderCamera->UpdateGS(world.GetTime());

    // The red marker sits 0.8 above the body's centre, and the camera's own look-at point must
    // match it to within 1e-6.
    const Vector3 lookAt = body->mPosition + Vector3(0, 0.8f, 0);
    ExpectNear(camera->mLookAt, lookAt, 1e-6f);
    Du3::Pointer<Du3::Node> root = new Du3::Node;
    Du3::Pointer<Du3::TriMesh> ground = Cube(Vector3(0, -5, 0), 5.0f, ColorRGBA(0.6f, 0.6f, 0.6f, 1));
    root->AttachChild(ground);
    root->AttachChild(Cube(body->mPosition, 0.5f, ColorRGBA(0.2f, 0.3f, 0.8f, 1)));
    root->AttachChild(Cube(lookAt, 0.06f, ColorRGBA(1, 0, 0, 1)));
    // Markers to the camera's right (the heading turned a quarter clockwise seen from above) and
    // straight up: right and up are not mirrored.
    const Vector3 right(-0.7071068f, 0, 0.7071068f);
    // The green marker is 0.6 along the right direction and the yellow one is 0.5 straight up. A
    // mirrored camera would put green left of red or yellow below it.
    root->AttachChild(Cube(lookAt + right * 0.6f, 0.06f, ColorRGBA(0, 1, 0, 1)));
    root->AttachChild(Cube(lookAt + Vector3(0, 0.5f, 0), 0.06f, ColorRGBA(1, 1, 0, 1)));
    const std::vector<unsigned char> frame = Draw(renderCamera, root);
    SaveFrameForViewing(frame, kWidth, kHeight, "follow-camera");

    const Blob red = Find(frame, {255, 0, 0, 255});
    ASSERT_GT(red.count, 0);
    // Pixel centres run from 0 to 79 and from 0 to 29 across the frame, so the picture centre is
    // at 39.5, 29.5. The red blob's mean must lie within 0.6 pixel of it.
    EXPECT_NEAR(red.x, 0.5f * (kWidth - 1), 0.6f);
    EXPECT_NEAR(red.y, 0.5f * (kHeight - 1), 0.6f);
    const Blob green = Find(frame, {0, 255, 0, 255});
    ASSERT_GT(green.count, 0);
    // The 5-pixel margin makes the test depend on the side the marker appears on, not on its exact
    // projection.
    EXPECT_GT(green.x, red.x + 5) << "right of the centre";
    EXPECT_NEAR(green.y, red.y, 1.0f);
    const Blob yellow = Find(frame, {255, 255, 0, 255});
    ASSERT_GT(yellow.count, 0);
    // Screen rows grow downward, so a marker above the centre has a smaller y.
    EXPECT_LT(yellow.y, red.y - 5) << "above the centre";
    EXPECT_NEAR(yellow.x, red.x, 1.0f);
}

TEST_F(CameraView, TheDebugDrawingShowsOutlinesTerrainAndVectors)
{
    // The scene holds flat terrain, one awake box, one fixed box, one debug point and one debug
    // vector, each drawn by PhysicsDebugDraw under root in its own colour.
    CuboidShapeP2 shape(0.5f, 0.5f, 0.5f);
    shape.BuildGrid(0.1f);
    GroundMesh mesh(0.6f, 0.0f);
    HeightMapTriMeshP2 map;
    map.AddTriMesh(mesh.view);
    map.BuildTree();
    SystemP2 world(0.01f);
    world.mHeightMaps.push_back(&map);
    world.AddBody(MakeBoxBody(&shape, 1.0f, Vector3(-0.8f, 0.5f, 0), Matrix3::RotationY(0.4f)));
    // The final true makes this box fixed, as in Terrain::Add; mDrawFixed below is set so that it
    // is drawn as well.
    world.AddBody(MakeBoxBody(&shape, 1.0f, Vector3(0.9f, 0.5f, -0.6f), Matrix3(), true));
    world.AddBodies();
    world.mDebugPoints = {{0.5f, 0.0f, 0.9f}};
    world.mDebugVectors = {{0.0f, 1.2f, 0.0f}};

    Du3::Pointer<Du3::Node> root = new Du3::Node;
    PhysicsDebugDraw drawing(world, root);
    drawing.mFocus = Vector3(0.0f, 0.0f, 0.01f);
    drawing.mDrawFixed = true;
    drawing.Rebuild();

    Du3::Pointer<Du3::Camera> camera = new Du3::Camera;
    // The frame is built from the view direction: right = direction × y and up = right ×
    // direction. This keeps the camera level as it looks down toward (0, 0.5, 0).
    const Vector3 eye(1.5f, 3.0f, 4.0f), direction = (Vector3(0, 0.5f, 0) - eye).Normalized();
    const Vector3 right = direction.Cross(Vector3::UnitY()).Normalized();
    camera->SetFrame(eye, right, right.Cross(direction), direction);
    // At the near plane 1, the half widths 0.5 and 0.375 have the ratio 4:3, which matches the 80
    // by 60 frame so that squares are not stretched.
    camera->SetFrustum(-0.5f, 0.5f, -0.375f, 0.375f, 1.0f, 50.0f);
    const std::vector<unsigned char> frame = Draw(camera, root);
    SaveFrameForViewing(frame, kWidth, kHeight, "debug-drawing");

    // The counts are lower bounds on the number of pixels of each colour, so small changes in
    // rasterisation do not make the test fail.
    EXPECT_GT(Find(frame, {255, 0, 0, 255}).count, 40) << "the awake box's outline and the leaf's triangles";
    EXPECT_GT(Find(frame, {0, 255, 0, 255}).count, 30) << "the fixed box, the leaf's square and normal";
    EXPECT_GT(Find(frame, {255, 255, 0, 255}).count, 5) << "the debug vector";
}

} // namespace
