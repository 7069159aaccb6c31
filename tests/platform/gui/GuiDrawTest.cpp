#include "platform/engine/KroSystem.h"
#include "platform/gui/GlGuiPainter.h"
#include "platform/gui/GuiFont.h"
#include "platform/gui/GuiSystem.h"
#include "platform/gui/GuiText.h"
#include "platform/gui/StringTable.h"
#include "platform/image/PngWriter.h"
#include "platform/render/Display.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/SceneRenderer.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/TriMesh.h"
#include "tests/platform/gui/GuiTestFixtures.h"
#include "tests/platform/render/GlTestScene.h"
#include "tests/support/FrameForViewing.h"
#include "tests/support/GuiTestDriver.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cmath>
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
  <dialog id="tall" x="0.1" y="0.1" width="0.8" height="0.5">
    <button id="label" width="0.4" height="0.2" fontsize="0.06" align="center" text="HH"/>
    <text id="text" x="0.4" width="0.4" height="0.2" fontsize="0.06" text="HH"/>
  </dialog>
  <graphic id="clear" file="gui/clear.png"/>
  <dialog id="pictures" width="0.5" height="0.3">
    <radio id="first" x="0.1" y="0.1" width="0.1" height="0.1" group="pick" image="clear"/>
    <radio id="second" x="0.3" y="0.1" width="0.1" height="0.1" group="pick" image="clear"/>
  </dialog>
  <dialog id="models" width="1" height="0.75">
    <model id="skier" x="0.2" y="0.2" width="0.4" height="0.3" camera="view"/>
    <model id="radar" x="0.65" y="0.2" width="0.3" height="0.3"/>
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

// A quad of one colour over x, y in [x0, x1] x [y0, y1] at depth z, under a colour state.
Du3::Pointer<Du3::Node> ColouredQuad(float x0, float y0, float x1, float y1, float z, const ColorRGBA& colour)
{
    using namespace Du3;
    auto* corners = new Vector3Array;
    corners->GetData() = {Vector3(x0, y0, z), Vector3(x1, y0, z), Vector3(x1, y1, z), Vector3(x0, y1, z)};
    auto* triangles = new IntArray;
    triangles->GetData() = {0, 1, 2, 0, 2, 3};
    Pointer<Node> node = new Node;
    auto* state = new ColorState;
    state->Color = colour;
    node->SetGlobalState(state);
    node->AttachChild(new TriMesh(corners, triangles));
    return node;
}

TEST_F(GuiDrawTest, ModelsDrawTheirScenesInsideTheirRectanglesOverDepthClearedThere)
{
    std::unique_ptr<SceneRenderer> scenes = SceneRenderer::Create(*renderer, KroSystem::GetFileIO().GetResourceReader());
    ASSERT_TRUE(scenes);
    ASSERT_TRUE(gui.Bind(*scenes));
    GuiDialog* dialog = gui.OpenDialog("models");
    ASSERT_NE(dialog, nullptr);
    auto* skier = static_cast<GuiModel*>(dialog->GetElementByID("skier", GuiModel::TYPE));
    auto* radar = static_cast<GuiModel*>(dialog->GetElementByID("radar", GuiModel::TYPE));
    ASSERT_TRUE(skier && radar);
    // A red wall far wider than the camera's view, seen from 5 units away.
    Du3::Pointer<Du3::Node> wall = ColouredQuad(-50, -50, 50, 50, 0, ColorRGBA(1, 0, 0, 1));
    Du3::Camera* camera = new Du3::PerspectiveCamera;
    camera->SetName("view");
    camera->SetFrame(Vector3(0, 0, 5), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1));
    camera->SetFrustum(-0.4f, 0.4f, -0.3f, 0.3f, 1, 100);
    wall->AttachChild(camera);
    ASSERT_TRUE(skier->SetScene(wall));
    // The radar: a green square over (1, 1) to (2, 2) of the plane, shown over (0, 0) to (3, 3).
    Du3::Pointer<Du3::Node> map = ColouredQuad(1, 1, 2, 2, 0, ColorRGBA(0, 1, 0, 1));
    ASSERT_TRUE(radar->SetScene(map));
    ASSERT_TRUE(radar->SetView(0, 3, 0, 3));
    gui.Update(1.0);

    // What is already in the frame lies nearer than anything of the scenes.
    renderer->BeginScene();
    renderer->ClearBuffers();
    const auto nearest = Rectangle(-1, -1, 1, 1, -1.0f, 0.5f, 0.5f, 0.5f);
    renderer->DrawTriangles(nearest.data(), 6, nullptr);
    gui.Draw();
    renderer->EndScene();
    renderer->ReadFrame(frame);
    SaveFrameForViewing(frame, kWidth, kHeight, "gui-models");

    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, under = PixelAt(frame, kWidth, 0, 0);
    EXPECT_TRUE(Near(under, kBackground));
    // The skier's model covers (64, 64) to (192, 160): red there, the frame around it untouched.
    EXPECT_TRUE(RegionIs(frame, kWidth, 64, 64, 192, 160, red));
    EXPECT_TRUE(RegionIs(frame, kWidth, 0, 0, 208, 64, under));
    EXPECT_TRUE(RegionIs(frame, kWidth, 0, 160, 208, kHeight, under));
    EXPECT_TRUE(RegionIs(frame, kWidth, 0, 64, 64, 160, under));
    EXPECT_TRUE(RegionIs(frame, kWidth, 192, 64, 208, 160, under));
    // The radar covers (208, 64) to (304, 160), 32 pixels per unit, y upwards: the square's
    // pixels are (240, 96) to (272, 128), the rest of the radar shows the frame below.
    EXPECT_TRUE(RegionIs(frame, kWidth, 241, 97, 271, 127, green));
    EXPECT_EQ(Count(208, 64, 304, 160, [&](const Rgba& p) { return p == green; }), 32 * 32);
    EXPECT_EQ(Count(0, 0, kWidth, kHeight, [&](const Rgba& p) { return p == green; }), 32 * 32);

    // Without a scene renderer (the GL renderer alone) models draw nothing.
    ASSERT_TRUE(gui.Bind(*renderer));
    renderer->BeginScene();
    renderer->ClearBuffers();
    gui.Draw();
    renderer->EndScene();
    renderer->ReadFrame(frame);
    EXPECT_TRUE(RegionIs(frame, kWidth, 0, 0, kWidth, kHeight, kBackground));
}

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

