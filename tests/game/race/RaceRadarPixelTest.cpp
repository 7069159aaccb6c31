// The radar's pixels, drawn offscreen by the game's GUI through the scene renderer: the generated
// demo track's map inside the radar element with the player's marker following the skier, and a
// track without a map, whose radar still draws the marker.
#include "game/race/RaceMode.h"
#include "platform/engine/KroSystem.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiText.h"
#include "platform/render/Display.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/SceneRenderer.h"
#include "tests/game/race/BuiltGameGui.h"
#include "tests/game/race/ScriptedAvatar.h"
#include "tests/support/FrameForViewing.h"
#include "tests/support/ShortDemoTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr int kWidth = 320, kHeight = 240;

struct Pixel {
    int r, g, b;
};

class RaceRadarPixelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(built.Open());
        ASSERT_TRUE(window.Open(kWidth, kHeight, "radar test"));
        scenes = SceneRenderer::Create(*renderer, KroSystem::GetFileIO().GetResourceReader());
        ASSERT_TRUE(scenes);
        ASSERT_TRUE(gui.Bind(*scenes));
        built.system.mpRenderer = scenes.get();
    }
    void TearDown() override
    {
        race.reset();
        built.system.mpRenderer = nullptr;
        built.Close();
    }

    // A race on the track with the radar open and the player's marker on the skier at position.
    void Race(std::unique_ptr<Track> track)
    {
        ASSERT_TRUE(track);
        race = std::make_unique<ScriptedRace>();
        race->SetTrack(std::move(track));
        player = race->AddSkier("player");
        race->SetHudLayout(1, false);
        ASSERT_NE(race->GetRadarPanel(), nullptr);
        auto* model = static_cast<GuiModel*>(race->GetRadarPanel()->GetElementByID("radar", GuiModel::TYPE));
        ASSERT_NE(model, nullptr);
        const GuiRect rect = model->GetScreenRect();
        x0 = int(std::lround(rect.x * kWidth));
        y0 = int(std::lround(rect.y * kWidth));
        x1 = int(std::lround((rect.x + rect.width) * kWidth));
        y1 = int(std::lround((rect.y + rect.height) * kWidth));
    }
    // Draws the GUI over a grey frame with the skier at position.
    void Draw(const Vector3& position, const std::string& name)
    {
        player->Place(position);
        race->UpdateRadar(player, nullptr);
        time += 0.02;
        frame = window.DrawOverGrey(gui, time);
        SaveFrameForViewing(frame, kWidth, kHeight, name);
    }
    Pixel At(int x, int y) const
    {
        const unsigned char* p = &frame[(size_t(y) * kWidth + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    static bool IsGrey(const Pixel& p) { return std::abs(p.r - 128) < 3 && std::abs(p.g - 128) < 3 && std::abs(p.b - 128) < 3; }
    static bool IsMarker(const Pixel& p) { return p.r > 150 && p.g < 90 && p.b < 90; }
    // The mean column of the marker's pixels in the rows of the radar from top to bottom (parts
    // of its height); -1 for none.
    double MarkerColumn(double top, double bottom) const
    {
        double sum = 0;
        int count = 0;
        for (int y = y0 + int((y1 - y0) * top); y < y0 + int((y1 - y0) * bottom); ++y)
            for (int x = x0; x < x1; ++x)
                if (IsMarker(At(x, y))) {
                    sum += x;
                    ++count;
                }
        return count ? sum / count : -1.0;
    }

    BuiltGameGui built;
    GameGui& gui = built.gui;
    OffscreenGuiWindow window;
    std::unique_ptr<GlRenderer>& renderer = window.renderer;
    std::unique_ptr<SceneRenderer> scenes;
    std::unique_ptr<ScriptedRace> race;
    ScriptedAvatar* player = nullptr;
    double time = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::vector<unsigned char> frame;
};

// A skier with a name and one checkpoint time, its own and recorded.
class TimedSkier : public ScriptedAvatar {
public:
    TimedSkier(RaceMode* race, std::wstring name, int time) : ScriptedAvatar(race), mName(std::move(name)), mTime(time) {}
    int GetCheckpointCount() override { return 1; }
    int GetCheckpointTime(int i) override { return i == 0 ? mTime : 0; }
    int GetRecordedCheckpointCount() override { return 1; }
    int GetRecordedCheckpointTime(int i) override { return i == 0 ? mTime : 0; }
    std::wstring GetPlayerName() override { return mName; }
    int GetSpeed() override { return 25000; }

private:
    std::wstring mName;
    int mTime;
};

std::unique_ptr<Track> DemoTrack()
{
    TArray<int> checkpoints;
    for (int position : {100, 200, 312})
        checkpoints.Append(position);
    return Track::Load(ShortDemoTrack::kName, 0, checkpoints);
}

TEST_F(RaceRadarPixelTest, TheDemoTracksMapFillsTheRadarAndThePlayersMarkerFollowsTheSkier)
{
    Race(DemoTrack());
    ASSERT_GT(x1 - x0, 10);
    ASSERT_GT(y1 - y0, 40);
    Draw(Vector3(-12, 0, 150), "radar_demo_left");
    // The map covers the element; beside and below it the frame stays as it was.
    int covered = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            covered += IsGrey(At(x, y)) ? 0 : 1;
    EXPECT_GT(covered, (x1 - x0) * (y1 - y0) * 9 / 10);
    for (int y = y0; y < y1; y += 4)
        EXPECT_TRUE(IsGrey(At(x1 + 2, y))) << y;
    for (int x = x0; x < x1; x += 2)
        EXPECT_TRUE(IsGrey(At(x, y1 + 2))) << x;
    // The rows about z = 150, which no gate, no finish line crosses (the map runs from z = -2
    // to 342).
    const double top = 0.40, bottom = 0.50;
    const double left = MarkerColumn(top, bottom);
    Draw(Vector3(12, 0, 150), "radar_demo_right");
    const double right = MarkerColumn(top, bottom);
    ASSERT_GE(left, 0.0);
    ASSERT_GE(right, 0.0);
    // 24 of the map's 43 units across: more than half the element's width to the right.
    EXPECT_GT(right - left, 0.45 * (x1 - x0));
}

TEST_F(RaceRadarPixelTest, ARadarWithoutAMapStillDrawsTheMarker)
{
    auto track = std::make_unique<Track>();
    Du3::Pointer<Du3::Node> root = new Du3::Node;
    root->SetName("SceneRoot");
    track->SetSceneRoot(root);
    Race(std::move(track));
    auto* model = static_cast<GuiModel*>(race->GetRadarPanel()->GetElementByID("radar", GuiModel::TYPE));
    const float* frustum = model->GetViewCamera()->GetFrustum();
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(std::isfinite(frustum[i]));
    // The skier where the view's centre is: the marker's mark fills the small view.
    Draw(Vector3(0.5f * (frustum[0] + frustum[1]), 0, 0.5f * (frustum[2] + frustum[3])), "radar_without_map");
    int marker = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            marker += IsMarker(At(x, y)) ? 1 : 0;
    EXPECT_GT(marker, (x1 - x0) * (y1 - y0) / 2);
    EXPECT_TRUE(IsGrey(At(x1 + 2, (y0 + y1) / 2)));
}

TEST_F(RaceRadarPixelTest, TheSplitLayoutShowsTheGhostsLeadOnGreenAboveThePlayersPanel)
{
    Race(DemoTrack());
    auto* ghost = static_cast<TimedSkier*>(race->Add(new TimedSkier(race.get(), L"Ghost", 20400)));
    auto* runner = static_cast<TimedSkier*>(race->Add(new TimedSkier(race.get(), L"Anna", 20000)));
    race->SetHudLayout(3, true);
    GuiDialog* ghostPanel = race->GetGhostPanel();
    GuiDialog* playerPanel = race->GetPlayerPanel();
    ASSERT_TRUE(ghostPanel && playerPanel && race->GetSpeedPanel());
    // The player passed the first checkpoint (at 100) at 20.000 s, the ghost 0.4 s later.
    runner->Place(Vector3(0, 0, 110));
    int k = -1, splitStart = 20100, shown = 0, speed = 0;
    race->UpdateRacePanels(runner, ghost, k, splitStart, shown, 20500, 0.02, speed, nullptr);
    Draw(Vector3(0, 0, 110), "hud_split_layout");
    const GuiRect ground = ghostPanel->GetElementByID("bg1")->GetScreenRect();
    const GuiRect player0 = playerPanel->GetScreenRect();
    EXPECT_LT(ground.y + ground.height, player0.y + 1e-4f) << "the ghost's panel sits above the player's";
    int green = 0;
    for (int y = int(ground.y * kWidth); y < int((ground.y + ground.height) * kWidth); ++y)
        for (int x = int(ground.x * kWidth); x < int((ground.x + ground.width) * kWidth); ++x) {
            const Pixel p = At(x, y);
            green += p.g > 200 && p.r < 120 && p.b < 120 ? 1 : 0;
        }
    EXPECT_GT(green, int(ground.width * kWidth * ground.height * kWidth / 2));
}

} // namespace
