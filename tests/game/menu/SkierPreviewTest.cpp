/*
 * Tests drive the player options and track selection menus and check the skier preview, the menu's
 * outfit choices and what reaches the profile file. Begin writes a skier scene with one known
 * camera into the installation and then starts the menu. Hold adds a task that keeps the task
 * manager from emptying, and Release lets that task end. The tests use this pair to show the
 * preview keeps its current skier until the task manager drains, and only then takes the pending
 * one. Differences counts changed pixels inside or outside a screen rectangle, so a test can show
 * the drawing changed only within the preview.
 */
#include "game/app/GameProfile.h"
#include "game/app/GameProfileConfig.h"
#include "game/menu/StateMenuOptions.h"
#include "game/menu/StateMenuOptionsControl.h"
#include "game/menu/StateMenuOptionsPlayer.h"
#include "game/menu/StateMenuTrackSelection.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/TaskManager.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/gui/GuiText.h"
#include "tests/game/menu/MenuFixture.h"
#include "tests/platform/render/GlTestScene.h"
#include "tests/support/FrameForViewing.h"
#include "tests/support/SkierTemplateFixture.h"

#include <SDL.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A task that keeps the task manager busy until it is let go.
class HeldTask : public Task {
public:
    // Step returns false while the referenced flag is set. Once Release clears the flag, Step
    // returns true and the task manager can become empty, which Release waits for.
    explicit HeldTask(const bool& held) : mHeld(held) {}
    bool Step() override { return !mHeld; }

private:
    // A reference, so a change to the fixture's flag is seen at the next Step. The fixture must
    // outlive the task.
    const bool& mHeld;
};

// The test installation's skier, seen by a real camera "cam_guiShape1" from in front: its parts
// are triangles over (0, 0) to (1, 1) in the x-y plane at z = 0.
std::string SkierWithCamera()
{
    // Takes the fixture's skier, removes every child of its "cameras" node, and puts in one camera
    // whose view of the unit square is known.
    Du3::Pointer<Du3::Node> skier = SkierFixture::MakeSkierTemplate();
    auto* cameras = SkierFixture::Find<Du3::Node>(skier, "cameras");
    // Always detaches child 0, because detaching shifts the rest down, until the quantity reaches
    // 0.
    while (cameras && cameras->GetQuantity() > 0)
        cameras->DetachChildAt(0);
    auto* camera = new Du3::PerspectiveCamera;
    camera->SetName("cam_guiShape1");
    // The eye is at (0.5, 0.5, 3), above the centre of the unit square, and looks along -z toward
    // the z = 0 plane 3 units away.
    camera->SetFrame(Vector3(0.5f, 0.5f, 3.0f), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1));
    // At the near plane 1 the half-extents are 0.3 by 0.225. At distance 3 they grow to 0.9 by
    // 0.675, so the square's half-extent of 0.5 fits in both directions.
    camera->SetFrustum(-0.3f, 0.3f, -0.225f, 0.225f, 1.0f, 20.0f);
    cameras->AttachChild(camera);
    // The scene is streamed to bytes and returned as a string for installation.Write.
    Du3::Stream stream;
    stream.Insert(skier);
    std::vector<unsigned char> bytes;
    stream.Save(bytes);
    return std::string(bytes.begin(), bytes.end());
}

class SkierPreviewTest : public MenuFixture {
protected:
    void Begin()
    {
        // Must come before Start so the game loads this skier and not the installation's usual
        // one.
        installation.Write("scene/skier/skier.wmof", SkierWithCamera());
        Start();
    }
    void Hold()
    {
        // The flag is set before the task is added, so the task's first Step already keeps it
        // alive.
        held = true;
        run->GetSystem().mpTaskManager->Add(std::make_unique<HeldTask>(held));
    }
    void Release()
    {
        held = false;
        // Runs frames until the held task, and any skier building queued behind it, has left the
        // task manager.
        run->FramesUntil([&] { return run->GetSystem().mpTaskManager->IsEmpty(); });
    }
    // The pixels of the frame inside (or outside) the rectangle that differ between two frames.
    static int Differences(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, const GuiRect& rect,
                           bool inside)
    {
        const int width = GameInstallation::kWidth, height = GameInstallation::kHeight;
        int count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Each pixel is tested at its centre in normalised coordinates; with a width of
                // 640, column 0 is tested at 0.5 / 640.
                const bool in = rect.Contains((float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(width));
                if (in == inside && !(PixelAt(a, width, x, y) == PixelAt(b, width, x, y)))
                    ++count;
            }
        return count;
    }