// A button's label stands in the middle of its height; a text's lines start at its top.
TEST_F(GuiDrawTest, ButtonLabelsAreCentredVerticallyAndTextsStartAtTheirTop)
{
    ASSERT_NE(gui.OpenDialog("tall"), nullptr);
    Render();
    SaveFrameForViewing(frame, kWidth, kHeight, "gui-button-label");
    // The button covers (32, 32) to (160, 96), the text (160, 32) to (288, 96).
    auto rows = [&](int x0, int x1, int& top, int& bottom) {
        top = kHeight, bottom = -1;
        for (int y = 32; y < 96; ++y)
            if (Count(x0, y, x1, y + 1, IsDark) > 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        return bottom >= top;
    };
    int top = 0, bottom = 0;
    ASSERT_TRUE(rows(32, 160, top, bottom));
    EXPECT_NEAR((top + bottom) / 2.0, 64.0, 3.0) << "glyph rows " << top << " to " << bottom;
    ASSERT_TRUE(rows(160, 288, top, bottom));
    EXPECT_LT(top, 32 + 8);
    EXPECT_LT(bottom, 64);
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

// A picture with clear parts still shows which radio of a group is selected.
TEST_F(GuiDrawTest, ASelectedPictureButtonStandsOnAPanelOfTheSelectedColour)
{
    TempDir installation;
    std::filesystem::create_directories(installation.Path() / "gui");
    const std::vector<unsigned char> clear(4 * 4 * 4, 0);
    ASSERT_TRUE(WritePng(installation.File("gui/clear.png"), 4, 4, 4, clear.data()));
    KroSystem::GetFileIO().SetRoot(installation.Path().string());
    GuiDialog* pictures = gui.OpenDialog("pictures");
    ASSERT_NE(pictures, nullptr);
    // Not the focus frame the first radio opens with: the selection alone is looked at.
    gui.SetFocus(pictures, nullptr);
    // The radios cover (32, 32) to (64, 64) and (96, 32) to (128, 64).
    const ColorRGBA selected = gui.GetColor("selected");
    auto half = [](float channel) { return static_cast<unsigned char>(std::lround((channel * 255.0f + 128.0f) / 2.0f)); };
    const Rgba panel{half(selected.r), half(selected.g), half(selected.b), 255};
    Render();
    EXPECT_TRUE(RegionIs(frame, kWidth, 0, 0, kWidth, kHeight, kBackground));
    pictures->SetSelected("first", true);
    Render();
    SaveFrameForViewing(frame, kWidth, kHeight, "gui-selected-picture");
    // The frame's alpha is the blend's, not looked at.
    auto isPanel = [&](const Rgba& p) { return Near(Rgba{p.r, p.g, p.b, 255}, panel, 2); };
    EXPECT_EQ(Count(33, 33, 63, 63, isPanel), 30 * 30);
    EXPECT_TRUE(RegionIs(frame, kWidth, 96, 32, 128, 64, kBackground));
    pictures->SetSelected("second", true);
    Render();
    EXPECT_TRUE(RegionIs(frame, kWidth, 32, 32, 64, 64, kBackground));
    EXPECT_EQ(Count(97, 33, 127, 63, isPanel), 30 * 30);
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

namespace {

// How lines broke when the whole line was measured again after every character: the reference the
// line breaker must still agree with, at the square of the cost.
std::vector<std::wstring> BreakLinesLetterByLetter(GuiPainter& painter, const std::wstring& text, float width,
                                                   float fontSize)
{
    std::vector<std::wstring> lines;
    std::wstring line;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 5, L"<br/>") == 0 || text[i] == L'\n') {
            i += text[i] == L'\n' ? 1 : 5;
            lines.push_back(line);
            line.clear();
            continue;
        }
        line += text[i++];
        if (painter.MeasureText(line, fontSize) > width) {
            const size_t blank = line.find_last_of(L' ');
            if (blank != std::wstring::npos && blank > 0) {
                std::wstring rest = line.substr(blank + 1);
                line.erase(blank);
                lines.push_back(line);
                line = rest;
            }
        }
    }
    lines.push_back(line);
    return lines;
}

} // namespace

