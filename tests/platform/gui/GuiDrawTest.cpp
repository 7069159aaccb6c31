#include "platform/engine/KroSystem.h"
#include "platform/gui/GuiSystem.h"
#include "platform/gui/StringTable.h"
#include "platform/image/PngWriter.h"
#include "platform/render/Display.h"
#include "platform/render/GlRenderer.h"
#include "tests/platform/gui/GuiTestFixtures.h"
#include "tests/platform/render/GlTestScene.h"
#include "tests/support/GuiTestDriver.h"
#include "tests/support/TempDir.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace {

constexpr int kWidth = 320, kHeight = 240;

// A dialog at (32, 32) pixels, 160 x 96, holding a button at (48, 48) to (176, 80).
const char* kDrawXml = R"(<gui>
  <color id="button" r="0" g="0" b="1"/>
  <color id="text" r="0" g="0" b="0"/>
  <color id="hover" r="1" g="1" b="1"/>
  <color id="wireframe" r="0" g="1" b="0"/>
  <dialog id="menu" x="0.1" y="0.1" width="0.5" height="0.3">
    <button id="play" x="0.05" y="0.05" width="0.4" height="0.1" fontsize="0.06" text="&#196;rger &#223;"/>
  </dialog>
  <dialog id="flags" width="0.5" height="0.3">
    <image id="flag" x="0.1" y="0.1" width="0.1" height="0.1" color="red" image="flag_eu"/>
  </dialog>
  <color id="red" r="1" g="0" b="0"/>
  <dialog id="letters" width="0.5" height="0.3">
    <text id="letter" width="0.5" height="0.2" fontsize="0.1"/>
  </dialog>
</gui>)";

const Rgba kBackground{128, 128, 128, 255};

bool IsDark(const Rgba& p) { return p.r < 64 && p.g < 64 && p.b < 64; }
bool IsLight(const Rgba& p) { return p.r > 192 && p.g > 192 && p.b > 192; }

class GuiDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KroSystem::GetFileIO().SetRoot(SKIRACE_DATA_DIR);
        KroSystem::GetFileIO().SetDataFiles(FileIO::DataFiles::Plain);
        DisplayMode mode;
        mode.width = kWidth;
        mode.height = kHeight;
        display = Display::Open(mode, "gui test");
        ASSERT_TRUE(display);
        renderer = GlRenderer::Create(*display);
        ASSERT_TRUE(renderer);
        xml = ParseXml(kDrawXml);
        ASSERT_TRUE(gui.Init(xml->RootElement()));
        ASSERT_TRUE(gui.Bind(*renderer));
        renderer->SetBackgroundColor(0.5f, 0.5f, 0.5f);
    }
    void TearDown() override { KroSystem::GetFileIO() = FileIO(); }

    const std::vector<unsigned char>& Render()
    {
        renderer->BeginScene();
        renderer->ClearBuffers();
        gui.Draw();
        renderer->EndScene();
        renderer->ReadFrame(frame);
        return frame;
    }
    // Pixels of the region [x0, x1) x [y0, y1) that pass the test.
    template <class Test> int Count(int x0, int y0, int x1, int y1, Test test)
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += test(PixelAt(frame, kWidth, x, y)) ? 1 : 0;
        return count;
    }

    std::unique_ptr<Display> display;
    std::unique_ptr<GlRenderer> renderer;
    std::unique_ptr<TiXmlDocument> xml;
    GuiSystem gui;
    GuiTestDriver driver{gui};
    std::vector<unsigned char> frame;
};

TEST_F(GuiDrawTest, ButtonTextGlyphsLieInsideTheButton)
{
    ASSERT_NE(gui.OpenDialog("menu"), nullptr);
    Render();
    const int inside = Count(48, 48, 176, 80, IsDark);
    EXPECT_GT(inside, 40);
    EXPECT_EQ(Count(0, 0, kWidth, kHeight, IsDark), inside);
    EXPECT_GT(Count(48, 48, 176, 80, [](const Rgba& p) { return p == Rgba{0, 0, 255, 255}; }), 2000);
    // Outside the button nothing but the background.
    EXPECT_TRUE(RegionIs(frame, kWidth, 0, 0, kWidth, 48, kBackground));
    EXPECT_TRUE(RegionIs(frame, kWidth, 0, 80, kWidth, kHeight, kBackground));
    EXPECT_TRUE(RegionIs(frame, kWidth, 0, 48, 48, 80, kBackground));
    EXPECT_TRUE(RegionIs(frame, kWidth, 176, 48, kWidth, 80, kBackground));
}

