/*
 * Checks that the build's data folder holds the demo scene exactly as the generator writes it, and
 * that the stored scene loads and renders. The first test saves a freshly built scene through a
 * Stream and compares the bytes with the stored file. The second loads the scene with
 * StreamLoader, finds the camera, terrain and box by name, binds its one texture and draws
 * offscreen frames whose pixel colours are counted. Main::Initialize runs before every test, and
 * each test gets its own FileIO over the build data folder.
 */
#include "tools/content/DemoScene.h"

#include "platform/engine/FileIO.h"
#include "platform/engine/StreamLoader.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/render/Display.h"
#include "platform/render/SceneRenderer.h"
#include "tests/platform/render/OffscreenSceneTest.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Du3;

namespace {

// Frame size in pixels; the thresholds below are fractions of kWidth * kHeight = 12288.
constexpr int kWidth = 128, kHeight = 96;

class DemoContentTest : public ::testing::Test {
protected:
    void SetUp() override { Main::Initialize(); }

    FileIO access{SKIRACE_BUILD_DATA_DIR, FileIO::DataFiles::Plain};
};

TEST_F(DemoContentTest, BuildDataHoldsWhatTheGeneratorMakes)
{
    // The files are current and the generator writes the same bytes every time.
    Pointer<Node> scene = DemoScene::Build();
    // Saving the freshly built scene gives the bytes the stored file must match exactly.
    Stream stream;
    stream.Insert(scene);
    std::vector<unsigned char> expected;
    ASSERT_TRUE(stream.Save(expected));
    std::string stored;
    ASSERT_TRUE(access.ReadFile(DemoScene::kSceneFile, stored));
    EXPECT_EQ(std::vector<unsigned char>(stored.begin(), stored.end()), expected);
    // The tree's data files are there too.
    EXPECT_TRUE(access.FileExists("AppConfig.xml"));
    EXPECT_TRUE(access.FileExists("fonts/DejaVuSans.ttf"));
}

TEST_F(DemoContentTest, SceneLoadsThroughTheFileAccessAndDrawsLitAndTextured)
{
    StreamLoader loader;
    // The scene is named with '\' separators and no extension, and is read through the same
    // FileIO.
    ASSERT_TRUE(loader.Load("scene\\patch\\patch", access, nullptr));
    ASSERT_TRUE(loader.LoadingFinished());
    ASSERT_EQ(loader.GetObjects().size(), 1u);
    Pointer<Node> root = DynamicCast<Node>(loader.GetObjects()[0].Get());
    ASSERT_NE(root, nullptr);
    auto* camera = DynamicCast<Camera>(root->GetObjectByName(DemoScene::kCameraName));
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(root->GetObjectByName(DemoScene::kTerrainName), nullptr);
    ASSERT_NE(root->GetObjectByName(DemoScene::kBoxName), nullptr);

    DisplayMode mode;
    mode.width = kWidth;
    mode.height = kHeight;
    std::unique_ptr<Display> display = Display::Open(mode, "demo");
    ASSERT_TRUE(display);
    std::unique_ptr<GlRenderer> renderer = GlRenderer::Create(*display);
    ASSERT_TRUE(renderer);
    std::unique_ptr<SceneRenderer> scene = SceneRenderer::Create(*renderer, access.GetResourceReader());
    ASSERT_TRUE(scene);
    // Binding collects the textures under the root. The demo holds exactly one, and a null GL
    // texture means its picture could not be read through the resource reader.
    scene->GetTextureManager().Bind(root);
    ASSERT_EQ(scene->GetTextureManager().GetTextureQuantity(), 1);
    Texture* snow = scene->GetTextureManager().GetTexture(DemoScene::kTextureName);
    ASSERT_NE(snow, nullptr);
    ASSERT_NE(scene->GetGlTexture(*snow), nullptr) << "the snow picture did not load";

    scene->SetCamera(camera);
    // World transforms and render state must be current before the first draw.
    root->UpdateGS();
    root->UpdateRS();
    auto render = [&] { return DrawFrame(*renderer, *scene, *root); };
    const std::vector<unsigned char> frame = render();
    int background = 0, whiteCells = 0, blueCells = 0, box = 0;
    int darkest = 255, brightest = 0;
    // Four bytes per pixel, of which only r, g and b are read. A pixel may count in several
    // classes: (90, 90, 200) is blue only and (200, 190, 185) is white only.
    for (size_t i = 0; i < frame.size(); i += 4) {
        const int r = frame[i], g = frame[i + 1], b = frame[i + 2];
        if (r == 0 && g == 0 && b == 0) {
            ++background;
            continue;
        }
        // Lit snow: the checker's white cells are grey to white, its blue cells clearly blue;
        // the box's orange material shows through the texture.
        if (std::abs(r - b) < 25 && std::abs(r - g) < 25)
            ++whiteCells;
        if (b - r > 40 && b > g)
            ++blueCells;
        if (r - b > 60)
            ++box;
        darkest = std::min(darkest, r + g + b);
        brightest = std::max(brightest, r + g + b);
    }
    const int pixels = kWidth * kHeight;
    // Less than half of the 12288 pixels may be pure black, and each checker colour must cover
    // more than 1228.
    EXPECT_LT(background, pixels / 2);
    EXPECT_GT(whiteCells, pixels / 10);
    EXPECT_GT(blueCells, pixels / 10);
    EXPECT_GT(box, 100);
    // The light shades the surfaces.
    EXPECT_GT(brightest - darkest, 120);

    // A second draw of the unchanged scene must give the same bytes.
    EXPECT_EQ(render(), frame);
}

} // namespace
