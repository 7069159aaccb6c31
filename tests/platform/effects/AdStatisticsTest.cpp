#include "platform/effects/AdStatistics.h"

#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/TriMesh.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace Du3;

namespace {

// A board: the square [x0, x1] x [y0, y1] in the plane z facing +z (counter-clockwise seen from
// +z), textured with the named texture; its corners map to the uv square [uv0, uv1]^2.
Pointer<TriMesh> Board(const char* texture, float x0, float y0, float x1, float y1, float z, float uv0 = 0.0f,
                       float uv1 = 0.5f)
{
    auto* vertices = new Vector3Array({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}});
    Pointer<TriMesh> mesh = new TriMesh(vertices, new IntArray({0, 1, 2, 0, 2, 3}));
    auto* image = new Texture;
    image->SetName(texture);
    auto* effect = new Effect;
    effect->SetTexture(0, image);
    effect->SetUV(0, new Vector2Array({{uv0, uv1}, {uv1, uv1}, {uv1, uv0}, {uv0, uv0}}));
    mesh->SetEffect(effect);
    return mesh;
}

// The camera looks from (0, 0, distance) down -z; its window is a quarter of the near distance
// either side, so at distance 5 the plane z = 0 shows [-2.5, 2.5] on both axes (area 25).
Pointer<Camera> LookingDownZ(float distance)
{
    Pointer<Camera> camera = new Camera;
    camera->SetFrame(Vector3(0, 0, distance), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1));
    camera->SetFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 100.0f);
    return camera;
}

class AdStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = new Node;
        holder = new Node;
        root->AttachChild(holder);
    }

    void Measure(AdStatistics& ads, const Camera* camera, double time)
    {
        root->UpdateGS();
        root->UpdateRS();
        ads.Update(camera, time);
    }

    Pointer<Node> root;
    Pointer<Node> holder;
};

TEST_F(AdStatisticsTest, VisibleRectangleGrowsWithFramesAndNearness)
{
    holder->AttachChild(Board("Ads_Atlas", -1, -1, 1, 1, 0));
    AdStatistics ads(root);
    // Corners in either order; the texture name's letter case does not matter.
    ASSERT_TRUE(ads.AddAdRect(3, 17, "ads_atlas", 0.5f, 0.5f, 0.0f, 0.0f));

    Pointer<Camera> camera = LookingDownZ(5.0f);
    Measure(ads, camera, 1.0); // starts the clock
    const AdStatistics::AdRecord* record = ads.FindAd(17);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->group, 3);
    EXPECT_EQ(record->seenSeconds, 0.0);
    EXPECT_NEAR(record->currentSize, 4.0 / 25.0, 1e-6);

    Measure(ads, camera, 1.1);
    Measure(ads, camera, 1.25);
    EXPECT_NEAR(record->seenSeconds, 0.25, 1e-9);
    EXPECT_NEAR(record->sizeSeconds, 0.25 * 4.0 / 25.0, 1e-7);

    // Twice as near: four times the size.
    camera = LookingDownZ(2.5f);
    Measure(ads, camera, 1.35);
    EXPECT_NEAR(record->currentSize, 4.0 / 6.25, 1e-6);
    EXPECT_NEAR(record->largestSize, 4.0 / 6.25, 1e-6);
    EXPECT_NEAR(record->seenSeconds, 0.35, 1e-9);
    EXPECT_NEAR(record->sizeSeconds, 0.25 * 4.0 / 25.0 + 0.1 * 4.0 / 6.25, 1e-7);

    // A clock that went back credits nothing, then counts on from the new time.
    Measure(ads, camera, 0.5);
    EXPECT_NEAR(record->seenSeconds, 0.35, 1e-9);
    Measure(ads, camera, 0.6);
    EXPECT_NEAR(record->seenSeconds, 0.45, 1e-9);
}

