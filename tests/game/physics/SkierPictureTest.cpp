// Pictures of the demo skier racing down the demo track, drawn offscreen by the scene renderer
// from a camera behind it: the skis and poles of the avatar where the physics moves them, and the
// world's debug drawing (the bodies' outlines in red), since the template's body meshes are not
// skinned yet. With SKIRACE_TEST_FRAMES set the frames are saved as PNG files there.
#include "game/physics/PhysicsDebugDraw.h"
#include "platform/engine/FileIO.h"
#include "platform/foundation/scene/Light.h"
#include "tests/game/physics/SkierFixture.h"
#include "tests/platform/render/OffscreenSceneTest.h"
#include "tests/support/FrameForViewing.h"

using namespace SkierFixture;

namespace {

constexpr int kWidth = 320, kHeight = 240;

class SkierPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OffscreenTarget target = OpenOffscreen(kWidth, kHeight);
        display = std::move(target.display);
        renderer = std::move(target.renderer);
        ASSERT_TRUE(renderer);
        scene = SceneRenderer::Create(*renderer, access.GetResourceReader());
        ASSERT_TRUE(scene);
        light = new Du3::Light(Du3::Light::LT_DIRECTIONAL);
        light->Ambient = light->Diffuse = light->Specular = ColorRGBA(1, 1, 1, 1);
        light->SetDirection(Vector3(-0.575f, -1.376f, -1.0f).Normalized());
        sky = LoadRoot("scene/demo/sbox");
        camera = new Du3::Camera;
        camera->SetFrustum(-0.55f, 0.55f, -0.4125f, 0.4125f, 1.0f, 1000.0f);
    }

    // From behind and above the main body, looking at the skier.
    void Chase(const RigidBodyP2& main, float back, float side)
    {
        const Vector3 forward = main.GetVelocity().Length() > 1.0f ? main.GetVelocity().Normalized()
                                                                   : main.mOrientation.GetColumn(2);
        const Vector3 flat = Vector3(forward.x, 0, forward.z).Normalized();
        const Vector3 target = main.mPosition + Vector3(0, 0.8f, 0);
        const Vector3 eye = target - flat * back + flat.Cross(Vector3(0, 1, 0)) * side + Vector3(0, 1.4f, 0);
        const Vector3 direction = (target - eye).Normalized();
        const Vector3 right = direction.Cross(Vector3(0, 1, 0)).Normalized();
        camera->SetFrame(eye, right, right.Cross(direction), direction);
    }

    std::vector<unsigned char> Draw(Du3::Node& root, const char* name)
    {
        root.UpdateGS(0.0);
        root.UpdateRS();
        EXPECT_TRUE(renderer->BeginScene());
        renderer->SetBackgroundColor(1, 1, 1, 1);
        renderer->ClearBuffers();
        sky->SetLocalTranslate(camera->GetLocation());
        sky->UpdateGS(0.0);
        sky->UpdateRS();
        scene->SetCamera(camera);
        scene->DrawScene(sky);
        renderer->ClearDepthStencil();
        EXPECT_TRUE(scene->DrawScene(&root));
        renderer->EndScene();
        std::vector<unsigned char> frame;
        renderer->ReadFrame(frame);
        SaveFrameForViewing(frame, kWidth, kHeight, name);
        return frame;
    }

    // Pixels of the debug drawing's red outlines, and of the blue skis and poles, in the middle
    // of the picture.
    static int Pixels(const std::vector<unsigned char>& frame, Rgba colour, int tolerance)
    {
        int count = 0;
        for (int y = kHeight / 4; y < 3 * kHeight / 4; ++y) {
            for (int x = kWidth / 4; x < 3 * kWidth / 4; ++x)
                count += Near(PixelAt(frame, kWidth, x, y), colour, tolerance);
        }
        return count;
    }

    FileIO access{SKIRACE_BUILD_DATA_DIR, FileIO::DataFiles::Plain};
    std::unique_ptr<Display> display;
    std::unique_ptr<GlRenderer> renderer;
    std::unique_ptr<SceneRenderer> scene;
    Du3::Pointer<Du3::Light> light;
    Du3::Pointer<Du3::Node> sky;
    Du3::Pointer<Du3::Camera> camera;
};

TEST_F(SkierPictureTest, TheSkierRacesDownTheDemoTrackAsTheCameraBehindSeesIt)
{
    const Content& content = Loaded();
    ASSERT_NE(content.trackGround, nullptr);
    ASSERT_NE(sky, nullptr);
    Du3::Pointer<Du3::Node> root = new Du3::Node;
    root->SetLight(light);
    root->AttachChild(content.trackRoot);
    Du3::Pointer<Du3::Node> outlines = new Du3::Node;
    root->AttachChild(outlines);
    Rig rig(content.trackGround.get(), true);
    rig.inputs.debugParent = outlines;
    ASSERT_TRUE(rig.Make());
    root->AttachChild(rig.avatar);

    const SegmentedCurve& curve = *content.trackCurve;
    Vector3 start = curve.GetPosition(1.0f);
    // The main body on the snow (its box 0.1 above the ground), the skis below it.
    start.y = HeightAt(*content.trackGround, start.x, start.z) + 0.1f;
    Vector3 tangent;
    curve.GetTangent(curve.GetTime(1.0f), tangent);
    rig.controller->PlaceAndSettle(start, Vector3(), MakeFrameFromDirection(tangent));
    rig.controller->ResetStart();
    rig.controller->SetInput(SKIER_KEY_ACCELERATE, true);

    // The frames: pushing off, racing in the tuck, turning, over the kicker, gliding out.
    struct Shot {
        int step;
        const char* name;
        float back, side;
    } shots[] = {{150, "skier_push", 4.0f, 1.5f},   {500, "skier_tuck", 5.0f, -2.0f},
                 {760, "skier_turn", 5.0f, 2.5f},   {945, "skier_kicker", 7.0f, 3.0f},
                 {1700, "skier_finish", 5.0f, 3.0f}};
    int step = 0;
    for (const Shot& shot : shots) {
        for (; step < shot.step; ++step) {
            rig.controller->SetInput(SKIER_KEY_LEFT, step >= 700 && step < 730);
            rig.controller->SetInput(SKIER_KEY_RIGHT, step >= 770 && step < 800);
            if (rig.controller->GetState() == SKIER_RACING && rig.Main().mPosition.z > 300.0f)
                rig.controller->SetFinished(FindCurve(content.track, "finish_curveShape1"));
            rig.world.Step(false);
        }
        Chase(rig.Main(), shot.back, shot.side);
        rig.model.GetDebugDraw()->mFocus = rig.Main().mPosition;
        rig.model.GetDebugDraw()->Rebuild();
        const std::vector<unsigned char> frame = Draw(*root, shot.name);
        EXPECT_GT(Pixels(frame, Rgba{255, 0, 0, 255}, 8), 100) << shot.name;
    }
    root->DetachChild(content.trackRoot);
}

} // namespace
