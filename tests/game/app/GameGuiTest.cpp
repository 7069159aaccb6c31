/*
 * Runs the whole game on a test installation to check its GUI layer. A test dialog with a slider
 * and a button is spliced into the GUI description, and the first edition gets a dialog
 * replacement plus one element replacement per test. SetUp and Start write these files, and only
 * then does Start launch the game and fetch its GameGui. Any installation change a test makes must
 * therefore come before Start, and a test that starts again in a loop must reset the previous run
 * first. The cases cover click sounds heard through the loopback output, placement of scaled
 * replacements, colours, flags, dialog replacement with wireframe, and centred boxes.
 */
#include "game/app/Game.h"
#include "game/app/GameGui.h"
#include "game/menu/MenuMode.h"
#include "platform/foundation/scene/Node.h"
#include "platform/sound/SoundRenderer.h"
#include "tests/platform/sound/LoopbackListener.h"
#include "tests/support/GameInstallation.h"
#include "tests/support/GameRun.h"
#include "tests/support/GuiTestDriver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tree's GUI description with a dialog of a slider and a button, and two graphics.
std::string DescriptionWithTestDialog()
{
    // Only the last "</gui>" (6 characters) is replaced. The inserted text ends with its own
    // closing tag, so the description stays well formed.
    std::string description = GameInstallation::TreeFile("gui/gui.xml");
    description.replace(description.rfind("</gui>"), 6, R"(
  <graphic id="logo" file="gui/logo.png"/>
  <graphic id="logo_demo" file="gui/logo_demo.png"/>
  <dialog id="testcontrols" x="0.1" y="0.1" width="0.8" height="0.5">
    <slider id="volume" x="0.05" y="0.05" width="0.5" height="0.06"/>
    <button id="okay" x="0.05" y="0.2" width="0.3" height="0.06" text="okay"/>
  </dialog>
</gui>
)");
    return description;
}

// Edition 1's configuration with its dialog and element replacements.
std::string ConfigWithReplacements(const char* element)
{
    // The section goes in front of the first closing "</edition>" indented by four spaces (14
    // characters), and the inserted text restores that tag.
    std::string config = GameInstallation::DefaultAppConfig();
    config.replace(config.find("    </edition>"), 14, std::string(R"(      <dialogreplacements>
        <dialog id="mainmenu" to="playmenu"/>
        )") + element + R"(
      </dialogreplacements>
    </edition>)");
    return config;
}

class GameGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation.Write("gui/gui.xml", DescriptionWithTestDialog());
        // No menu music: what the loopback device plays is the click alone.
        installation.Remove("sounds/music/menu.ogg");
    }
    // By default the logo is replaced by logo_demo at half scale, centred both ways. The config is
    // rewritten on every call, so a loop can change the element between runs.
    void Start(const char* element = R"(<element id="logo" to="logo_demo" scale="0.5" valign="center" halign="center"/>)",
               const std::string& arguments = "-edition 1 -language en -initialmode menumode")
    {
        installation.SetAppConfig(ConfigWithReplacements(element));
        // A new GameRun reads the files as they are now. Callers that start again reset the old
        // run first.
        run = std::make_unique<GameRun>(arguments);
        ASSERT_TRUE(run->Start());
        gui = run->GetGame().GetGui();
        ASSERT_NE(gui, nullptr);
    }

    GameInstallation installation;
    std::unique_ptr<GameRun> run;
    GameGui* gui = nullptr;
};

TEST_F(GameGuiTest, AButtonClicksAtTheInterfaceVolumeASliderDoesNot)
{
    // The same click with the default interface volume (0.8) and with half of it.
    double levels[2] = {0, 0};
    // The second pass writes a profile whose interface volume of 0.4 is half the default 0.8. The
    // two click levels are then expected in a ratio of 0.5.
    for (int i = 0; i < 2; ++i) {
        if (i == 1)
            WriteFileBytes(installation.UserFile("ProfileConfig.xml"),
                           R"(<profiles active="Quiet"><profile id="Quiet"><sound interface="0.4"/></profile></profiles>)");
        Start();
        SoundRenderer& sound = *run->GetSystem().mpSoundRenderer;
        GuiTestDriver driver(*gui);
        GuiDialog* dialog = driver.Open("testcontrols", true);
        ASSERT_NE(dialog, nullptr);
        // Silence after opening, and again after moving the slider, shows that only the button
        // plays the click.
        EXPECT_LT(Listen(sound, 4096).rms, 1e-4);
        ASSERT_TRUE(driver.MoveSlider(dialog, "volume", 0.7f));
        EXPECT_NEAR(dialog->GetValue("volume"), 0.7f, 0.02f);
        EXPECT_LT(Listen(sound, 4096).rms, 1e-4);
        ASSERT_TRUE(driver.Click(dialog, "okay"));
        const Heard click = Listen(sound, 8192);
        EXPECT_GT(click.rms, 0.02);
        EXPECT_NEAR(click.frequency, 880, 40);
        levels[i] = click.rms;
        // Dropping the run lets the next Start build a game that reads the new profile.
        run.reset();
    }
    EXPECT_NEAR(levels[1] / levels[0], 0.5, 0.03);
}

