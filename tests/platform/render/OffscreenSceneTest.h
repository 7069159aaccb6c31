#pragma once

#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/Node.h"
#include "platform/render/Display.h"
#include "platform/render/SceneRenderer.h"
#include "tests/platform/render/GlTestScene.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Draws a scene on a plain background and reads the frame back (RGBA rows from the top).
inline std::vector<unsigned char> DrawFrame(GlRenderer& renderer, SceneRenderer& scene, Du3::Spatial& root,
                                            float red = 0, float green = 0, float blue = 0)
{
    EXPECT_TRUE(renderer.BeginScene());
    renderer.SetBackgroundColor(red, green, blue, 1);
    renderer.ClearBuffers();
    EXPECT_TRUE(scene.DrawScene(&root));
    renderer.EndScene();
    std::vector<unsigned char> frame;
    renderer.ReadFrame(frame);
    return frame;
}

// Gives the spatial a colour state of the colour.
inline Du3::ColorState* Paint(Du3::Spatial& spatial, const ColorRGBA& colour)
{
    auto* state = new Du3::ColorState;
    state->Color = colour;
    spatial.SetGlobalState(state);
    return state;
}

// A fixture that draws a scene graph offscreen and reads the frame back: a kSize x kSize display,
// its renderer, a scene renderer reading files below a temporary folder, an empty root and a
// camera at (0, 0, 5) looking down -z whose frustum shows [-2.5, 2.5] on both axes at z = 0 (so
// the unit square [-1, 1] covers the pixels from about 19 to 45). The log is captured throughout.
class OffscreenSceneTest : public ::testing::Test {
public:
    static constexpr int kSize = 64;

protected:
    void SetUp() override
    {
        OffscreenTarget target = OpenOffscreen(kSize, kSize);
        display = std::move(target.display);
        renderer = std::move(target.renderer);
        ASSERT_TRUE(display);
        ASSERT_TRUE(renderer);
        scene = SceneRenderer::Create(*renderer, PlainFileReader(dir.Path().string().c_str()));
        ASSERT_TRUE(scene) << Logged();
        camera = new Du3::Camera;
        camera->SetFrame(Vector3(0, 0, 5), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1));
        camera->SetFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 100.0f);
        scene->SetCamera(camera);
        root = new Du3::Node;
    }

    // Updates the root, draws it on black and reads the frame back (RGBA rows from the top).
    const std::vector<unsigned char>& Render()
    {
        root->UpdateGS();
        root->UpdateRS();
        frame = DrawFrame(*renderer, *scene, *root);
        return frame;
    }

    std::string Logged() const
    {
        std::string text;
        for (const std::wstring& line : log.Lines())
            text += std::string(line.begin(), line.end()) + "\n";
        return text;
    }

    Rgba At(int x, int y) const { return PixelAt(frame, kSize, x, y); }

    LogCapture log;
    TempDir dir;
    std::unique_ptr<Display> display;
    std::unique_ptr<GlRenderer> renderer;
    std::unique_ptr<SceneRenderer> scene;
    Du3::Pointer<Du3::Camera> camera;
    Du3::Pointer<Du3::Node> root;
    std::vector<unsigned char> frame;
};
