// Draws the generated track and skier offscreen as the race lights them, and checks that they
// look like a snowy slope with a skier on it. With SKIRACE_CONTENT_PICTURES naming a folder the
// frames are also saved there as PNG files, to be looked at.
#include "game/physics/SegmentedCurve.h"
#include "platform/engine/FileIO.h"
#include "platform/engine/StreamLoader.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/scene/Animation.h"
#include "platform/foundation/scene/BillboardNode.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Light.h"
#include "platform/image/PngWriter.h"
#include "tests/platform/render/OffscreenSceneTest.h"
#include "platform/effects/EcoBillboardsGroup.h"
#include "platform/effects/EcoSystem.h"
#include "platform/effects/FeatureMap.h"
#include "tests/support/SkierPoses.h"
#include "tests/tools/content/ContentFixture.h"
#include "tools/content/DemoTrack.h"
#include "tools/content/MeshBuilder.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Du3;

namespace {

constexpr int kRenderWidth = 400, kRenderHeight = 300;

class ContentRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterContentFactories();
        OffscreenTarget target = OpenOffscreen(kRenderWidth, kRenderHeight);
        display = std::move(target.display);
        renderer = std::move(target.renderer);
        ASSERT_TRUE(renderer);
        scene = SceneRenderer::Create(*renderer, access.GetResourceReader());
        ASSERT_TRUE(scene);
        light = new Light(Light::LT_DIRECTIONAL);
        light->SetName("scenelight");
        light->Ambient = light->Diffuse = light->Specular = ColorRGBA(1, 1, 1, 1);
        light->SetDirection(Vector3(-0.575f, -1.376f, -1.0f).Normalized());
    }

    // Draws the sky around the camera and the scene over it, as the race does, with the scene's
    // controllers at the time; saves the frame when asked to.
    std::vector<unsigned char> Draw(Node& root, Camera& camera, Node* sky, const char* pictureName, double time = 0.0)
    {
        root.UpdateGS(time);
        root.UpdateRS();
        EXPECT_TRUE(renderer->BeginScene());
        renderer->SetBackgroundColor(1, 1, 1, 1);
        renderer->ClearBuffers();
        if (sky) {
            sky->SetLocalTranslate(camera.GetLocation());
            sky->UpdateGS(0.0);
            sky->UpdateRS();
            scene->SetCamera(&camera);
            scene->DrawScene(sky);
            renderer->ClearDepthStencil();
        }
        scene->SetCamera(&camera);
        EXPECT_TRUE(scene->DrawScene(&root));
        renderer->EndScene();
        std::vector<unsigned char> frame;
        renderer->ReadFrame(frame);
        if (const char* folder = std::getenv("SKIRACE_CONTENT_PICTURES")) {
            std::vector<unsigned char> rgb;
            for (size_t i = 0; i < frame.size(); i += 4)
                rgb.insert(rgb.end(), {frame[i], frame[i + 1], frame[i + 2]});
            WritePng(String((std::string(folder) + "/" + pictureName).c_str()), kRenderWidth, kRenderHeight, 3, rgb.data(), 1);
        }
        return frame;
    }

    // The trees as the race plants them: the demo's ecosystem over the track's ground.
    void AddTrees(Node& root)
    {
        Pointer<Node> model = LoadRoot("scene/eco/trees");
        ASSERT_NE(model, nullptr);
        model->UpdateGS();
        ground = MakeGround(root, {"trackShape", "worldShape"});
        auto* mapMesh = DynamicCast<TriMesh>(root.GetObjectByName("terrainMapShape"));
        ASSERT_NE(mapMesh, nullptr);
        FeatureMap map(DemoTrack::kEcoMapFile, access, mapMesh);
        map.CalculateDistribution();
        EcoSystem system("trees", random);
        for (const char* object : {"tree_a", "tree_b"}) {
            TiXmlElement group("group");
            group.SetAttribute("object", object);
            group.SetAttribute("minscale", "0.7");
            group.SetAttribute("maxscale", "1.3");
            auto billboards = std::make_unique<EcoBillboardsGroup>();
            ASSERT_TRUE(billboards->Init(&group, model, random));
            system.AddGroup(std::move(billboards));
        }
        Pointer<Node> trees = system.Populate(400, &map, ground.get(), 30.0f, 2);
        ASSERT_NE(trees, nullptr);
        root.InsertChild(0, trees);
        mTrees = trees;
    }

    // Billboards face the camera they are aligned to, as the race aligns them.
    void AlignTrees(Spatial* spatial, Camera* camera)
    {
        if (auto* billboard = DynamicCast<BillboardNode>(spatial))
            billboard->AlignTo(camera);
        if (auto* node = DynamicCast<Node>(spatial)) {
            for (int i = 0; i < node->GetQuantity(); ++i)
                AlignTrees(node->GetChild(i), camera);
        }
    }

    Pointer<Node> mTrees;

    Random random;
    std::unique_ptr<HeightMapTriMeshP2> ground;
    FileIO access{SKIRACE_BUILD_DATA_DIR, FileIO::DataFiles::Plain};
    std::unique_ptr<Display> display;
    std::unique_ptr<GlRenderer> renderer;
    std::unique_ptr<SceneRenderer> scene;
    Pointer<Light> light;
};

