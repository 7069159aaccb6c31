#include "game/app/Game.h"
#include "game/menu/MenuMode.h"
#include "game/menu/SplashMode.h"
#include "game/menu/StateMenuMain.h"
#include "platform/engine/KeyEvent.h"
#include "platform/gui/GuiSystem.h"
#include "platform/render/ScreenImage.h"
#include "tests/platform/render/GlTestScene.h"
#include "tests/support/GameInstallation.h"
#include "tests/support/GameRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int kWidth = GameInstallation::kWidth;

Rgba Colour(const unsigned char rgb[3], float alpha = 1.0f)
{
    return {int(rgb[0] * alpha + 0.5f), int(rgb[1] * alpha + 0.5f), int(rgb[2] * alpha + 0.5f), 255};
}

// The colour channels within tolerance (a faded picture leaves the frame's alpha below 255).
bool NearRgb(Rgba a, Rgba b, int tolerance)
{
    a.a = b.a;
    return Near(a, b, tolerance);
}

// The frames a person should look at, kept where SKIRACE_FRAME_DIR points (nowhere by default).
void Keep(GameRun& run, const char* name)
{
    if (const char* folder = std::getenv("SKIRACE_FRAME_DIR"))
        run.SaveFrame(std::string(folder) + "/" + name);
}

TEST(FrontEndPixels, TheSplashFadesInThenTheMenuShowsItsPictureAndButtons)
{
    GameInstallation installation;
    GameRun run;
    ASSERT_TRUE(run.Start());
    SplashMode* splash = run.GetGame().GetSplashMode();
    ASSERT_TRUE(run.FramesUntil([&] { return splash->GetState() == splash->GetFadingState(); }, 10));
    ASSERT_TRUE(run.Frame());
    // Fully transparent on its first frame: the black behind it.
    EXPECT_TRUE(NearRgb(PixelAt(run.ReadFrame(), kWidth, 160, 120), {0, 0, 0, 255}, 1));
    ASSERT_TRUE(run.Frame(0.35));
    const std::vector<unsigned char>& half = run.ReadFrame();
    Keep(run, "splash-half.png");
    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{160, 120}, std::pair{314, 234}})
        EXPECT_TRUE(NearRgb(PixelAt(half, kWidth, x, y), Colour(GameInstallation::kSplash1Colour, 0.5f), 3)) << x << "," << y;
    ASSERT_TRUE(run.Frame(0.35));
    EXPECT_TRUE(NearRgb(PixelAt(run.ReadFrame(), kWidth, 160, 120), Colour(GameInstallation::kSplash1Colour), 2));
    Keep(run, "splash.png");

    run.GetSystem().PostEvent(std::make_unique<KeyEvent>(0, 'a', L'a', true));
    MenuMode* menu = run.GetGame().GetMenuMode();
    ASSERT_TRUE(run.FramesUntil([&] { return menu->GetState() == menu->GetMainState(); }));
    // The dialog fades in over a quarter of a second.
    ASSERT_TRUE(run.Frame(0.3));
    ASSERT_TRUE(run.Frame());
    const std::vector<unsigned char>& shown = run.ReadFrame();
    Keep(run, "menu.png");
    // The menu picture where nothing lies over it.
    EXPECT_TRUE(NearRgb(PixelAt(shown, kWidth, 300, 10), Colour(GameInstallation::kMenuColour), 2));
    EXPECT_TRUE(NearRgb(PixelAt(shown, kWidth, 200, 150), Colour(GameInstallation::kMenuColour), 2));
    // Each button of "mainmenu": its face in the GUI's button colour, its label darker inside it.
    GuiDialog* dialog = menu->GetMainState()->GetDialog();
    ASSERT_NE(dialog, nullptr);
    const Rgba face{153, 178, 204, 255};
    for (const char* id : {"play", "options", "help", "credits", "exit"}) {
        const GuiRect rect = dialog->GetElementByID(id)->GetScreenRect();
        const int x0 = int(rect.x * kWidth) + 1, x1 = int((rect.x + rect.width) * kWidth) - 1;
        const int y0 = int(rect.y * kWidth) + 1, y1 = int((rect.y + rect.height) * kWidth) - 1;
        EXPECT_TRUE(NearRgb(PixelAt(shown, kWidth, x0 + 1, y0 + 1), face, 3)) << id;
        int label = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                label += PixelAt(shown, kWidth, x, y).r < 100;
        EXPECT_GT(label, 10) << id;
    }
}

}