TEST_F(GuiDrawTest, LinesBreakWhereTheyDidAtAFewMeasuresPerWord)
{
    std::string bytes;
    ASSERT_TRUE(KroSystem::GetFileIO().ReadFile(GuiSystem::kFontFile, bytes, size_t(64) << 20));
    auto font = GuiFont::Open(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(font);
    GlGuiPainter reference(*renderer, *font, gui);
    const std::wstring texts[] = {
        L"Welcome back! Your last run was the fastest of the day.<br/>Try again tomorrow.",
        L"Ein  doppelter  Abstand,\nZeilen\n\nund ein sehr langes Wort: Donaudampfschifffahrtsgesellschaft ",
        L" leading blank and trailing blanks   ",
        std::wstring(300, L'w') + L" short " + std::wstring(80, L'i') + L"   x",
    };
    for (float width : {0.05f, 0.2f, 0.5f}) {
        for (const std::wstring& text : texts)
            EXPECT_EQ(gui.BreakLines(text, width, 0.03f), BreakLinesLetterByLetter(reference, text, width, 0.03f))
                << "width " << width;
    }

    // The work grows with the text, not with its square: a word twice as long, or twice as many
    // words, is measured twice as much (within the 2 % a last partial line makes), where measuring
    // after every letter made a word 20,000 letters long cost 200 million characters.
    struct Case {
        const char* what;
        std::wstring unit;
    };
    const Case cases[] = {{"one word", L"w"}, {"short words", L"ab "}, {"blanks", L" "}, {"lines", L"ab<br/>"}};
    for (const Case& c : cases) {
        uint64_t measured[2];
        for (int doubling = 0; doubling < 2; ++doubling) {
            std::wstring text;
            for (int k = 0; k < (20000 << doubling) / int(c.unit.size()); ++k)
                text += c.unit;
            const uint64_t before = gui.GetMeasuredCharacters();
            gui.BreakLines(text, 0.5f, 0.03f);
            measured[doubling] = gui.GetMeasuredCharacters() - before;
        }
        EXPECT_LE(measured[0], 20000u * 100u) << c.what;
        EXPECT_LE(measured[1], 2 * measured[0] + measured[0] / 50) << c.what;
    }
}

TEST_F(GuiDrawTest, AServerLongTextIsCutWithAMarkAndTheSameTextIsNotBrokenAgain)
{
    GuiDialog* letters = gui.OpenDialog("letters");
    ASSERT_NE(letters, nullptr);
    auto* text = static_cast<GuiText*>(letters->GetElementByID("letter"));
    ASSERT_NE(text, nullptr);
    const std::wstring word(900 * 1000, L'm');
    text->SetText(word);
    Render();
    EXPECT_EQ(text->GetText().size(), word.size());
    const std::wstring& shown = text->GetLine(0);
    ASSERT_EQ(text->GetLineCount(), 1);
    EXPECT_EQ(shown.size(), GuiText::kMaxShownCharacters + 1);
    EXPECT_EQ(shown.back(), L'\u2026');
    const uint64_t measured = gui.GetMeasuredCharacters();
    EXPECT_LE(measured, 2 * GuiText::kMaxShownCharacters + 2);
    // A HUD setting the same text every frame costs no further measuring.
    for (int frame = 0; frame < 3; ++frame) {
        text->SetText(word);
        Render();
    }
    EXPECT_EQ(gui.GetMeasuredCharacters(), measured);
    text->SetText(L"short");
    EXPECT_EQ(text->GetLine(0), L"short");
}