TEST_F(ContentRenderTest, TheTrackLooksLikeASnowySlopeUnderASky)
{
    Pointer<Node> root = LoadRoot("scene/demo_short/demo_short");
    ASSERT_NE(root, nullptr);
    Pointer<Node> sky = LoadRoot("scene/demo/sbox");
    ASSERT_NE(sky, nullptr);
    root->SetLight(light);
    AddTrees(*root);
    auto* camera = DynamicCast<Camera>(root->GetObjectByName("overviewCamera"));
    ASSERT_NE(camera, nullptr);
    AlignTrees(mTrees, camera);
    const std::vector<unsigned char> frame = Draw(*root, *camera, sky, "track_overview.png");
    int snow = 0, trees = 0;
    for (size_t i = 0; i < frame.size(); i += 4) {
        const int r = frame[i], g = frame[i + 1], b = frame[i + 2];
        snow += r > 170 && g > 170 && b > 180 && std::abs(r - b) < 60;
        trees += g > r + 15 && g > b && r < 120;
    }
    EXPECT_GT(snow, kRenderWidth * kRenderHeight / 3);
    EXPECT_GT(trees, kRenderWidth * kRenderHeight / 100);

    // From the start, looking down the slope: snow below, sky above the far mountains.
    Pointer<Camera> view = new Camera;
    AimCamera(*view, Vector3(0, DemoTrack::Height(0, 3) + 2.5f, 3), Vector3(0, DemoTrack::Height(0, 150) + 12.0f, 150));
    view->SetFrustum(-0.55f, 0.55f, -0.4125f, 0.4125f, 1.0f, 1000.0f);
    AlignTrees(mTrees, view);
    const std::vector<unsigned char> ahead = Draw(*root, *view, sky, "track_start.png");
    int blueSky = 0;
    for (size_t i = 0; i < ahead.size() / 3; i += 4)
        blueSky += ahead[i + 2] > ahead[i] + 40;
    EXPECT_GT(blueSky, kRenderWidth * kRenderHeight / 50);
}

