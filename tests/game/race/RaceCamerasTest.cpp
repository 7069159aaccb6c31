// What the race's cameras show in the running game on the demo track: the start camera while the
// skier waits for the start key, and the finish shot filming the run-out past the finish line in
// the replay of a finished run.
#include "game/physics/ReplayCameraP2.h"
#include "game/race/StateRaceLiveFinished.h"
#include "game/race/StateRaceLiveReplay.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "game/race/StateRaceLiveStarting.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Node.h"
#include "platform/gui/GuiDialog.h"
#include "tests/game/race/LiveRaceFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Where two frames of the same size (RGBA rows) differ: the box of the differing pixels and
// their count.
struct Difference {
    int left = 0, right = -1, top = 0, bottom = -1;
    int pixels = 0;
    // The differing pixels' centre.
    double x = 0.0, y = 0.0;
};

Difference Differ(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int width, int height)
{
    Difference d;
    d.left = width;
    d.top = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
            bool differs = false;
            for (int c = 0; c < 3; ++c)
                differs = differs || std::abs(int(a[at + c]) - int(b[at + c])) > 8;
            if (!differs)
                continue;
            ++d.pixels;
            d.x += x;
            d.y += y;
            d.left = std::min(d.left, x);
            d.right = std::max(d.right, x);
            d.top = std::min(d.top, y);
            d.bottom = std::max(d.bottom, y);
        }
    }
    if (d.pixels > 0) {
        d.x /= d.pixels;
        d.y /= d.pixels;
    }
    return d;
}

class StartCameraTest : public LiveRace::LiveRaceTest {};

// The skier waits in the start until the start key, seen by the start camera: the whole skier,
// upright, around the middle of the picture.
TEST_F(StartCameraTest, TheSkierWaitingForTheStartKeyStandsInTheMiddleOfThePicture)
{
    Start();
    RaceLiveMode* race = Race();
    ASSERT_NE(race, nullptr);
    ASSERT_TRUE(Click(race->GetStartMenuState()->GetDialog(), "race"));
    ASSERT_EQ(race->GetState(), race->GetStartingState());
    Avatar* skier = race->GetPlayerSkier();
    ASSERT_NE(skier, nullptr);
    ASSERT_NE(skier->GetNode(), nullptr);
    for (int i = 0; i < 10; ++i)
        run->Frame();
    ASSERT_EQ(race->GetState(), race->GetStartingState());
    run->Frame(0.0);
    const std::vector<unsigned char> with = run->ReadFrame();
    Keep("start_camera.png");
    skier->GetNode()->SetCulled(true);
    run->Frame(0.0);
    const std::vector<unsigned char> without = run->ReadFrame();
    skier->GetNode()->SetCulled(false);
    Keep("start_camera_without_skier.png");

    const int width = GameInstallation::kWidth, height = GameInstallation::kHeight;
    ASSERT_EQ(with.size(), size_t(width) * height * 4);
    const Difference seen = Differ(with, without, width, height);
    ASSERT_GT(seen.pixels, 0) << "the skier is not in the picture";
    std::ostringstream where;
    where << "the skier's pixels span x " << seen.left << ".." << seen.right << ", y " << seen.top << ".."
          << seen.bottom << " around " << seen.x << ", " << seen.y << " (" << seen.pixels << " pixels)";
    SCOPED_TRACE(where.str());
    // Around the middle of the picture (its middle half across and up), whole: clear of the
    // edges, taller than wide, and of the size of a whole skier three units away.
    EXPECT_GT(seen.x, width / 4);
    EXPECT_LT(seen.x, width * 3 / 4);
    EXPECT_GT(seen.y, height / 4);
    EXPECT_LT(seen.y, height * 3 / 4);
    EXPECT_GT(seen.left, 0);
    EXPECT_LT(seen.right, width - 1);
    EXPECT_GT(seen.top, 0);
    EXPECT_LT(seen.bottom, height - 1);
    EXPECT_GT(seen.bottom - seen.top, seen.right - seen.left);
    EXPECT_GT(seen.pixels, width * height / 40);
}