TEST_F(GuiDrawTest, HoverDrawsTheLabelInTheHoverColour)
{
    GuiDialog* menu = gui.OpenDialog("menu");
    ASSERT_NE(menu, nullptr);
    float x = 0, y = 0;
    ASSERT_TRUE(driver.Centre(menu, "play", x, y));
    driver.Pointer(x, y);
    Render();
    EXPECT_EQ(Count(48, 48, 176, 80, IsDark), 0);
    EXPECT_GT(Count(48, 48, 176, 80, IsLight), 40);
    driver.Pointer(1, 1);
    Render();
    EXPECT_GT(Count(48, 48, 176, 80, IsDark), 40);
}

TEST_F(GuiDrawTest, WireframeOutlinesTheDialogAndItsElements)
{
    GuiDialog* menu = gui.OpenDialog("menu");
    ASSERT_NE(menu, nullptr);
    menu->ShowWireframe(true);
    Render();
    const Rgba green{0, 255, 0, 255};
    // The dialog's edges (32..192 x 32..128) and the button's left edge.
    EXPECT_TRUE(RegionIs(frame, kWidth, 32, 32, 192, 33, green));
    EXPECT_TRUE(RegionIs(frame, kWidth, 32, 127, 192, 128, green));
    EXPECT_TRUE(RegionIs(frame, kWidth, 32, 32, 33, 128, green));
    EXPECT_TRUE(RegionIs(frame, kWidth, 48, 48, 49, 80, green));
    menu->ShowWireframe(false);
    Render();
    EXPECT_TRUE(RegionIs(frame, kWidth, 32, 32, 192, 33, kBackground));
}

TEST_F(GuiDrawTest, ImagesShowGraphicsAddedFromFurtherElementFiles)
{
    // The font is read by Bind; the graphics come from the installation folder when first drawn.
    TempDir installation;
    std::filesystem::create_directories(installation.Path() / "gui");
    const std::vector<unsigned char> white(4 * 4 * 3, 255);
    ASSERT_TRUE(WritePng(installation.File("gui/white.png"), 4, 4, 3, white.data()));
    WriteFileBytes(installation.File("gui/flags.xml"),
                   R"(<elements><graphic id="flag_eu" file="gui/white.png"/></elements>)");
    KroSystem::GetFileIO().SetRoot(installation.Path().string());
    gui.AddGuiElements("gui/flags");
    GuiDialog* flags = gui.OpenDialog("flags");
    ASSERT_NE(flags, nullptr);
    Render();
    // The white picture tinted red fills the element: (32, 32) to (64, 64).
    EXPECT_TRUE(RegionIs(frame, kWidth, 33, 33, 63, 63, Rgba{255, 0, 0, 255}));
    EXPECT_TRUE(RegionIs(frame, kWidth, 0, 0, kWidth, 31, kBackground));
    // A graphic that does not exist draws nothing.
    flags->SetImage("flag", "flag_unknown");
    Render();
    EXPECT_TRUE(RegionIs(frame, kWidth, 0, 0, kWidth, kHeight, kBackground));
}

TEST_F(GuiDrawTest, AccentsAndSharpSDrawGlyphsOfTheirOwn)
{
    GuiDialog* letters = gui.OpenDialog("letters");
    ASSERT_NE(letters, nullptr);
    auto shape = [&](const std::wstring& text) {
        letters->SetText("letter", text);
        Render();
        std::vector<bool> dark;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                dark.push_back(IsDark(PixelAt(frame, kWidth, x, y)));
        return dark;
    };
    const std::vector<bool> plainA = shape(L"A"), umlautA = shape(L"\u00c4"), sharpS = shape(L"\u00df"),
                            accentE = shape(L"\u00e9"), plainE = shape(L"e"), missing = shape(L"\uffff");
    EXPECT_NE(plainA, umlautA);
    EXPECT_NE(plainE, accentE);
    // A character the font lacks draws its replacement box; the letters above are real glyphs.
    EXPECT_NE(sharpS, missing);
    EXPECT_NE(umlautA, missing);
}

}