TEST_F(AdStatisticsTest, OnlyTheSeenPartCounts)
{
    struct Case {
        const char* name;
        std::function<Pointer<TriMesh>()> board;
        double size;
    };
    const Case cases[] = {
        // The window's right edge at x = 2.5 cuts the board in half.
        {"half outside the side", [] { return Board("ads", 0, -1, 5, 1, 0); }, 5.0 / 25.0},
        // A floor one unit below the eye from behind the camera to beyond the far plane: seen from
        // where it enters the window's bottom edge (distance 2) to the far plane (distance 100).
        {"floor through the near and far planes", [] {
             auto* vertices = new Vector3Array({{-1e4f, -1, 10}, {1e4f, -1, 10}, {1e4f, -1, -200}, {-1e4f, -1, -200}});
             Pointer<TriMesh> floor = new TriMesh(vertices, new IntArray({0, 1, 2, 0, 2, 3}));
             Pointer<TriMesh> textured = Board("ads", 0, 0, 1, 1, 0);
             floor->SetEffect(textured->GetEffect());
             return floor;
         }, 0.5 - 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        holder->AttachChild(c.board());
        AdStatistics ads(root);
        ASSERT_TRUE(ads.AddAdRect(0, 1, "ads", 0, 0, 0.5f, 0.5f));
        Pointer<Camera> camera = LookingDownZ(5.0f);
        Measure(ads, camera, 0.0);
        EXPECT_NEAR(ads.FindAd(1)->currentSize, c.size, 1e-5);
    }
}

TEST_F(AdStatisticsTest, HiddenRectangleIsNotCounted)
{
    struct Case {
        const char* name;
        std::function<void(Node& holder, Camera& camera)> hide;
        bool seen;
    };
    const auto none = [](Node&, Camera&) {};
    const Case cases[] = {
        {"in view", none, true},
        // The board still faces the eye, but the camera looks away from it.
        {"behind the camera",
         [](Node&, Camera& camera) {
             camera.SetFrame(Vector3(0, 0, 5), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1));
         },
         false},
        {"beside the frustum", [](Node& holder, Camera&) { holder.SetLocalTranslate(Vector3(10, 0, 0)); }, false},
        {"beyond the far plane", [](Node& holder, Camera&) { holder.SetLocalTranslate(Vector3(0, 0, -200)); }, false},
        {"back turned to the camera",
         [](Node&, Camera& camera) {
             camera.SetFrame(Vector3(0, 0, -5), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1));
         },
         false},
        {"back drawn when culling is off",
         [](Node& holder, Camera& camera) {
             auto* cull = new CullState;
             cull->Enabled = false;
             holder.SetGlobalState(cull);
             camera.SetFrame(Vector3(0, 0, -5), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1));
         },
         true},
        {"front culled", [](Node& holder, Camera&) {
             auto* cull = new CullState;
             cull->CullFace = CullState::CT_FRONT;
             holder.SetGlobalState(cull);
         }, false},
        {"culled node", [](Node& holder, Camera&) { holder.SetCulled(true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Two boards: the ad's part of the atlas and another ad's part beside it.
        holder->AttachChild(Board("atlas", -1, -1, 1, 1, 0, 0.0f, 0.5f));
        holder->AttachChild(Board("atlas", -1, -1, 1, 1, 0, 0.5f, 1.0f));
        AdStatistics ads(root);
        ASSERT_TRUE(ads.AddAdRect(0, 5, "atlas", 0, 0, 0.5f, 0.5f));
        Pointer<Camera> camera = LookingDownZ(5.0f);
        c.hide(*holder, *camera);
        Measure(ads, camera, 0.0);
        Measure(ads, camera, 0.5);
        const AdStatistics::AdRecord* record = ads.FindAd(5);
        EXPECT_NEAR(record->seenSeconds, c.seen ? 0.5 : 0.0, 1e-9);
        EXPECT_NEAR(record->currentSize, c.seen ? 4.0 / 25.0 : 0.0, 1e-6);
    }
}

TEST_F(AdStatisticsTest, RectanglesOfOneIdAddUpAndCountTheirTimeOnce)
{
    holder->AttachChild(Board("left", -2, -1, 0, 1, 0));
    holder->AttachChild(Board("right", 0.5f, -1, 1.5f, 1, 0));
    holder->AttachChild(Board("other", -1, -2, 1, -1.5f, 0));
    AdStatistics ads(root);
    ASSERT_TRUE(ads.AddAdRect(2, 9, "left", 0, 0, 0.5f, 0.5f));
    ASSERT_TRUE(ads.AddAdRect(7, 9, "right", 0, 0, 0.5f, 0.5f));
    // Registered twice: a triangle is still that ad's once.
    ASSERT_TRUE(ads.AddAdRect(7, 9, "right", 0, 0, 0.5f, 0.5f));
    ASSERT_TRUE(ads.AddAdRect(1, 4, "other", 0, 0, 0.5f, 0.5f));
    Pointer<Camera> camera = LookingDownZ(5.0f);
    Measure(ads, camera, 0.0);
    Measure(ads, camera, 0.2);

    ASSERT_EQ(ads.GetAdQuantity(), 2);
    EXPECT_EQ(ads.GetAd(0)->id, 9);
    EXPECT_EQ(ads.GetAd(1)->id, 4);
    EXPECT_EQ(ads.GetAd(2), nullptr);
    const AdStatistics::AdRecord* record = ads.FindAd(9);
    EXPECT_EQ(record->group, 2);
    EXPECT_NEAR(record->currentSize, (4.0 + 2.0) / 25.0, 1e-6);
    EXPECT_NEAR(record->seenSeconds, 0.2, 1e-9);
    EXPECT_NEAR(ads.FindAd(4)->currentSize, 1.0 / 25.0, 1e-6);
    EXPECT_EQ(ads.FindAd(8), nullptr);
}

TEST_F(AdStatisticsTest, BadRectanglesAreRefused)
{
    LogCapture log;
    AdStatistics ads(root);
    EXPECT_FALSE(ads.AddAdRect(0, 1, "", 0, 0, 1, 1));
    EXPECT_FALSE(ads.AddAdRect(0, 2, "ads", 0, std::numeric_limits<float>::quiet_NaN(), 1, 1));
    EXPECT_FALSE(ads.AddAdRect(0, 3, "ads", 0, 0, std::numeric_limits<float>::infinity(), 1));
    EXPECT_EQ(ads.GetAdQuantity(), 0);
    EXPECT_EQ(log.Lines().size(), 3u);
    // Without a camera nothing is seen and nothing fails.
    ads.Update(nullptr, 0.0);
}

} // namespace
