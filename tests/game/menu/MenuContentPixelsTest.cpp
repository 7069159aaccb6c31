/*
 * Drives the game's menu on the generated content at 640x480 and saves a picture of each options
 * screen, the new-profile box, the key capture, the player preview and the track selection. It
 * clicks through the current menu state's dialog with a GuiTestDriver and runs a frame after each
 * click. Before saving, it runs two more frames so the screen has settled. A pixel count over the
 * middle of the player preview checks that the skier is drawn.
 */
#include "game/app/GameGui.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuMain.h"
#include "game/menu/StateMenuMode.h"
#include "game/menu/StateMenuOptionsPlayer.h"
#include "game/menu/StateMenuTrackSelection.h"
#include "platform/engine/KroSystem.h"
#include "platform/gui/GuiText.h"
#include "tests/platform/render/GlTestScene.h"
#include "tests/support/FrameForViewing.h"
#include "tests/support/GameInstallation.h"
#include "tests/support/GameRun.h"
#include "tests/support/GuiTestDriver.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The options screens and the skier preview on the generated content, saved for a person to look
// at (SKIRACE_TEST_FRAMES names the folder); a few pixels say that the skier stands in the preview.
TEST(SkierPreviewContent, TheOptionsScreensOnTheGeneratedContent)
{
    // The test is skipped, not failed, when the generated skier scene was never built.
    if (!std::filesystem::exists(std::string(SKIRACE_BUILD_DATA_DIR) + "/scene/skier/skier.wmof"))
        GTEST_SKIP() << "no generated content";
    GameInstallation installation;
    installation.SetOptions(R"(<option id="resolution" value="640x480"/>)");
    // The file root is set to the build's data folder, so the game started below reads the
    // generated scenes.
    KroSystem::GetFileIO().SetRoot(SKIRACE_BUILD_DATA_DIR);
    GameRun run("-edition 1 -language en -initialmode menumode");
    ASSERT_TRUE(run.Start());
    MenuMode* menu = run.GetGame().GetMenuMode();
    ASSERT_TRUE(run.FramesUntil([&] { return menu->GetState() == menu->GetMainState(); }, 3000));
    GuiTestDriver driver(*run.GetGame().GetGui());
    // Clicks an element of the current menu state's dialog. It fails, naming the id, when the
    // state is not a StateMenuMode or the click finds nothing, and then runs one frame so the new
    // state is entered.
    auto click = [&](const char* id) {
        auto* state = dynamic_cast<StateMenuMode*>(menu->GetState());
        ASSERT_TRUE(state && driver.Click(state->GetDialog(), id)) << id;
        run.Frame();
    };
    // Runs a frame with 0.3 passed to it and then an ordinary frame before the frame is read and
    // saved under the name.
    auto keep = [&](const char* name) {
        run.Frame(0.3);
        run.Frame();
        SaveFrameForViewing(run.ReadFrame(), 640, 480, name);
    };
    click("options");
    click("profiles");
    keep("options-profiles");
    click("add");
    driver.Type(L"Anna");
    keep("options-profiles-new");
    // The new-profile box is the top dialog over the profiles screen, so its cancel is clicked
    // there rather than through the state's dialog.
    ASSERT_TRUE(driver.Click(run.GetGame().GetGui()->GetTopDialog(), "cancel"));
    run.Frame();
    click("back");
    click("sound");
    keep("options-sound");
    click("back");
    click("control");
    keep("options-controls");
    click("key_jump");
    keep("options-controls-capture");
    // Escape gives the capture up.
    SDL_Event escape{};
    escape.type = SDL_KEYDOWN;
    escape.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&escape);
    // A frame is run after the key-down and after the key-up, so each is handled in a frame of its
    // own.
    run.Frame();
    escape.type = SDL_KEYUP;
    SDL_PushEvent(&escape);
    run.Frame();
    click("back");
    click("player");
    StateMenuOptionsPlayer* player = menu->GetOptionsPlayerState();
    ASSERT_TRUE(run.FramesUntil([&] { return player->GetPreview().GetCurrent() != nullptr; }, 3000));
    keep("options-player");
    // The rect is in screen fractions and is scaled by 640 below. For example, rect.x 0.25 gives
    // pixel column 160, and the corner sample is taken at 162.
    const GuiRect rect = player->GetPreview().GetModel()->GetScreenRect();
    const std::vector<unsigned char>& frame = run.ReadFrame();
    // The skier stands in the middle of the preview: its pixels differ from the preview's corners.
    const Rgba corner = PixelAt(frame, 640, int(rect.x * 640) + 2, int(rect.y * 640) + 2);
    int skier = 0;
    // Only the middle 40% of the preview's width is scanned. With rect.x 0.25 and width 0.5, that
    // is columns 224 to 287, over the preview's full height.
    for (int y = int(rect.y * 640); y < int((rect.y + rect.height) * 640); ++y)
        for (int x = int((rect.x + rect.width * 0.3f) * 640); x < int((rect.x + rect.width * 0.7f) * 640); ++x)
            skier += !Near(PixelAt(frame, 640, x, y), corner, 12);
    // More than 1000 pixels in that strip must differ from the corner colour by more than 12.
    EXPECT_GT(skier, 1000);
    click("back");
    click("back");
    click("play");
    click("training");
    // Training leads to the track selection, whose preview is loaded only after a few frames.
    ASSERT_TRUE(run.FramesUntil(
        [&] { return menu->GetTrackSelectionState()->GetPreview().GetCurrent() != nullptr; }, 3000));
    keep("track-selection");
}

} // namespace