TEST_F(GameGuiTest, WithoutAClickSoundButtonsAreSilent)
{
    // Removed before Start, so the game creates no click player. Clicking still succeeds but plays
    // nothing.
    installation.Remove("sounds/click1.ogg");
    Start();
    EXPECT_EQ(run->GetGame().GetClickPlayer(), nullptr);
    GuiTestDriver driver(*gui);
    GuiDialog* dialog = driver.Open("testcontrols", true);
    ASSERT_TRUE(driver.Click(dialog, "okay"));
    EXPECT_LT(Listen(*run->GetSystem().mpSoundRenderer, 4096).rms, 1e-4);
}

TEST_F(GameGuiTest, AScaledElementReplacementIsPlacedInANewNode)
{
    Start();
    Du3::Pointer<Du3::Node> object = gui->GetElementSceneObject("logo");
    ASSERT_TRUE(object);
    // At scale 0.5 centred, the offset is (1 - 0.5) / 2 = 0.25 across. Vertically the same offset
    // is divided by the width-to-height aspect.
    EXPECT_FLOAT_EQ(object->GetLocalScale(), 0.5f);
    const float aspect = float(GameInstallation::kWidth) / float(GameInstallation::kHeight);
    EXPECT_FLOAT_EQ(object->GetLocalTranslate().x, 0.25f);
    EXPECT_FLOAT_EQ(object->GetLocalTranslate().y, 0.25f / aspect);
    EXPECT_FLOAT_EQ(object->GetLocalTranslate().z, 0.0f);
    ASSERT_EQ(object->GetQuantity(), 1);
    // The copy of the replacement's own object.
    EXPECT_EQ(object->GetChild(0)->GetName(), "logo_demo");
}

TEST_F(GameGuiTest, AlignmentsPlaceTheScaledNode)
{
    struct Case {
        const char* element;
        float x, y; // y times the aspect
    };
    // At scale 0.25, left and top give 0, while right and bottom give 1 - 0.25 = 0.75. Without
    // alignment the node is centred at (1 - 0.25) / 2 = 0.375. y is compared times the aspect,
    // because vertical offsets are stored divided by it.
    const Case cases[] = {
        {R"(<element id="logo" to="logo_demo" scale="0.25" halign="left" valign="top"/>)", 0.0f, 0.0f},
        {R"(<element id="logo" to="logo_demo" scale="0.25" halign="right" valign="bottom"/>)", 0.75f, 0.75f},
        {R"(<element id="logo" to="logo_demo" scale="0.25"/>)", 0.375f, 0.375f},
    };
    for (const Case& c : cases) {
        Start(c.element);
        Du3::Pointer<Du3::Node> object = gui->GetElementSceneObject("logo");
        ASSERT_TRUE(object) << c.element;
        const float aspect = gui->GetAspect();
        EXPECT_FLOAT_EQ(object->GetLocalTranslate().x, c.x) << c.element;
        EXPECT_FLOAT_EQ(object->GetLocalTranslate().y * aspect, c.y) << c.element;
        run.reset();
    }
}

TEST_F(GameGuiTest, WithoutScalingTheEnginesObjectComesBackUnwrapped)
{
    // Scale 1, scale 0 and a replacement for another element all leave the logo without a wrapping
    // node.
    for (const char* element : {R"(<element id="logo" to="logo_demo" scale="1"/>)", R"(<element id="other" to="x"/>)",
                                R"(<element id="logo" to="logo_demo" scale="0"/>)"}) {
        Start(element);
        Du3::Pointer<Du3::Node> object = gui->GetElementSceneObject("logo");
        ASSERT_TRUE(object) << element;
        // The engine's node of the graphic itself: named like it, at the identity.
        EXPECT_TRUE(object->GetName() == "logo" || object->GetName() == "logo_demo") << element;
        EXPECT_FLOAT_EQ(object->GetLocalScale(), 1.0f) << element;
        EXPECT_FLOAT_EQ(object->GetLocalTranslate().x, 0.0f) << element;
        // An element the GUI does not know gives a null pointer.
        EXPECT_FALSE(gui->GetElementSceneObject("unknown")) << element;
        run.reset();
    }
}