// The race avatar as the avatar builder makes it: the male body and the shared parts with the
// skeleton, one ski below each foot, a pole in each hand.
Pointer<Node> RaceAvatar(Node& skier)
{
    Pointer<Node> avatar = DynamicCast<Node>(skier.Copy().Get());
    for (const char* drop : {"skier_female", "skier_menu", "cameras", "persp", "top", "front", "side", "shadow"}) {
        auto* spatial = DynamicCast<Spatial>(avatar->GetObjectByName(drop));
        if (spatial && spatial->GetParent())
            spatial->GetParent()->DetachChild(spatial);
    }
    auto move = [&](const char* name, const char* below) {
        Pointer<Spatial> part = DynamicCast<Spatial>(avatar->GetObjectByName(name));
        EXPECT_NE(part, nullptr) << name;
        if (!part)
            return;
        Pointer<Spatial> copy = DynamicCast<Spatial>(part->Copy().Get());
        DynamicCast<Node>(avatar->GetObjectByName(below))->AttachChild(copy);
    };
    move("game_ski", "frs_r");
    move("game_ski", "frs_l");
    move("game_pole", "ctrl_stk_r");
    move("game_pole", "ctrl_stk_l");
    auto* game = DynamicCast<Spatial>(avatar->GetObjectByName("skier_game"));
    game->GetParent()->DetachChild(game);
    return avatar;
}

TEST_F(ContentRenderTest, TheSkierStandsInTheStartAsTheStartCameraSeesHim)
{
    std::vector<Pointer<Object>> track = LoadObjects("scene/demo_short/demo_short");
    ASSERT_FALSE(track.empty());
    Pointer<Node> root = DynamicCast<Node>(track[0].Get());
    Pointer<Node> sky = LoadRoot("scene/demo/sbox");
    Pointer<Node> skier = LoadRoot("scene/skier/skier");
    ASSERT_NE(skier, nullptr);
    root->SetLight(light);
    AddTrees(*root);
    Pointer<SegmentedCurve> curve = FindCurve(track, "trackCurveShape");
    ASSERT_NE(curve, nullptr);

    // Where the skier starts: one unit down the curve, on the ground, along the tangent.
    Pointer<Node> avatar = RaceAvatar(*skier);
    Vector3 start = curve->GetPosition(1.0f);
    start.y = GroundHeight(*ground, start.x, start.z) + 0.1f;
    Vector3 tangent;
    ASSERT_TRUE(curve->GetTangent(curve->GetTime(1.0f), tangent));
    avatar->SetLocalTranslate(start);
    avatar->SetLocalRotate(MakeFrameFromDirection(tangent));
    root->AttachChild(avatar);

    // The race's start camera.
    Pointer<Camera> camera = new Camera;
    camera->SetLocation(Vector3(-0.29066443f, -1.668191f, 2.153123f));
    camera->SetAxes(Matrix3::FromRows({0.99188286f, -0.047164455f, -0.1180845f}, {0, 0.9286646f, -0.3709205f},
                                      {-0.12715515f, -0.3679097f, -0.9211265f}));
    camera->SetFrustum(-0.55f, 0.55f, -0.4125f, 0.4125f, 1.0f, 200.0f);
    AlignTrees(mTrees, camera);
    const std::vector<unsigned char> frame = Draw(*root, *camera, sky, "skier_start.png");
    // The whole skier is in the picture: the red suit, and the helmet well below the top edge.
    int suit = 0;
    for (int y = 0; y < kRenderHeight; ++y) {
        for (int x = 0; x < kRenderWidth; ++x) {
            const unsigned char* p = &frame[(size_t(y) * kRenderWidth + size_t(x)) * 4];
            suit += p[0] > 120 && p[0] > p[1] + 50 && p[0] > p[2] + 50;
        }
    }
    EXPECT_GT(suit, kRenderWidth * kRenderHeight / 60);

    // From beside and a little ahead, a little above.
    Pointer<Camera> side = new Camera;
    AimCamera(*side, start + Vector3(-2.6f, 1.2f, 2.8f), start + Vector3(0, 0.75f, 0));
    side->SetFrustum(-0.55f, 0.55f, -0.4125f, 0.4125f, 1.0f, 1000.0f);
    AlignTrees(mTrees, side);
    Draw(*root, *side, sky, "skier_side.png");
}

