/*
 * Tests run the game from its start through the splash mode and the loading screen. They cover the
 * splash states' type records, each picture's fade timing, which numbered pictures show, and the
 * ways out to the menu by a key or a missing picture. SplashTest::Start makes a new GameRun and
 * requires the splash mode to be current. NextPicture runs up to ten frames until the fading state
 * starts or another mode takes over. ConfigWithSplashes rewrites the Demo group of the default
 * configuration to list chosen pictures. LoadingScreenTest swaps the loading screen's sleeper for
 * a counter and puts back null afterwards, so its updates can be counted without waiting.
 */
#include "game/app/Game.h"
#include "game/app/GameGui.h"
#include "game/app/GameProfile.h"
#include "game/app/GameProfileConfig.h"
#include "game/menu/LoadingScreen.h"
#include "game/menu/MenuMode.h"
#include "game/menu/SplashMode.h"
#include "game/menu/StateMenuMain.h"
#include "game/menu/StateSplashMode.h"
#include "platform/engine/KeyEvent.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/gui/GuiDialog.h"
#include "platform/render/ScreenImage.h"
#include "tests/support/GameInstallation.h"
#include "tests/support/GameRun.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <string>

namespace {

// The configuration with the splash pictures of these numbers.
std::string ConfigWithSplashes(std::initializer_list<int> numbers)
{
    // One texture element per number. For {1, 3} that gives entries for splash1 and splash3 only.
    std::string textures;
    for (int number : numbers)
        textures += "      <texture id=\"splash" + std::to_string(number) + "\" imagefilename=\"gui/splash" +
                    std::to_string(number) + ".jpg\" alphafilename=\"\"/>\n";
    const std::string config = GameInstallation::DefaultAppConfig();
    // The first group is the Demo group's opening line and the second its closing tag. The lazy
    // [^]*? matches anything between them, newlines included, and the replacement keeps both
    // groups with the new textures in place of the old content.
    const std::regex group("(<replacementgroup edition=\"Demo\">\n)[^]*?(    </replacementgroup>)");
    return std::regex_replace(config, group, "$1" + textures + "$2");
}

class SplashTest : public ::testing::Test {
protected:
    void Start()
    {
        run = std::make_unique<GameRun>();
        ASSERT_TRUE(run->Start());
        splash = run->GetGame().GetSplashMode();
        ASSERT_EQ(run->CurrentMode(), splash);
    }
    const char* StateName() const { return splash->GetState()->GetType().GetName(); }
    // Frames until the splash fades its next picture (false when the menu came instead).
    bool NextPicture()
    {
        // FramesUntil returns whether the condition held within 10 frames. The result is true only
        // if the splash is still the mode, so reaching the menu instead gives false.
        return run->FramesUntil([&] { return run->CurrentMode() != splash || splash->GetState() == splash->GetFadingState(); },
                                10) &&
               run->CurrentMode() == splash;
    }