// The demo track with its start moved close to the finish line (thousandths of a curve unit; the
// finish at 312): a run gets there in a few seconds.
constexpr int kStartNearTheFinish = 306000;

// Writes the demo track's start in the installation's configuration at the moved start.
void MoveTheStart(const std::filesystem::path& installation)
{
    const std::string path = (installation / "AppConfig.xml").string();
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    std::string config = text.str();
    const std::string from = "startposition=\"0\"";
    const size_t at = config.find(from);
    ASSERT_NE(at, std::string::npos);
    config.replace(at, from.size(), "startposition=\"" + std::to_string(kStartNearTheFinish) + "\"");
    std::ofstream(path) << config;
}

class FinishShotTest : public LiveRace::LiveRaceTest {};

// The replay of a finished training run runs on past the finish line for the second the race
// gives a finished replay: the replay camera films that run-out with the track's shot for
// finished runs ("finish", which looks at the skier), the skier around the middle of the picture.
TEST_F(FinishShotTest, TheReplayFilmsTheRunOutPastTheFinishLineFromTheFinishShot)
{
    MoveTheStart(installation.Folder());
    Start();
    RaceLiveMode* race = Race();
    ASSERT_NE(race, nullptr);
    Act(race, "race");
    ASSERT_EQ(race->GetState(), race->GetStartingState());
    Control(race, RaceLiveMode::CONTROL_ACCELERATE, true);
    ASSERT_TRUE(run->FramesUntil([&] { return race->GetState() == race->GetFinishedState(); }, 200, kStepFrame));
    Control(race, RaceLiveMode::CONTROL_ACCELERATE, false);
    // Escape skips the finish's wait to the result, whose "replay" replays the run.
    TapEscape();
    run->Frame();
    ASSERT_EQ(race->GetFinishedState()->GetDialogs().size(), 1u);
    ASSERT_TRUE(Click(race->GetFinishedState()->GetDialogs()[0], "replay"));
    ASSERT_EQ(race->GetState(), race->GetReplayState());
    auto* skier = static_cast<Skier*>(race->GetReplayState()->GetFirstReplaySkier());
    ASSERT_NE(skier, nullptr);
    ASSERT_NE(skier->GetReplayCameraController(), nullptr);
    ASSERT_EQ(race->GetViewedSkier(), skier);
    ASSERT_TRUE(run->FramesUntil([&] { return skier->GetRunState() != RUN_STATE_RUNNING; }, 300));
    ASSERT_EQ(skier->GetRunState(), RUN_STATE_FINISHED);

    // A third of a second past the finish line.
    for (int i = 0; i < 10; ++i)
        run->Frame();
    ASSERT_EQ(skier->GetRunState(), RUN_STATE_FINISHED) << "the replay ended within a third of a second";
    const ReplayCameraP2& camera = *skier->GetReplayCameraController();
    ASSERT_GE(camera.GetShotIndex(), 0);
    EXPECT_EQ(camera.GetShots()[size_t(camera.GetShotIndex())]->GetName().Std(), "finish");
    run->Frame(0.0);
    const std::vector<unsigned char> with = run->ReadFrame();
    Keep("replay_finish_shot.png");
    skier->GetNode()->SetCulled(true);
    run->Frame(0.0);
    const std::vector<unsigned char> without = run->ReadFrame();
    skier->GetNode()->SetCulled(false);

    const int width = GameInstallation::kWidth, height = GameInstallation::kHeight;
    ASSERT_EQ(with.size(), size_t(width) * height * 4);
    const Difference seen = Differ(with, without, width, height);
    ASSERT_GT(seen.pixels, 0) << "the skier is not in the picture";
    EXPECT_GT(seen.x, width / 4);
    EXPECT_LT(seen.x, width * 3 / 4);
    EXPECT_GT(seen.y, height / 4);
    EXPECT_LT(seen.y, height * 3 / 4);
}

} // namespace