TEST_F(GameGuiTest, TheGamesColoursAreMatchedExactly)
{
    Start();
    struct Case {
        const char* name;
        ColorRGBA colour;
    };
    // 1/255, so the expected channels are written as 8-bit values.
    const float byte = 0.003921569f;
    const Case cases[] = {
        {"text", {0, 0.31f, 0.49f, 1}},
        {"link", {0, 0.31f, 0.49f, 1}},
        {"hover", {1, 1, 1, 1}},
        {"black", {0, 0, 0, 1}},
        {"white", {1, 1, 1, 1}},
        {"blue", {40 * byte, 80 * byte, 240 * byte, 255 * byte}},
        {"player", {40 * byte, 80 * byte, 240 * byte, 255 * byte}},
        {"cyan", {85 * byte, 195 * byte, 255 * byte, 255 * byte}},
        {"ghost", {85 * byte, 195 * byte, 255 * byte, 255 * byte}},
        {"green", {85 * byte, 255 * byte, 90 * byte, 255 * byte}},
        {"red", {255 * byte, 0, 0, 255 * byte}},
    };
    // The game's names are lowercase, and "text" and "link" share one colour. Any other spelling
    // falls through to the engine's GuiSystem lookup, so "Text" and "text" differ.
    for (const Case& c : cases)
        EXPECT_EQ(gui->GetColor(c.name), c.colour) << c.name;
    // Another letter case is the engine's colour of that name.
    for (const char* name : {"Text", "RED", "Hover", "button"})
        EXPECT_EQ(gui->GetColor(name), gui->GuiSystem::GetColor(name)) << name;
    EXPECT_NE(gui->GetColor("Text"), gui->GetColor("text"));
}

TEST_F(GameGuiTest, FlagsByEdition)
{
    // Editions 39 to 42 share the Swiss flag. Editions outside those mapped, such as 0, -1 and 45,
    // get flag_eu.
    const std::pair<int, const char*> cases[] = {
        {37, "flag_eu"},          {38, "flag_austria"},     {39, "flag_switzerland"}, {40, "flag_switzerland"},
        {41, "flag_switzerland"}, {42, "flag_switzerland"}, {43, "flag_germany"},     {44, "flag_austria"},
        {45, "flag_eu"},          {0, "flag_eu"},           {-1, "flag_eu"},
    };
    for (const auto& [edition, name] : cases)
        EXPECT_EQ(GameGui::GetFlagElementName(edition), name) << edition;
    Start();
    // The flags are graphics of the GUI.
    for (const char* name : {"flag_germany", "flag_switzerland", "flag_austria", "flag_eu"})
        EXPECT_EQ(gui->GetGraphicFile(name), String("gui/") + name + ".png");
}

TEST_F(GameGuiTest, DialogsOpenUnderTheEditionsReplacementWithTheirWireframe)
{
    // No initial mode is given here; the -guiwireframe switch marks the dialogs this GameGui
    // opens.
    Start(R"(<element id="logo" to="logo_demo"/>)", "-edition 1 -language en -guiwireframe");
    // The edition's replacement swaps mainmenu for playmenu.
    GuiDialog* dialog = gui->OpenDialog("mainmenu");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetName(), "playmenu");
    EXPECT_TRUE(dialog->IsWireframe());
    GuiDialog* hud = gui->OpenHUD("ad_menuback", 0, 1, 1, 0.0f);
    ASSERT_NE(hud, nullptr);
    EXPECT_TRUE(hud->IsWireframe());
    // The engine's own opening passes by the game's.
    GuiDialog* plain = gui->GuiSystem::OpenDialog("optionsmenu", false, String(), 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->IsWireframe());
    // Without an argument, CloseDialog closed the plain dialog, the last one opened.
    EXPECT_TRUE(gui->CloseDialog());
    EXPECT_FALSE(gui->IsOpen(plain));
    EXPECT_TRUE(gui->CloseDialog(dialog));
    EXPECT_FALSE(gui->IsOpen(dialog));
    // Closed dialogs fade out; they are drawn over the fade and then freed.
    EXPECT_TRUE(run->Frame(0.1));
    EXPECT_TRUE(run->Frame(0.3));
}

TEST_F(GameGuiTest, BoxesOpenedWithoutAPlacementStandInTheMiddleOfTheScreen)
{
    Start();
    for (const char* name : {"messagebox", "networkbox", "networkbox_retry", "updater_error", "profilenew",
                             "profiledelete", "monolog"}) {
        SCOPED_TRACE(name);
        GuiDialog* box = gui->OpenDialog(name, true);
        ASSERT_NE(box, nullptr);
        const float x = box->GetX(), y = box->GetY();
        // A box opened this way keeps its centred place even when asked to move to (1, 1).
        box->SetPosition(1, 1, 0.0f);
        EXPECT_NEAR(x, box->GetX(), 1e-4f);
        EXPECT_NEAR(y, box->GetY(), 1e-4f);
        EXPECT_TRUE(gui->CloseDialog(box));
    }
}

TEST(GameGuiInitTest, InitWithoutADescriptionFails)
{
    // A GameGui that was never given a description cannot initialise.
    GameGui gui;
    EXPECT_FALSE(gui.Init(nullptr));
}

}
