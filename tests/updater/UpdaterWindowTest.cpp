/*
 * Drives a real UpdaterWindow under SDL's offscreen video driver, with a controller attached to a
 * FakeUpdateRun. The window is both the controller's view and the source of its input. Mouse and
 * window events go in through HandleEvent, a drawn frame is read back with ReadFrame, and RunLoop
 * steps the controller until the run closes.
 */
#include "tests/updater/FakeUpdateRun.h"

#include "tools/updater/UpdaterStrings.h"
#include "tools/updater/UpdaterWindow.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

namespace {

class UpdaterWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable is set before Create so that SDL chooses the offscreen driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        LoadUpdaterStrings("en");
        window = UpdaterWindow::Create(true, SKIRACE_UPDATER_FONT);
        ASSERT_NE(window, nullptr);
    }

    FakeUpdateRun run{{{UpdaterState::VersionFile}}};
    RecordingRunEnd end;
    std::unique_ptr<UpdaterWindow> window;
};

// Builds a left-button event at (x, y); the same struct serves for a press and a release.
SDL_Event MouseButton(Uint32 type, int x, int y)
{
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
    return event;
}

} // namespace

TEST_F(UpdaterWindowTest, LayoutOfTheClientArea)
{
    const UpdaterWindowLayout& layout = window->GetLayout();
    EXPECT_EQ(layout.status, (UpdaterRect{10, 10, 300, 50}));
    EXPECT_EQ(layout.progress, (UpdaterRect{10, 60, 300, 30}));
    EXPECT_EQ(layout.info, (UpdaterRect{10, 120, 145, 30}));
    EXPECT_EQ(layout.button, (UpdaterRect{165, 120, 145, 30}));
    EXPECT_EQ(window->GetButtonText(), L"Skip");
    EXPECT_EQ(window->GetStatusText(), L"Checking Version");
}

TEST_F(UpdaterWindowTest, ProgressBarShowsTheReceivedShare)
{
    UpdaterWindowController controller(&run, true, *window, end, nullptr);
    // Attach links the window back to the controller, so the window's events reach it.
    window->Attach(&controller);
    run.totalBytes = 4000;
    run.receivedBytes = 1000;
    run.elapsedMs = 3000;
    controller.Step();
    window->Draw();

    std::vector<uint8_t> frame;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(window->ReadFrame(frame, width, height));
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 160);
    // Each pixel is four bytes and each row is width pixels long; a pixel counts as filled when
    // its first three bytes equal the progress grey.
    auto grey = [&](int x, int y) {
        const uint8_t* p = &frame[(static_cast<size_t>(y) * width + x) * 4];
        return p[0] == UpdaterWindow::kProgressGrey && p[1] == UpdaterWindow::kProgressGrey &&
               p[2] == UpdaterWindow::kProgressGrey;
    };
    // Inside the sunken edge the bar is 296 pixels wide; a quarter of it is filled.
    for (int y : {62, 75, 87}) {
        int filled = 0;
        for (int x = 0; x < width; ++x)
            filled += grey(x, y) ? 1 : 0;
        // The bar is 300 × 30 at (10, 60) with a 2-pixel edge, so the fill runs over rows 62 to 87
        // from x = 12: 296 × 1000 / 4000 = 74 pixels, up to x = 85.
        EXPECT_EQ(filled, 74) << "row " << y;
        EXPECT_TRUE(grey(12, y));
        EXPECT_TRUE(grey(85, y));
        EXPECT_FALSE(grey(86, y));
    }
    EXPECT_FALSE(grey(12, 61));
    EXPECT_FALSE(grey(12, 88));
    // 3 seconds for 1000 of 4000 bytes: 3000 × 3 / 1000 = 9, plus one gives 0:10, at 1000 / 3 =
    // 333 B/s.
    EXPECT_EQ(window->GetInfoText(), L"Remaining 0:10\n0 KB, 333 B/s");
}

TEST_F(UpdaterWindowTest, TheButtonEndsTheRunAndStartsTheGame)
{
    UpdaterWindowController controller(&run, true, *window, end, nullptr);
    window->Attach(&controller);
    const UpdaterRect button = window->GetLayout().button;
    window->HandleEvent(MouseButton(SDL_MOUSEBUTTONDOWN, button.x + 5, button.y + 5));
    // Released outside, the press is withdrawn.
    window->HandleEvent(MouseButton(SDL_MOUSEBUTTONUP, 5, 5));
    EXPECT_FALSE(window->IsClosed());
    window->HandleEvent(MouseButton(SDL_MOUSEBUTTONDOWN, button.x + 5, button.y + 5));
    window->HandleEvent(MouseButton(SDL_MOUSEBUTTONUP, button.x + 10, button.y + 10));
    // A press and a release both on the button close the window and the controller and choose the
    // game.
    EXPECT_TRUE(window->IsClosed());
    EXPECT_TRUE(controller.IsClosed());
    EXPECT_EQ(end.programSet, 1);
}

TEST_F(UpdaterWindowTest, ClosingTheWindowStartsNothing)
{
    UpdaterWindowController controller(&run, true, *window, end, nullptr);
    window->Attach(&controller);
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    window->HandleEvent(event);
    EXPECT_TRUE(window->IsClosed());
    EXPECT_EQ(end.programSet, 0);
    // Closing the window counts as stopped, gives code 2, and starts no program.
    EXPECT_EQ(controller.GetCheckCode(), 2);
}

TEST_F(UpdaterWindowTest, RunLoopStepsUntilTheRunCloses)
{
    FakeUpdateRun finishing({{UpdaterState::VersionFile}, {UpdaterState::VersionKnown}, {UpdaterState::Done}});
    UpdaterWindowController controller(&finishing, true, *window, end, nullptr);
    window->Attach(&controller);
    // RunLoop returns once the Done step closes the run, after three steps, with the game chosen.
    window->RunLoop();
    EXPECT_EQ(finishing.runs, 3);
    EXPECT_EQ(end.programSet, 1);
}