    bool held = false;
};

TEST_F(SkierPreviewTest, TheOldSkierStaysWhileTheTaskManagerIsBusy)
{
    Begin();
    // Hold comes before the clicks, so the skier the player screen asks for cannot finish while
    // the test looks.
    Hold();
    Click("options");
    Click("player");
    const SkierPreview& preview = menu->GetOptionsPlayerState()->GetPreview();
    ASSERT_NE(preview.GetModel(), nullptr);
    // Five frames with the task manager held: the model exists, but nothing is current yet and one
    // skier is pending.
    for (int i = 0; i < 5; ++i)
        run->Frame();
    EXPECT_EQ(preview.GetCurrent(), nullptr);
    ASSERT_NE(preview.GetPending(), nullptr);
    Du3::Node* first = preview.GetPending();
    Release();
    // One frame after the task manager empties, the pending skier becomes current and the pending
    // slot clears.
    run->Frame();
    EXPECT_EQ(preview.GetCurrent(), first);
    EXPECT_EQ(preview.GetPending(), nullptr);
    ASSERT_NE(preview.GetRoot(), nullptr);
    EXPECT_EQ(preview.GetModel()->GetScene(), preview.GetRoot());
    ASSERT_EQ(preview.GetRoot()->GetLightQuantity(), 1);
    Du3::Light* light = preview.GetRoot()->GetLight(0);
    EXPECT_EQ(light->GetLightType(), Du3::Light::LT_DIRECTIONAL);
    // The expected direction is (-0.5, 0, -1.5) normalised: 0.25 + 2.25 = 2.5, so each part is
    // divided by sqrt(2.5).
    EXPECT_NEAR(light->GetDVector().x, -0.5f / std::sqrt(2.5f), 1e-6f);
    EXPECT_NEAR(light->GetDVector().z, -1.5f / std::sqrt(2.5f), 1e-6f);
    // The model looks through the camera put into the skier scene by SkierWithCamera.
    EXPECT_EQ(preview.GetModel()->GetCamera(), SkierFixture::Find<Du3::Camera>(first, "cam_guiShape1"));
    auto* bone = SkierFixture::Find<Du3::Bone>(first, "bkn_c");
    ASSERT_TRUE(bone && bone->GetMixer());
    const int menuAnimation = bone->GetMixer()->FindAnimation("menu");
    // FindAnimation gives a negative index when there is no "menu" animation, so the play check
    // needs this first.
    ASSERT_GE(menuAnimation, 0);
    EXPECT_TRUE(bone->GetMixer()->IsPlaying(menuAnimation));

    // A new suit is built behind the skier shown.
    Hold();
    // The suit change while held builds a second skier. For five frames the first one stays
    // current.
    Click("suit_more");
    ASSERT_NE(preview.GetPending(), nullptr);
    Du3::Node* second = preview.GetPending();
    for (int i = 0; i < 5; ++i)
        run->Frame();
    EXPECT_EQ(preview.GetCurrent(), first);
    Release();
    run->Frame();
    EXPECT_EQ(preview.GetCurrent(), second);
    // One child: the new skier replaced the old one under the root rather than joining it.
    ASSERT_EQ(preview.GetRoot()->GetQuantity(), 1);
    EXPECT_EQ(preview.GetRoot()->GetChild(0), second);
    // The model looks through the new skier's camera (the first skier's is gone with it).
    EXPECT_EQ(preview.GetModel()->GetCamera(), SkierFixture::Find<Du3::Camera>(second, "cam_guiShape1"));

    // Leaving stops the animation, hides the scene and closes the advert.
    Du3::Pointer<Du3::Node> shown = preview.GetCurrent();
    // These pointers keep the shown skier and the root alive after leaving clears the preview's
    // own references.
    Du3::Pointer<Du3::Node> root = preview.GetRoot();
    auto* mixer = SkierFixture::Find<Du3::Bone>(shown, "bkn_c")->GetMixer();
    ASSERT_TRUE(mixer->IsPlaying(menuAnimation));
    Click("back");
    EXPECT_STREQ(StateName(), "Du3.StateMenuOptions");
    EXPECT_FALSE(mixer->IsPlaying(menuAnimation));
    EXPECT_TRUE(root->IsCulled());
    EXPECT_EQ(preview.GetCurrent(), nullptr);
    EXPECT_EQ(preview.GetModel(), nullptr);
    // No HUD with the player screen's name may remain open.
    for (int i = 0; i < Gui().GetHUDCount(); ++i)
        EXPECT_NE(Gui().GetHUD(i)->GetName(), StateMenuOptionsPlayer::kHud);
    EXPECT_EQ(menu->GetOptionsPlayerState()->GetHud(), nullptr);
}