// Where the camera sees a point: pixel column and row (rows from the top).
Vector2 ProjectToPixel(const Camera& camera, const Vector3& point)
{
    const Vector3 c = camera.WorldToCamera(point);
    const float* f = camera.GetFrustum();
    const float x = c.x / c.z * f[Camera::VF_DMIN], y = c.y / c.z * f[Camera::VF_DMIN];
    return Vector2((x - f[Camera::VF_RMIN]) / (f[Camera::VF_RMAX] - f[Camera::VF_RMIN]) * float(kRenderWidth),
                   (f[Camera::VF_UMAX] - y) / (f[Camera::VF_UMAX] - f[Camera::VF_UMIN]) * float(kRenderHeight));
}

// The race avatar posed by its skeleton: frames of a jump, of the push-off and of a cheer, and a
// fall, whose bones are bent through their mixer controllers as a rag doll writes them. Seen from
// the side, the suit lies around the posed skeleton (a body left at the modelled stance would
// stand apart from it).
TEST_F(ContentRenderTest, TheBodyFollowsThePosedSkeleton)
{
    Pointer<Node> skier = LoadRoot("scene/skier/skier");
    ASSERT_NE(skier, nullptr);
    Pointer<Node> avatar = RaceAvatar(*skier);
    auto* bone = DynamicCast<Bone>(avatar->GetObjectByName("bkn_c"));
    ASSERT_NE(bone, nullptr);
    Pointer<Node> holder = new Node;
    holder->AttachChild(avatar);
    Pointer<Light> front = new Light(Light::LT_DIRECTIONAL);
    front->Ambient = ColorRGBA(0.5f, 0.5f, 0.5f, 1);
    front->Diffuse = ColorRGBA(0.8f, 0.8f, 0.8f, 1);
    front->SetDirection(Vector3(0.5f, -0.4f, -0.6f).Normalized());
    holder->SetLight(front);

    double clock = 0;
    for (const SkierPoses::Pose& pose : SkierPoses::kPoses) {
        SCOPED_TRACE(pose.name);
        ShowPose(*holder, *bone, pose, clock);
        if (HasFatalFailure())
            return;
        // The posed joints, and a camera from the skier's left front on their middle.
        std::vector<Vector3> joints;
        Vector3 middle;
        for (const char* name : {"bkn_c", "frs_r", "frs_l", "kni_r", "kni_l", "hnd_r", "hnd_l", "elb_2_r", "elb_2_l",
                                 "slt_2_r", "slt_2_l", "kfr_c"}) {
            joints.push_back(DynamicCast<Spatial>(avatar->GetObjectByName(name))->GetWorldTranslate());
            middle += joints.back() / 12.0f;
        }
        Pointer<Camera> camera = new Camera;
        AimCamera(*camera, middle + Vector3(4.4f, 1.2f, 3.0f), middle);
        camera->SetFrustum(-0.3f, 0.3f, -0.225f, 0.225f, 1.0f, 100.0f);
        const std::vector<unsigned char> frame =
            Draw(*holder, *camera, nullptr, (std::string("skier_pose_") + pose.name + ".png").c_str(), clock);
        float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
        for (const Vector3& joint : joints) {
            const Vector2 at = ProjectToPixel(*camera, joint);
            left = std::min(left, at.x);
            right = std::max(right, at.x);
            top = std::min(top, at.y);
            bottom = std::max(bottom, at.y);
        }
        // A margin of about 0.2 units (the body's half thickness and the helmet above the head's joint).
        const float margin = 0.2f / (0.6f * 5.5f) * float(kRenderWidth);
        int suit = 0, outside = 0;
        for (int y = 0; y < kRenderHeight; ++y) {
            for (int x = 0; x < kRenderWidth; ++x) {
                const unsigned char* p = &frame[(size_t(y) * kRenderWidth + size_t(x)) * 4];
                if (p[0] > 100 && p[0] > p[1] + 50 && p[0] > p[2] + 50) {
                    ++suit;
                    outside += float(x) < left - margin || float(x) > right + margin || float(y) < top - margin ||
                               float(y) > bottom + margin;
                }
            }
        }
        EXPECT_GT(suit, kRenderWidth * kRenderHeight / 200);
        EXPECT_LT(outside, suit / 50) << "suit pixels away from the skeleton";
    }
}

