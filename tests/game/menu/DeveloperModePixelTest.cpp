// What the developer modes draw, read back from the game's offscreen frame.
#include "game/menu/BoneTestMode.h"
#include "game/menu/EcoTestMode.h"
#include "game/menu/PhysicsTestMode.h"
#include "game/menu/ShaderTestMode.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/TriMesh.h"
#include "tests/game/menu/DeveloperModeFixture.h"

#include <gtest/gtest.h>

namespace {

constexpr int kWidth = DeveloperModeRun::kWidth;
constexpr int kHeight = DeveloperModeRun::kHeight;

struct SceneRegion {
    const char* mode;
    // Where the scene lies on the screen, and the rows at the top that show nothing but sky (0:
    // none; the physics test's debug drawing stands in front of its camera).
    int x0, y0, x1, y1;
    int skyY1;
    // Whether the view's corners are background.
    bool cornersClear;
};

TEST(DeveloperModePixels, EachModesTenthFrameShowsItsSceneWhereItLies)
{
    // The biker in the middle of the bone test's view; the ground below the horizon of the others.
    const SceneRegion regions[] = {
        {"bonetestmode", 110, 70, 210, 180, 0, true},
        {"ecotestmode", 0, 180, kWidth, kHeight, 160, false},
        {"shadertestmode", 0, 180, kWidth, kHeight, 160, false},
        {"physicstestmode", 0, 180, kWidth, kHeight, 0, false},
    };
    for (const SceneRegion& region : regions) {
        DeveloperModeRun run(region.mode);
        ASSERT_TRUE(run.Run().Start()) << region.mode;
        ASSERT_TRUE(run.Frames(10)) << region.mode;
        run.Keep(region.mode);
        const int area = (region.x1 - region.x0) * (region.y1 - region.y0);
        EXPECT_GT(run.Drawn(region.x0, region.y0, region.x1, region.y1), area / 5) << region.mode;
        EXPECT_EQ(run.Drawn(0, 0, kWidth, region.skyY1), 0) << region.mode;
        if (region.cornersClear) {
            EXPECT_EQ(run.Drawn(0, 0, 40, 40), 0) << region.mode;
            EXPECT_EQ(run.Drawn(kWidth - 40, kHeight - 40, kWidth, kHeight), 0) << region.mode;
        }
    }
}

// A box on the ground in front of the shader test's camera, lit from above and behind the camera.
Du3::Pointer<Du3::TriMesh> Box(const Vector3& centre, const Vector3& half)
{
    std::vector<Vector3> corners;
    for (int i = 0; i < 8; ++i)
        corners.emplace_back(centre.x + (i & 1 ? half.x : -half.x), centre.y + (i & 2 ? half.y : -half.y),
                             centre.z + (i & 4 ? half.z : -half.z));
    // Faces counter-clockwise seen from outside.
    const std::vector<int32_t> indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                          2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    Du3::Pointer<Du3::TriMesh> box = new Du3::TriMesh(new Du3::Vector3Array(corners), new Du3::IntArray(indices), true);
    box->SetName("test_box");
    Du3::Pointer<Du3::MaterialState> material = new Du3::MaterialState;
    material->Diffuse = ColorRGBA(0.9f, 0.3f, 0.1f, 1.0f);
    box->SetGlobalState(material);
    return box;
}

// The mean brightness (r + g + b) of the frame over the region.
double Brightness(const std::vector<unsigned char>& frame, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Rgba p = PixelAt(frame, kWidth, x, y);
            sum += p.r + p.g + p.b;
        }
    return sum / ((x1 - x0) * (y1 - y0));
}

TEST(DeveloperModePixels, TheShaderTestsShadowMapDarkensTheGroundBehindABox)
{
    DeveloperModeRun run("shadertestmode");
    ASSERT_TRUE(run.Run().Start());
    ASSERT_TRUE(run.Frames(2));
    auto* mode = run.Mode<ShaderTestMode>();
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(mode->GetScene(), nullptr);
    // A box resting on the slope (the ground falls along -z from -2.1 at z = -5, 10 degrees); the
    // light falls along (0, -1, -1), so its shadow lies on the ground beyond it, which the camera
    // sees from above.
    mode->GetScene()->AttachChild(Box(Vector3(0.0f, -1.8f, -9.0f), Vector3(2.0f, 1.0f, 1.0f)));
    mode->GetDebugCamera()->GetCamera()->SetLocation(Vector3(0.0f, 12.0f, 0.0f));
    mode->GetDebugCamera()->SetOrientation(0.0f, -0.95f);
    ASSERT_TRUE(run.Frames(1));
    run.Keep("shadertestmode-box");
    const std::vector<unsigned char> shadowed = run.Run().ReadFrame();

    Du3::Pointer<Du3::Effect> effect = mode->GetScene()->GetEffect();
    ASSERT_NE(effect, nullptr);
    mode->GetScene()->DetachEffect(effect);
    ASSERT_TRUE(run.Frames(1));
    run.Keep("shadertestmode-box-without-shadow");
    const std::vector<unsigned char> plain = run.Run().ReadFrame();

    // Just above the box on the screen lies the ground behind it, where the shadow falls.
    const int x0 = kWidth / 2 - 10, x1 = kWidth / 2 + 10, y0 = 102, y1 = 107;
    EXPECT_LT(Brightness(shadowed, x0, y0, x1, y1), 0.5 * Brightness(plain, x0, y0, x1, y1));
    // Beside the shadow the ground is lit alike.
    EXPECT_NEAR(Brightness(shadowed, 10, 225, 40, 235), Brightness(plain, 10, 225, 40, 235), 3.0);
}

} // namespace