TEST_F(SkierPreviewTest, TheSkierShowsInsideTheModelAndTurnsWhileTheButtonIsHeld)
{
    Begin();
    Hold();
    Click("options");
    Click("player");
    StateMenuOptionsPlayer* player = menu->GetOptionsPlayerState();
    GuiModel* model = player->GetPreview().GetModel();
    ASSERT_NE(model, nullptr);
    const GuiRect rect = model->GetScreenRect();
    // The dialog has faded in; no skier yet.
    run->Frame(0.3);
    run->Frame();
    const std::vector<unsigned char> empty = run->ReadFrame();
    Release();
    run->Frame();
    run->Frame();
    const std::vector<unsigned char> shown = run->ReadFrame();
    SaveFrameForViewing(shown, GameInstallation::kWidth, GameInstallation::kHeight, "preview-test-skier");
    // More than 500 pixels change inside the model's rectangle and none outside it.
    EXPECT_GT(Differences(empty, shown, rect, true), 500);
    EXPECT_EQ(Differences(empty, shown, rect, false), 0);

    // Held for a quarter of a second, the turn button turns the skier by an eighth of a turn (half
    // a turn per second).
    float x = 0, y = 0;
    ASSERT_TRUE(driver->Centre(player->GetDialog(), "turn_right", x, y));
    driver->Pointer(x, y);
    // Pressing sets the turn to 1 right away, and letting go sets it back to 0.
    driver->Button(x, y, true);
    EXPECT_EQ(player->GetPreview().GetTurn(), 1);
    // 0.25 s at half a turn per second is 0.125 of a turn, or pi/4. Both cos and sin of pi/4 are
    // sqrt(0.5), which gives the matrix entries checked below.
    run->Frame(0.25);
    driver->Button(x, y, false);
    EXPECT_EQ(player->GetPreview().GetTurn(), 0);
    run->Frame();
    const std::vector<unsigned char> turned = run->ReadFrame();
    SaveFrameForViewing(turned, GameInstallation::kWidth, GameInstallation::kHeight, "preview-test-turned");
    EXPECT_GT(Differences(shown, turned, rect, true), 200);
    const Matrix3 rotation = player->GetPreview().GetCurrent()->GetLocalRotate();
    EXPECT_NEAR(rotation(0, 2), std::sqrt(0.5f), 1e-5f); // pi / 4 about y
    EXPECT_NEAR(rotation(0, 0), std::sqrt(0.5f), 1e-5f);
    run->Frame();
    // A further frame without the button leaves the rotation exactly as it was.
    EXPECT_EQ(player->GetPreview().GetCurrent()->GetLocalRotate(), rotation); // standing again
}