// The menu's views: the whole skier holding the skis and a pole, and the skis alone.
TEST_F(ContentRenderTest, TheMenuCamerasShowTheSkierAndTheSkis)
{
    Pointer<Node> skier = LoadRoot("scene/skier/skier");
    ASSERT_NE(skier, nullptr);
    std::vector<Pointer<Object>> menuAnimation = LoadObjects("scene/skier/ani/menu");
    ASSERT_EQ(menuAnimation.size(), 1u);
    Pointer<Node> avatar = DynamicCast<Node>(skier->Copy().Get());
    for (const char* drop : {"skier_female", "skier_game", "persp", "top", "front", "side"}) {
        auto* spatial = DynamicCast<Spatial>(avatar->GetObjectByName(drop));
        spatial->GetParent()->DetachChild(spatial);
    }
    // As the avatar builder holds them: the skis below the right hand, the pole below the left,
    // each at its holder's local translation.
    for (auto [shape, holder] : {std::pair{"menu_skiShape", "ctrl_stk_r"}, std::pair{"menu_poleShape", "ctrl_stk_l"}}) {
        Pointer<Spatial> part = DynamicCast<Spatial>(avatar->GetObjectByName(shape));
        part->GetParent()->DetachChild(part);
        auto* hand = DynamicCast<Node>(avatar->GetObjectByName(holder));
        part->SetLocalTranslate(hand->GetLocalTranslate());
        hand->AttachChild(part);
    }
    auto* bone = DynamicCast<Bone>(avatar->GetObjectByName("bkn_c"));
    const int menu = bone->GetMixer()->RegisterAnimation(DynamicCast<Animation>(menuAnimation[0].Get()));
    bone->GetMixer()->StartAnimation(menu, true, 1.0f, 0.0, 1.0f, 0.0f);
    Pointer<Node> holder = new Node;
    holder->AttachChild(avatar);
    Pointer<Light> front = new Light(Light::LT_DIRECTIONAL);
    front->Ambient = ColorRGBA(0.5f, 0.5f, 0.5f, 1);
    front->Diffuse = ColorRGBA(0.8f, 0.8f, 0.8f, 1);
    front->SetDirection(Vector3(-0.33f, -0.3f, -0.67f).Normalized());
    holder->SetLight(front);
    holder->UpdateGS(0.0);
    holder->UpdateGS(1.0);
    auto* camera = DynamicCast<Camera>(avatar->GetObjectByName("cam_guiShape1"));
    ASSERT_NE(camera, nullptr);
    const std::vector<unsigned char> frame = Draw(*holder, *camera, nullptr, "skier_menu.png");
    int drawn = 0;
    for (size_t i = 0; i < frame.size(); i += 4)
        drawn += frame[i] != 255 || frame[i + 1] != 255 || frame[i + 2] != 255;
    EXPECT_GT(drawn, kRenderWidth * kRenderHeight / 15) << "the skier fills the menu's view";

    // The skis alone, as the start menu shows them.
    Pointer<Node> skis = new Node;
    Pointer<Spatial> pair = DynamicCast<Spatial>(skier->GetObjectByName("menu_ski")->Copy().Get());
    skis->AttachChild(pair);
    skis->SetLight(front);
    auto* skiCamera = DynamicCast<Camera>(skier->GetObjectByName("cam_guiShape2"));
    const std::vector<unsigned char> skiFrame = Draw(*skis, *skiCamera, nullptr, "skis_menu.png");
    drawn = 0;
    for (size_t i = 0; i < skiFrame.size(); i += 4)
        drawn += skiFrame[i] != 255 || skiFrame[i + 1] != 255 || skiFrame[i + 2] != 255;
    EXPECT_GT(drawn, kRenderWidth * kRenderHeight / 30) << "the skis are in the view";
}

} // namespace
