// The race's panels and dialogs from the shipped GUI description, drawn offscreen at the game
// window's size: every text they are given shows all of its ink over the pictures it stands on
// (the pictures' dark edges have the texts' colour and would swallow what lies on them), and the
// replay's buttons stay clear of the player's panel.
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiText.h"
#include "tests/game/race/BuiltGameGui.h"
#include "tests/support/FrameForViewing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800, kHeight = 600;
// A colour difference (summed over red, green and blue) that reads: the texts' dark blue on the
// pictures' dark blue edges differs by about 50, on their light inside by about 500.
constexpr int kLegible = 120;

class RacePanelPixelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(built.Open());
        ASSERT_TRUE(window.Open(kWidth, kHeight, "race panel test"));
        ASSERT_TRUE(gui.Bind(*window.renderer));
    }
    void TearDown() override { built.Close(); }

    std::vector<unsigned char> Draw(const std::string& name)
    {
        // Past any fade-in.
        time += 1.0;
        std::vector<unsigned char> frame = window.DrawOverGrey(gui, time);
        SaveFrameForViewing(frame, kWidth, kHeight, name);
        return frame;
    }
    static bool Legible(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, size_t i)
    {
        return std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > kLegible;
    }

    BuiltGameGui built;
    GameGui& gui = built.gui;
    OffscreenGuiWindow window;
    double time = 0;
};

struct ShownText {
    bool hud;
    const char* dialog;
    int horizontal, vertical;
    const char* element;
    const wchar_t* text;
};

// Where the race shows them: the HUD panels at the bottom right, the training result centred.
// The times are as long as the game writes them there (a leading blank or sign); the names fit
// their elements (a longer word runs past any element).
const ShownText kShownTexts[] = {
    {true, "PlayerName", 2, 2, "time", L" 0:13.116"},
    {true, "PlayerName", 2, 2, "name", L"1. Player12"},
    {true, "PlayerTime", 2, 2, "time", L" 0:13.1"},
    {true, "PlayerTime", 2, 2, "time", L" 0:13.116"}, // the end of a replay: the run's time in full
    {true, "PlayerTime", 2, 2, "name", L"Player12"},
    {true, "GhostName", 2, 2, "time", L"+ 1.234"},
    {true, "GhostName", 2, 2, "name", L"Player12"},
    {false, "race_result_train", 1, 1, "rank0", L"1"},
    {false, "race_result_train", 1, 1, "name0", L"Player12"},
    {false, "race_result_train", 1, 1, "time0", L" 0:13.116"},
    {false, "race_result_train", 1, 1, "time1", L" 1:02.345"},
};

TEST_F(RacePanelPixelTest, EveryTextShowsAllOfItsInkOverThePicturesItStandsOn)
{
    for (const ShownText& shown : kShownTexts) {
        SCOPED_TRACE(std::string(shown.dialog) + " " + shown.element);
        GuiDialog* dialog = shown.hud ? gui.OpenHUD(shown.dialog, 0, shown.horizontal, shown.vertical, 0.0f)
                                      : gui.OpenDialog(shown.dialog, false);
        ASSERT_NE(dialog, nullptr);
        dialog->SetPosition(shown.horizontal, shown.vertical, 0.0f);
        ASSERT_NE(dialog->GetElementByID(shown.element, GuiText::TYPE), nullptr);
        const std::string name = std::string("panel_") + shown.dialog + "_" + shown.element;
        const std::vector<unsigned char> without = Draw(name + "_empty");
        dialog->SetText(shown.element, shown.text);
        const std::vector<unsigned char> with = Draw(name);
        // The text's own ink: the same text with every picture of the dialog hidden.
        std::vector<GuiElement*> pictures;
        dialog->ForEach([&](GuiElement* element) {
            if (element->IsDerived(GuiImage::TYPE) && !element->IsInvisible())
                pictures.push_back(element);
        });
        for (GuiElement* picture : pictures)
            picture->SetInvisible(true);
        const std::vector<unsigned char> bare = Draw(name + "_bare");
        dialog->SetText(shown.element, L"");
        const std::vector<unsigned char> bareEmpty = Draw(name + "_bare_empty");
        ASSERT_EQ(bare.size(), with.size());
        int ink = 0, hidden = 0;
        for (size_t i = 0; i + 3 < bare.size(); i += 4)
            if (Legible(bare, bareEmpty, i)) {
                ++ink;
                hidden += Legible(with, without, i) ? 0 : 1;
            }
        ASSERT_GT(ink, 20);
        // Even a colon has a dozen such pixels.
        EXPECT_LE(hidden, 3) << hidden << " of " << ink << " ink pixels do not show";
        gui.CloseDialog(dialog, 0);
    }
}

TEST_F(RacePanelPixelTest, TheReplaysButtonsStayClearOfThePlayersPanel)
{
    GuiDialog* player = gui.OpenHUD("PlayerName", 0, 2, 2, 0.0f);
    ASSERT_NE(player, nullptr);
    GuiDialog* replay = gui.OpenDialog("replay", false);
    ASSERT_NE(replay, nullptr);
    replay->SetPosition(0, 2, 0.0f);
    Draw("panel_replay_and_player");
    const GuiRect panel = player->GetElementByID("ground")->GetScreenRect();
    int buttons = 0;
    replay->ForEach([&](GuiElement* element) {
        if (element->IsInvisible())
            return;
        ++buttons;
        const GuiRect r = element->GetScreenRect();
        const bool apart = r.x + r.width <= panel.x || panel.x + panel.width <= r.x || r.y + r.height <= panel.y ||
                           panel.y + panel.height <= r.y;
        EXPECT_TRUE(apart) << element->GetID().c_str() << " at x " << r.x << ".." << r.x + r.width
                           << " overlaps the panel from x " << panel.x;
    });
    EXPECT_EQ(buttons, 3);
}

} // namespace