    GameInstallation installation;
    std::unique_ptr<GameRun> run;
    SplashMode* splash = nullptr;
};

TEST_F(SplashTest, StatesCarryTheirTypeRecords)
{
    Start();
    EXPECT_STREQ(StateSplashMode::TYPE.GetName(), "StateSplashMode");
    EXPECT_TRUE(StateSplashMode::TYPE.IsDerived(ModeState::TYPE));
    EXPECT_STREQ(splash->GetInitState()->GetType().GetName(), "StateSplashModeInit");
    EXPECT_STREQ(splash->GetLoadingState()->GetType().GetName(), "StateSplashModeLoading");
    EXPECT_STREQ(splash->GetFadingState()->GetType().GetName(), "StateSplashModeFading");
    // Every one of the three states must derive from StateSplashMode.
    for (ModeState* state : {static_cast<ModeState*>(splash->GetInitState()), static_cast<ModeState*>(splash->GetLoadingState()),
                             static_cast<ModeState*>(splash->GetFadingState())})
        EXPECT_TRUE(state->IsDerived(StateSplashMode::TYPE));
    EXPECT_STREQ(StateName(), "StateSplashModeInit");
}

TEST_F(SplashTest, EachPictureFadesInHoldsAndFadesOut)
{
    Start();
    ASSERT_TRUE(NextPicture());
    ScreenImage* first = splash->GetImage();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(splash->GetImageCount(), 1);
    EXPECT_FLOAT_EQ(first->GetAlpha(), 0.0f);
    // Each row is one frame's length, the alpha expected after it, and the state then current.
    struct Case {
        double dt;
        float alpha;
        const char* state;
    };
    // Tracing the clock: the 5 s frame is ignored. Two frames of 0.35 s reach 0.7 s and alpha 1.
    // Frames of 1.0 s and 0.6 s hold alpha 1 to 2.3 s. Fading out from 2.3 s, 2.65 s gives 0.5 and
    // 2.95 s gives 0.05 / 0.7 = 1/14. Reaching 3.0 s moves to loading.
    const Case cases[] = {
        // The first fading frame does not count, however long it took.
        {5.0, 0.0f, "StateSplashModeFading"},
        {0.35, 0.5f, "StateSplashModeFading"},
        {0.35, 1.0f, "StateSplashModeFading"},
        {1.0, 1.0f, "StateSplashModeFading"},
        {0.6, 1.0f, "StateSplashModeFading"},
        {0.35, 0.5f, "StateSplashModeFading"},
        {0.3, 1.0f / 14.0f, "StateSplashModeFading"},
        // At 3.0 s the next picture is due; the alpha is left as it was.
        {0.05, 1.0f / 14.0f, "StateSplashModeLoading"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(run->Frame(c.dt));
        EXPECT_NEAR(first->GetAlpha(), c.alpha, 1e-5) << splash->GetFadingState()->GetClock();
        EXPECT_STREQ(StateName(), c.state) << splash->GetFadingState()->GetClock();
    }
    // The second picture replaces the first, transparent at first.
    ASSERT_TRUE(run->Frame());
    EXPECT_STREQ(StateName(), "StateSplashModeFading");
    EXPECT_EQ(splash->GetImageCount(), 2);
    ASSERT_NE(splash->GetImage(), nullptr);
    EXPECT_FLOAT_EQ(splash->GetImage()->GetAlpha(), 0.0f);
    // After the last picture the menu takes over, and the splash lets its picture go.
    ASSERT_TRUE(run->FramesUntil([&] { return run->CurrentMode() != splash; }, 200));
    EXPECT_EQ(run->CurrentMode(), run->GetGame().GetMenuMode());
    EXPECT_EQ(splash->GetImage(), nullptr);
}

TEST_F(SplashTest, PicturesAreNumberedFromOneAndAGapEndsThem)
{
    struct Case {
        std::initializer_list<int> numbers;
        int shown;
    };
    // Pictures count up from 1 until the first missing number: {1, 3} shows one, and {2, 3} shows
    // none since there is no 1.
    const Case cases[] = {{{}, 0}, {{1}, 1}, {{1, 3}, 1}, {{2, 3}, 0}, {{1, 2}, 2}};
    for (const Case& c : cases) {
        installation.SetAppConfig(ConfigWithSplashes(c.numbers));
        Start();
        int shown = 0;
        while (NextPicture()) {
            ++shown;
            // Waits for the fade to end, so the next NextPicture call finds a new picture and does
            // not count this one twice.
            ASSERT_TRUE(run->FramesUntil([&] { return splash->GetState() != splash->GetFadingState(); }, 200));
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(run->CurrentMode(), run->GetGame().GetMenuMode());
        // Each case needs a fresh run, because the configuration is read at start.
        run.reset();
    }
}

TEST_F(SplashTest, AMissingPictureEndsThePicturesWithAWarning)
{
    // Without splash1 no picture can be shown; the test expects the menu and a warning naming the
    // file.
    installation.Remove("gui/splash1.jpg");
    LogCapture log;
    Start();
    EXPECT_FALSE(NextPicture());
    EXPECT_EQ(run->CurrentMode(), run->GetGame().GetMenuMode());
    EXPECT_TRUE(log.Contains(L"splash picture gui/splash1.jpg is missing"));
}

TEST_F(SplashTest, AnyKeyGoesToTheMenu)
{
    struct Case {
        int device;
        bool down;
    };
    // Devices 0, 1 and 3, both key down and key up: each of these ends the splash.
    for (const Case& c : {Case{0, true}, Case{0, false}, Case{1, true}, Case{3, false}}) {
        Start();
        ASSERT_TRUE(NextPicture());
        run->GetSystem().PostEvent(std::make_unique<KeyEvent>(c.device, 'a', L'a', c.down));
        ASSERT_TRUE(run->Frame());
        EXPECT_EQ(run->CurrentMode(), run->GetGame().GetMenuMode()) << c.device << c.down;
        EXPECT_EQ(splash->GetImage(), nullptr);
        run.reset();
    }
}

// Counts the loading screen's sleeps instead of sleeping.
int gSleeps = 0;
int gSleptMilliseconds = 0;
// Stands in for the loading screen's sleep; it adds to the counters instead of waiting.
void CountSleep(int milliseconds)
{
    ++gSleeps;
    gSleptMilliseconds += milliseconds;
}

class LoadingScreenTest : public SplashTest {
protected:
    void SetUp() override { LoadingScreen::SetSleeper(&CountSleep); }
    void TearDown() override { LoadingScreen::SetSleeper(nullptr); }

    // The culled state of the frames: the shown frame's index, -1 when none or more than one shows.
    static int ShownFrame(Du3::Node* scene)
    {
        // Returns a child's index only when exactly that one child is unculled. With child 5 alone
        // shown it returns 5; with none or two shown it returns -1.
        int shown = -1, count = 0;
        for (int i = 0; i < scene->GetQuantity(); ++i) {
            if (!scene->GetChild(i)->IsCulled()) {
                shown = i;
                ++count;
            }
        }
        return count == 1 ? shown : -1;
    }
};

TEST_F(LoadingScreenTest, ShowsTheFrameOfTheSecondAndSleepsAMillisecondEachUpdate)
{
    Start();
    LoadingScreen* loading = run->GetGame().GetLoadingScreen();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(run->GetGame().GetLoadingScreen(), loading);
    ASSERT_EQ(loading->GetFrameQuantity(), 12);
    // The scene is the loading animation under the picture's node.
    auto* scene = Du3::DynamicCast<Du3::Node>(loading->GetNode()->GetChild(1));
    ASSERT_NE(scene, nullptr);
    EXPECT_FLOAT_EQ(scene->GetLocalScale(), 0.06f);
    EXPECT_FLOAT_EQ(scene->GetLocalTranslate().x, 0.905f);
    EXPECT_FLOAT_EQ(scene->GetLocalTranslate().y, 0.87f);
    // The frame is the whole seconds elapsed modulo 12: 5.5 gives 5, 12.0 gives 0, and 25.2 gives
    // 25 mod 12 = 1.
    const std::pair<double, int> cases[] = {{0.0, 0}, {0.99, 0}, {1.0, 1}, {5.5, 5}, {11.9, 11}, {12.0, 0}, {25.2, 1}};
    for (const auto& [time, frame] : cases) {
        gSleeps = gSleptMilliseconds = 0;
        loading->Update(time);
        EXPECT_EQ(loading->GetCurrentFrame(), frame) << time;
        EXPECT_EQ(ShownFrame(scene), frame) << time;
        // Each Update sleeps exactly once, for 1 ms.
        EXPECT_EQ(gSleeps, 1);
        EXPECT_EQ(gSleptMilliseconds, 1);
    }
}

TEST_F(LoadingScreenTest, AScenelessOrPartialAnimationHasFewerFrames)
{
    // A scene with ten of the twelve frames, without 3 and 9.
    installation.Write("gui/partial.wmof", GameInstallation::LoadingScene({0, 1, 2, 4, 5, 6, 7, 8, 10, 11}));
    Start();
    LoadingScreen partial("gui", "partial", nullptr, 1.0f);
    EXPECT_EQ(partial.GetFrameQuantity(), 10);
    partial.Update(3.0);
    // With ten frames, time 3.0 gives frame 3.
    EXPECT_EQ(partial.GetCurrentFrame(), 3);
    LogCapture log;
    LoadingScreen none("gui", "missing", nullptr, 1.0f);
    EXPECT_EQ(none.GetFrameQuantity(), 0);
    gSleeps = 0;
    // A screen with no scene has zero frames, yet its Update still sleeps once.
    none.Update(4.0);
    EXPECT_EQ(gSleeps, 1);
}

TEST_F(LoadingScreenTest, HintsFollowOneAnotherAndWrapToTheFirst)
{
    Start();
    Game& game = run->GetGame();
    LoadingScreen* loading = game.GetLoadingScreen();
    GameProfile* profile = game.GetActiveProfile();
    GuiSystem& gui = *game.GetGui();
    struct Case {
        int stored, shown;
    };
    // ShowHint advances the stored hint by one and writes it back. Stored 2 shows 3, and stored 4
    // wraps to 0; negative and INT_MAX values also give 0.
    for (const Case& c : {Case{2, 3}, Case{4, 0}, Case{0, 1}, Case{-7, 0}, Case{INT_MAX, 0}}) {
        profile->SetHint(c.stored);
        loading->ShowHint();
        EXPECT_EQ(profile->GetHint(), c.shown) << c.stored;
        std::wstring expected;
        ASSERT_TRUE(gui.GetText(expected, String("hint" + std::to_string(c.shown))));
        EXPECT_EQ(loading->GetHintText(), expected);
        GuiDialog* hud = loading->GetHintHud();
        ASSERT_NE(hud, nullptr);
        EXPECT_EQ(hud->GetName(), "loading_hint");
        EXPECT_EQ(hud->GetElementText("hint"), expected);
        // The HUD is closed and cleared before the next case, so each case opens its own.
        gui.CloseDialog(hud, 0);
        loading->ClearHintHud();
    }
    // Without an active profile there is no hint.
    game.GetProfileConfig()->SetActive("nobody");
    loading->ShowHint();
    EXPECT_EQ(loading->GetHintHud(), nullptr);
}

TEST_F(LoadingScreenTest, TheMenusLoadingClosesAHintLeftOpen)
{
    Start();
    Game& game = run->GetGame();
    LoadingScreen* loading = game.GetLoadingScreen();
    loading->ShowHint();
    GuiDialog* hud = loading->GetHintHud();
    ASSERT_NE(hud, nullptr);
    // Switching to the menu mode must close the hint left open by the line above.
    game.SetMode(game.GetMenuMode());
    MenuMode* menu = game.GetMenuMode();
    ASSERT_TRUE(run->FramesUntil([&] { return menu->GetState() == menu->GetMainState(); }));
    EXPECT_EQ(loading->GetHintHud(), nullptr);
    EXPECT_FALSE(game.GetGui()->IsOpen(hud));
}

}
