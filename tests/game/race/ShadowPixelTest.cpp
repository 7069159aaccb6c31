#include "game/race/ShadowMesh.h"
#include "game/race/ShadowMeshController.h"
#include "platform/image/PngWriter.h"
#include "tests/game/race/ShadowFixtures.h"
#include "tests/platform/render/OffscreenSceneTest.h"

#include <cstdlib>

namespace {

// Keeps the frame as a PNG in the folder SKIRACE_TEST_FRAMES names, when it is set (to look at it).
void KeepFrame(const std::vector<unsigned char>& frame, int size, const char* name)
{
    if (const char* folder = std::getenv("SKIRACE_TEST_FRAMES"))
        WritePng((std::string(folder) + "/" + name).c_str(), size, size, 4, frame.data());
}

Du3::Pointer<Du3::TriMesh> Triangle(const Vector3& a, const Vector3& b, const Vector3& c)
{
    return new Du3::TriMesh(new Du3::Vector3Array({a, b, c}), new Du3::IntArray({0, 1, 2}));
}

// The track seen from above: a flat grey ground lit by a light straight down, and the shadow of two
// overlapping triangles a metre above it. The camera shows x and z in [-2.5, 2.5].
class ShadowPixelTest : public OffscreenSceneTest {
protected:
    void SetUp() override
    {
        OffscreenSceneTest::SetUp();
        camera->SetFrame(Vector3(0, 5, 0), Vector3(1, 0, 0), Vector3(0, 0, -1), Vector3(0, -1, 0));
        light = new Du3::Light(Du3::Light::LT_DIRECTIONAL);
        light->SetDirection(Vector3(0, -1, 0));
        light->Diffuse = ColorRGBA(1, 1, 1, 1);
        root->SetLight(light);
        auto* cull = new Du3::CullState;
        cull->Enabled = false;
        root->SetGlobalState(cull);
        ground = std::make_unique<TerrainGrid>(-4, 4, -4, 4, 4, [](float, float) { return 0.0f; });
        heights = MakeHeightMap({ground.get()});
        root->AttachChild(ground->Mesh());

        // Two triangles a metre up: the left and the right half of a rectangle cut along its two
        // diagonals, overlapping in the rectangle's upper quarter (the far side, z < 0).
        shadow = ShadowMesh::CreateShadow({Triangle(Vector3(-2, 1, -1.5f), Vector3(2, 1, -1.5f), Vector3(-2, 1, 1.5f)),
                                           Triangle(Vector3(-2, 1, -1.5f), Vector3(2, 1, -1.5f), Vector3(2, 1, 1.5f))},
                                          light, heights.get());
        Du3::DynamicCast<ShadowMeshController>(shadow->GetController(0))->ProjectionPoint = Vector3(0, 0.5f, 0);
        root->AttachChild(shadow);
    }

    Du3::Pointer<Du3::Light> light;
    std::unique_ptr<TerrainGrid> ground;
    std::unique_ptr<HeightMapP2> heights;
    Du3::Pointer<ShadowMesh> shadow;
};

TEST_F(ShadowPixelTest, OverlappingTrianglesDarkenTheGroundOnceInEveryFrame)
{
    // Ground: diffuse 0.8; shadow: black at alpha 0.5 over it (blending also changes the frame's
    // alpha, which is not compared).
    const int lit = 204, shaded = 102;
    auto grey = [&](int x, int y) {
        const Rgba pixel = At(x, y);
        return std::abs(pixel.r - pixel.g) <= 1 && std::abs(pixel.r - pixel.b) <= 1 ? pixel.r : -1;
    };
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        root->UpdateGS(1.0 + pass);
        root->UpdateRS();
        frame = DrawFrame(*renderer, *scene, *root);
        KeepFrame(frame, kSize, pass == 0 ? "shadow_first_frame.png" : "shadow_second_frame.png");

        EXPECT_NEAR(grey(4, 32), lit, 2);
        EXPECT_NEAR(grey(32, 4), lit, 2);
        EXPECT_NEAR(grey(32, 47), lit, 2);     // between the triangles' lower ends
        EXPECT_NEAR(grey(13, 42), shaded, 2);  // the first triangle alone
        EXPECT_NEAR(grey(51, 42), shaded, 2);  // the second alone
        EXPECT_NEAR(grey(32, 19), shaded, 2);  // both: still darkened once
    }
    // Without its stencil state the overlap would darken twice.
    shadow->RemoveGlobalState(Du3::GlobalState::STENCIL);
    root->UpdateRS();
    frame = DrawFrame(*renderer, *scene, *root);
    EXPECT_NEAR(grey(32, 19), 51, 2);
    EXPECT_NEAR(grey(13, 42), shaded, 2);
}

} // namespace