TEST_F(SkierPreviewTest, TheTrackSelectionShowsTheSameSkier)
{
    Begin();
    Click("play");
    Click("training");
    ASSERT_STREQ(StateName(), "Du3.StateMenuTrackSelection");
    StateMenuTrackSelection* tracks = menu->GetTrackSelectionState();
    // The preview here builds without Hold, so the test waits until it has a current skier.
    ASSERT_TRUE(run->FramesUntil([&] { return tracks->GetPreview().GetCurrent() != nullptr; }));
    ASSERT_NE(tracks->GetHud(), nullptr);
    EXPECT_EQ(tracks->GetHud()->GetName(), StateMenuTrackSelection::kHud);
    Du3::Pointer<Du3::Node> root = tracks->GetPreview().GetRoot();
    Click("player");
    ASSERT_STREQ(StateName(), "Du3.StateMenuOptionsPlayer");
    // Going to the player screen from track selection hides the track selection's preview scene.
    EXPECT_TRUE(root->IsCulled());
    EXPECT_TRUE(menu->GetOptionsPlayerState()->IsFromTrackSelection());
    Click("back");
    EXPECT_STREQ(StateName(), "Du3.StateMenuTrackSelection");
}

TEST_F(SkierPreviewTest, AWalkThroughTheOptionsLeavesTheProfileFileAsThePlayerLeftIt)
{
    Begin();
    Click("options");
    Click("profiles");
    Click("add");
    // Creates a profile named Anna, which becomes the active one checked in the file.
    driver->Type(L"Anna");
    ClickInBox("okay");
    Click("player");
    ASSERT_STREQ(StateName(), "Du3.StateMenuOptionsPlayer");
    const int suit = menu->GetOptionsPlayerState()->GetLook().suitStyle;
    Click("suit_more");
    const int chosen = menu->GetOptionsPlayerState()->GetLook().suitStyle;
    // The suit style steps through three values and wraps, so style 2 becomes 0.
    EXPECT_EQ(chosen, (suit + 1) % 3);
    Click("back");
    ASSERT_STREQ(StateName(), "Du3.StateMenuOptions");
    Click("control");
    StateMenuOptionsControl* controls = menu->GetOptionsControlState();
    Click("key_carve");
    ASSERT_NE(controls->GetMonolog(), nullptr);
    run->Frame();
    // The key is fed as raw SDL events, down then up, with a frame after each. The remap dialog
    // opened by key_carve then reads them and shows "X".
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_X;
    SDL_PushEvent(&event);
    run->Frame();
    event.type = SDL_KEYUP;
    SDL_PushEvent(&event);
    run->Frame();
    EXPECT_EQ(controls->GetDialog()->GetElementText("key_carve"), L"X");
    Click("back");
    // Two backs lead from the control screen through the options to the main menu, by which time
    // the profile file has been written.
    Click("back");
    ASSERT_STREQ(StateName(), "Du3.StateMenuMain");
    const std::string file = ReadFileBytes(installation.UserFile("ProfileConfig.xml"));
    EXPECT_NE(file.find("active=\"Anna\""), std::string::npos) << file;
    // The file read back: Anna's outfit and key as the player left them.
    TiXmlDocument document;
    document.Parse(file.c_str());
    const TiXmlElement* anna = nullptr;
    // Scans every profile element for id "Anna", keeping the last one that matches.
    for (const TiXmlElement* profile = document.RootElement()->FirstChildElement("profile"); profile;
         profile = profile->NextSiblingElement("profile"))
        if (std::string(profile->Attribute("id")) == "Anna")
            anna = profile;
    ASSERT_NE(anna, nullptr);
    ASSERT_NE(anna->FirstChildElement("player"), nullptr);
    EXPECT_EQ(std::string(anna->FirstChildElement("player")->Attribute("suitstyle")), std::to_string(chosen));
    ASSERT_NE(anna->FirstChildElement("keyboard"), nullptr);
    // The carve key is stored as the SDL scancode number, not as the letter.
    EXPECT_EQ(std::string(anna->FirstChildElement("keyboard")->Attribute("carve")), std::to_string(SDL_SCANCODE_X));
}

} // namespace
