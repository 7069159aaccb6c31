// What the race's cameras show in the running game on the demo track: the start camera while the
// skier waits for the start key, and the finish shot filming the run-out past the finish line in
// a TV replay.
#include "game/physics/ReplayCameraP2.h"
#include "game/race/StateRaceLiveFinished.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "game/race/StateRaceLiveStarting.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Node.h"
#include "platform/gui/GuiDialog.h"
#include "tests/game/race/LiveRaceFixture.h"
#include "tests/game/race/TvRaceFixture.h"

#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>
#include <png.h>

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

// An RGB image as libpng reads it; empty when the file is no complete PNG.
std::vector<unsigned char> ReadRgbPng(const std::string& path)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned char> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return pixels;
    image.format = PNG_FORMAT_RGB;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        pixels.clear();
    }
    return pixels;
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

// A run from the moved start, accelerating: recorded by the headless race until done says so.
RaceDataText RecordFromNearTheFinish(const std::function<bool(const RaceData&)>& done)
{
    RaceDataText text;
    SkierRace::HeadlessRace race(SkierRace::LoadDemoTrack(SkierRace::DemoCheckpoints(), kStartNearTheFinish));
    Skier* skier = race.NewSkier(RACEKIND_QUALIFYING, 4242);
    if (!skier || !skier->HasPhysics())
        return text;
    race.StartPhysics();
    skier->SetKey(SKIER_KEY_ACCELERATE, true);
    for (int frame = 0; frame < 3000 && !done(*skier->GetOwnRun()); ++frame)
        race.Update(0.01);
    EncodeRaceData(text, skier->GetOwnRun());
    return text;
}

// The run-out past the finish line as a TV job films it: the job goes on past the finish, the
// replay camera takes the track's shot for finished runs ("finish", which looks at the skier), and
// an image a little past the finish line shows the skier around its middle. The job ends when
// the race ends the finished replay, without an error.
TEST(FinishShotTest, TheTvImagesPastTheFinishLineFilmTheRunOutFromTheFinishShot)
{
    const RaceDataText served =
        RecordFromNearTheFinish([](const RaceData& run) { return run.GetRunState() != RUN_STATE_RUNNING; });
    ASSERT_FALSE(served.IsEmpty());
    constexpr int kWidth = 160, kHeight = 120;
    TvRace::TvGame game(kWidth, kHeight);
    {
        const std::string path = (game.installation.Folder() / "AppConfig.xml").string();
        std::stringstream text;
        text << std::ifstream(path).rdbuf();
        std::string config = text.str();
        const std::string from = "startposition=\"0\"";
        const size_t at = config.find(from);
        ASSERT_NE(at, std::string::npos);
        config.replace(at, from.size(), "startposition=\"" + std::to_string(kStartNearTheFinish) + "\"");
        std::ofstream(path) << config;
    }
    ASSERT_TRUE(game.Start());
    game.Serve(served.Std());
    CaptureLogger log;
    ASSERT_TRUE(game.Batch());
    ASSERT_TRUE(game.FramesUntil([&] { return game.Recording(); }));
    RaceTvMode* tv = game.Tv();
    auto* skier = static_cast<Skier*>(tv->GetViewedSkier());
    ASSERT_NE(skier, nullptr);
    ASSERT_NE(skier->GetReplayCameraController(), nullptr);
    ASSERT_TRUE(game.FramesUntil([&] { return skier->GetRunState() != RUN_STATE_RUNNING || !game.Recording(); }));
    ASSERT_EQ(skier->GetRunState(), RUN_STATE_FINISHED);
    const int finishedAt = tv->GetSubFrameCounter();

    // A third of a second on, at the first sub-frame of an image: drawn once more without the
    // skier.
    ASSERT_TRUE(game.FramesUntil([&] {
        return !game.Recording() || (tv->GetSubFrameCounter() >= finishedAt + RaceTvMode::kFramesPerSecond * RaceTvMode::kSubFrames / 3 &&
                                     tv->GetSubFrameCounter() % RaceTvMode::kSubFrames == 1);
    }));
    ASSERT_TRUE(game.Recording()) << "the job ended at the finish line";
    const ReplayCameraP2& camera = *skier->GetReplayCameraController();
    ASSERT_GE(camera.GetShotIndex(), 0);
    EXPECT_EQ(camera.GetShots()[size_t(camera.GetShotIndex())]->GetName().Std(), "finish");
    const int image = tv->GetSubFrameCounter() / RaceTvMode::kSubFrames;
    skier->GetNode()->SetCulled(true);
    tv->RaceMode::Draw();
    const std::vector<unsigned char> withoutSkier = game.run->ReadFrame();
    skier->GetNode()->SetCulled(false);

    ASSERT_TRUE(game.FramesUntil([&] { return game.InMenu(); }));
    EXPECT_EQ(log.CountText(L"the watched skier stopped"), 0);
    // The images go on past the finish for the second the race lets a finished replay run on.
    EXPECT_GE(int(game.Images().size()), finishedAt / RaceTvMode::kSubFrames + RaceTvMode::kFramesPerSecond * 9 / 10);
    const std::string name = game.Image("track3_tournament12_rank1_", image);
    if (const char* folder = std::getenv("SKIRACE_RACE_PICTURES"))
        std::filesystem::copy_file(name, std::string(folder) + "/tv_finish_shot.png",
                                   std::filesystem::copy_options::overwrite_existing);
    const std::vector<unsigned char> rgb = ReadRgbPng(name);
    ASSERT_EQ(rgb.size(), size_t(kWidth) * kHeight * 3);
    std::vector<unsigned char> shown(size_t(kWidth) * kHeight * 4, 255);
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
        for (size_t c = 0; c < 3; ++c)
            shown[i * 4 + c] = rgb[i * 3 + c];
    const Difference seen = Differ(shown, withoutSkier, kWidth, kHeight);
    ASSERT_GT(seen.pixels, 0) << "the skier is not in the image";
    EXPECT_GT(seen.x, kWidth / 4);
    EXPECT_LT(seen.x, kWidth * 3 / 4);
    EXPECT_GT(seen.y, kHeight / 4);
    EXPECT_LT(seen.y, kHeight * 3 / 4);
}

} // namespace
