// The TV race in the game as Game.exe runs it, headless at 320x240: a served run downloaded and
// replayed into numbered images through the menu's "batch", what the download sends, the capture's
// rhythm, the pixels of the images, the jobs that end early, and images that depend only on the
// frames drawn.
#include "game/physics/Avatar.h"
#include "game/race/StateRaceLoading.h"
#include "game/race/StateRaceTvGetGhost.h"
#include "platform/engine/KroSystem.h"
#include "platform/foundation/scene/Node.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiText.h"
#include "platform/render/AccumulationBuffer.h"
#include "platform/render/SceneRenderer.h"
#include "game/physics/PlayerData.h"
#include "game/physics/RaceData.h"
#include "tests/game/race/TvRaceFixture.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/SanitizerBuild.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>

#include <spawn.h>

extern char** environ;
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace TvRace;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "track3_tournament12_rank1_";
// The picture of the jobs whose checks are about their images' names and counts, not their pixels.
constexpr int kSmallWidth = 80;
constexpr int kSmallHeight = 60;

// The images of the 2000 ms run: 0000 to kLastImageOfRunning. Settled from the step rule: a step
// comes every fourth frame (1/400 s each); the replay's race time is the time its step begins,
// counted in the world's float step (a little under 0.01 s) and truncated to whole ms, so 200
// steps make 1999 ms and the stop comes with the 202nd step, in the update of the 808th frame of
// the recording, whose sub-frame is not drawn: 807 sub-frames make 50 whole images of 16.
constexpr int kSubFramesOfRunning = 807;
constexpr int kLastImageOfRunning = kSubFramesOfRunning / RaceTvMode::kSubFrames - 1;
// The images of the 600 ms run: 0000 to 0014 (by the same rule, its stop in the update of the
// 248th frame).
constexpr int kSubFramesOfShort = 247;
constexpr int kLastImageOfShort = kSubFramesOfShort / RaceTvMode::kSubFrames - 1;

// The run of the jobs that record a served run whole, and its images: the 2000 ms run, under the
// sanitizers the 600 ms one (the same states and writes in a third of the sub-frames).
const RaceDataText& WholeJobRun()
{
    return kSanitizerBuild ? ShortRun() : RunningRun();
}
constexpr int kSubFramesOfWholeJob = kSanitizerBuild ? kSubFramesOfShort : kSubFramesOfRunning;
constexpr int kLastImageOfWholeJob = kSanitizerBuild ? kLastImageOfShort : kLastImageOfRunning;

// An RGB image as libpng reads it; empty when the file is no complete PNG.
std::vector<unsigned char> ReadPng(const std::string& path, int* width = nullptr, int* height = nullptr)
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
        return pixels;
    }
    if (width)
        *width = int(image.width);
    if (height)
        *height = int(image.height);
    return pixels;
}

uint64_t Fnv1a(const std::vector<unsigned char>& bytes)
{
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The image names of a prefix, 0000 to last.
std::vector<std::string> Names(const std::string& prefix, int last)
{
    std::vector<std::string> names;
    for (int i = 0; i <= last; ++i) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%04d", i);
        names.push_back(prefix + digits + ".png");
    }
    return names;
}

// Copies a file into the folder SKIRACE_RACE_PICTURES names, when it names one, for a person to
// look at.
void Keep(const std::string& path, const std::string& name)
{
    if (const char* folder = std::getenv("SKIRACE_RACE_PICTURES"))
        fs::copy_file(path, std::string(folder) + "/" + name, fs::copy_options::overwrite_existing);
}

ino_t Inode(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A run stated to be of track 4, with no keys: the race of track 3 must not replay it.
RaceDataText OtherTrackRun()
{
    Du3::Pointer<PlayerData> player = new PlayerData(1);
    player->SetPlayerName(L"Elsewhere");
    Du3::Pointer<RaceData> run = new RaceData(player, 4, 3, RACEKIND_QUALIFYING, 0);
    RaceDataText text;
    EncodeRaceData(text, run);
    return text;
}

// The short run again, raced by a player of that name.
std::string ShortRunNamed(const std::wstring& name)
{
    Du3::Pointer<RaceData> run = DecodeRaceData(ShortRun());
    if (!run || !run->GetPlayerData())
        return std::string();
    run->GetPlayerData()->SetPlayerName(name);
    RaceDataText text;
    EncodeRaceData(text, run);
    return text.Std();
}

class RaceTvTest : public ::testing::Test {
protected:
    // The runs are recorded before the game starts (the headless race reads the build's content).
    void SetUp() override { ASSERT_FALSE(RunningRun().IsEmpty()); }

    // width x height: the game's resolution, the images' size.
    void StartGame(int tournamentId = 12, bool withTournament = true, int width = GameInstallation::kWidth,
                   int height = GameInstallation::kHeight)
    {
        game = std::make_unique<TvGame>(width, height);
        ASSERT_TRUE(game->Start(tournamentId, withTournament));
    }
    // The requests that carried a "getghost", in order.
    std::vector<FakeGameServer::Request> GhostRequests() const
    {
        std::vector<FakeGameServer::Request> found;
        for (const FakeGameServer::Request& request : game->server.Requests())
            for (const FakeGameServer::Command& command : request.commands)
                if (command.name == "getghost")
                    found.push_back(request);
        return found;
    }

    std::unique_ptr<TvGame> game;
};

TEST_F(RaceTvTest, ABatchRendersTheServedRunIntoNumberedImagesAndTheMenuComesBack)
{
    StartGame();
    RaceTvMode* tv = game->Tv();
    EXPECT_EQ(tv->GetTrackId(), 3);
    EXPECT_EQ(tv->GetWeather(), 3);
    EXPECT_EQ(tv->GetRaceKind(), RACEKIND_QUALIFYING);
    EXPECT_EQ(tv->GetTournamentId(), 12);
    game->run->GetGame().GetSession()->SetSessionParameter("paidtrack", "1");
    game->Serve(WholeJobRun().Std());
    ASSERT_TRUE(game->Job());

    const std::vector<FakeGameServer::Request> requests = GhostRequests();
    ASSERT_EQ(requests.size(), 1u);
    const FakeGameServer::Request& request = requests[0];
    EXPECT_EQ(request.Field("nick"), TvGame::kNick);
    EXPECT_EQ(request.Field("pass"), TvGame::kPasswordHash);
    EXPECT_EQ(request.Field("pass2"), TvGame::kLegacyHash);
    EXPECT_EQ(request.Field("client"), GameSession::kDeveloperVersionHash);
    EXPECT_FALSE(request.HasField("p.paidtrack"));
    const FakeGameServer::Command& ghost = request.commands.back();
    EXPECT_EQ(ghost.Get("mode"), "3");
    EXPECT_EQ(ghost.Get("parameter"), "1");
    EXPECT_EQ(ghost.Get("tournamentid"), "12");
    EXPECT_EQ(ghost.Get("track"), "");

    // 0000 to N without a gap, nothing else; the menu is back and the ranking list is the answer's.
    const std::vector<std::string> expected = Names(kPrefix, kLastImageOfWholeJob);
    EXPECT_EQ(game->Images(), expected);
    EXPECT_EQ(tv->GetSubFrameCounter(), kSubFramesOfWholeJob);
    EXPECT_FALSE(tv->IsRecording());
    EXPECT_EQ(tv->GetRankingList().GetQuantity(), 2);
    EXPECT_EQ(tv->GetRankingEntry(true).name, L"Anna");
    EXPECT_EQ(tv->GetRankingEntry(false).time, 2100);

    Keep(game->Image(kPrefix, 0), "tv_0000.png");
    Keep(game->Image(kPrefix, kLastImageOfWholeJob), "tv_last.png");

    // A second batch writes the same names again, from 0000.
    std::vector<ino_t> before;
    for (const std::string& name : expected)
        before.push_back(Inode(game->images.File(name)));
    game->Serve(WholeJobRun().Std());
    ASSERT_TRUE(game->Job());
    EXPECT_EQ(game->Images(), expected);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(Inode(game->images.File(expected[i])), before[i]) << expected[i];
    EXPECT_EQ(GhostRequests().size(), 2u);
    // The finished jobs' download states are gone.
    EXPECT_EQ(tv->GetDownloadStateCount(), 0);

    // "exit" ends the program with 0; every image is complete.
    ASSERT_TRUE(game->driver->Click(tv->GetMenuState()->GetDialog(), "exit"));
    EXPECT_FALSE(game->run->Frame());
    EXPECT_EQ(game->run->Finish(), 0);
    for (const std::string& name : expected) {
        int width = 0, height = 0;
        EXPECT_FALSE(ReadPng(game->images.File(name), &width, &height).empty()) << name;
        EXPECT_EQ(width, GameInstallation::kWidth);
        EXPECT_EQ(height, GameInstallation::kHeight);
    }
}

TEST_F(RaceTvTest, WithoutATournamentTheDownloadAsksByTrackAndWeather)
{
    for (bool withTournament : {true, false}) {
        SCOPED_TRACE(withTournament);
        StartGame(-1, withTournament);
        game->server.QueueSessionStatus(5, "", "ERROR_WRONGPASSWORD");
        ASSERT_TRUE(game->Job());
        const std::vector<FakeGameServer::Request> requests = GhostRequests();
        ASSERT_EQ(requests.size(), 1u);
        const FakeGameServer::Command& ghost = requests[0].commands.back();
        EXPECT_EQ(ghost.Get("track"), "3");
        EXPECT_EQ(ghost.Get("weather"), "3");
        EXPECT_EQ(ghost.Get("tournamentid"), "");
        EXPECT_EQ(game->Tv()->GetTournamentId(), -1);
        game.reset();
    }
}

TEST_F(RaceTvTest, TheRaceGetsTheRealFrameWhileLoadingNothingInTheMenuAndOneSubFrameWhileRecording)
{
    game = std::make_unique<TvGame>();
    ASSERT_TRUE(game->Launch());
    RaceTvMode* tv = game->Tv();
    // One frame of 0.05 s in each phase, and how far the race clock moved.
    auto advance = [&] {
        const double before = tv->GetRaceTime();
        game->run->Frame(0.05);
        return tv->GetRaceTime() - before;
    };
    ASSERT_EQ(tv->GetState(), tv->GetLoadingState());
    // The clock's size leaves a few ulps of a difference.
    EXPECT_NEAR(advance(), 0.05, 1e-12);
    ASSERT_TRUE(game->FramesUntil([&] { return game->InMenu(); }));
    EXPECT_EQ(advance(), 0.0);
    game->Serve(RunningRun().Std());
    ASSERT_TRUE(game->Batch());
    // While the download waits, the race stands still too.
    EXPECT_EQ(advance(), 0.0);
    ASSERT_TRUE(game->FramesUntil([&] { return game->Recording(); }));
    EXPECT_NEAR(advance(), 1.0 / 400.0, 1e-12);
}

TEST_F(RaceTvTest, EverySixteenthSubFrameSavesTheNextImageAndAStoppedJobSavesNoPartOfOne)
{
    StartGame();
    RaceTvMode* tv = game->Tv();
    // The first job is stopped after 20 sub-frames by the next job, whose download is not
    // recorded; that job runs to 32.
    game->Serve(RunningRun().Std());
    ASSERT_TRUE(game->Batch());
    for (const int stopAfter : {20, 32}) {
        SCOPED_TRACE(stopAfter);
        ASSERT_TRUE(game->FramesUntil([&] { return game->Recording(); }));
        // The frame that started the recording drew sub-frame 0.
        for (int drawn = 1; drawn < stopAfter; ++drawn) {
            ASSERT_EQ(tv->GetSubFrameCounter(), drawn);
            tv->GetAccumulationBuffer().Flush();
            // Sub-frame 15 (the 16th) saved 0000, 31 saves 0001.
            EXPECT_EQ(fs::exists(game->Image(kPrefix, 0)), drawn >= 16 || stopAfter == 32) << drawn;
            EXPECT_EQ(fs::exists(game->Image(kPrefix, 1)), drawn >= 32) << drawn;
            game->run->Frame();
        }
        ASSERT_TRUE(tv->IsRecording());
        if (stopAfter == 20) {
            // A job queued while one records: the recording stops, the download draws no image.
            game->Serve(RunningRun().Std());
            tv->AddJob();
            EXPECT_FALSE(tv->IsRecording());
            EXPECT_TRUE(tv->GetState()->IsExactly(StateRaceTvGetGhost::TYPE));
            ASSERT_TRUE(game->FramesUntil([&] { return game->server.Requests().size() >= 2; }));
            EXPECT_EQ(game->Images().size(), 1u);
            continue;
        }
        tv->NextJob();
        EXPECT_TRUE(game->InMenu());
        for (int i = 0; i < 40; ++i)
            game->run->Frame();
        EXPECT_EQ(game->Images().size(), 2u);
    }
}

TEST_F(RaceTvTest, AnImageShowsTheSkierAndIsTheExactAverageOfItsSixteenSubFrames)
{
    StartGame();
    RaceTvMode* tv = game->Tv();
    game->Serve(RunningRun().Std());
    ASSERT_TRUE(game->Batch());
    ASSERT_TRUE(game->FramesUntil([&] { return game->Recording(); }));
    const size_t pixels = size_t(GameInstallation::kWidth) * GameInstallation::kHeight;
    std::vector<int> sums(pixels * 3, 0);
    auto add = [&](const std::vector<unsigned char>& frame) {
        for (size_t i = 0; i < pixels; ++i)
            for (size_t c = 0; c < 3; ++c)
                sums[i * 3 + c] += frame[i * 4 + c];
    };
    // The 16 sub-frames as drawn; the 9th drawn once more without the skier.
    constexpr int kCompared = 8;
    std::vector<unsigned char> compared, withoutSkier;
    for (int drawn = 0; drawn < RaceTvMode::kSubFrames; ++drawn) {
        if (drawn > 0)
            game->run->Frame();
        add(game->run->ReadFrame());
        if (drawn != kCompared)
            continue;
        compared = game->run->ReadFrame();
        Avatar* skier = tv->GetViewedSkier();
        ASSERT_NE(skier, nullptr);
        ASSERT_NE(skier->GetNode(), nullptr);
        skier->GetNode()->SetCulled(true);
        tv->RaceMode::Draw();
        withoutSkier = game->run->ReadFrame();
        skier->GetNode()->SetCulled(false);
        if (const char* folder = std::getenv("SKIRACE_RACE_PICTURES"))
            game->run->SaveFrame(std::string(folder) + "/tv_without_skier.png");
    }
    tv->GetAccumulationBuffer().Flush();
    int width = 0, height = 0;
    Keep(game->Image(kPrefix, 0), "tv_pixels_0000.png");
    const std::vector<unsigned char> image = ReadPng(game->Image(kPrefix, 0), &width, &height);
    ASSERT_EQ(image.size(), pixels * 3);

    // The skier's region: where the compared sub-frame differs from the frame without it.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            if (std::memcmp(&compared[i * 4], &withoutSkier[i * 4], 3) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    ASSERT_GE(right, left) << "the skier is not in the picture";
    EXPECT_GE((right - left + 1) * (bottom - top + 1), 30);
    long difference = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            for (size_t c = 0; c < 3; ++c) {
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                difference += std::abs(int(image[i * 3 + c]) - int(withoutSkier[i * 4 + c]));
            }
    EXPECT_GT(difference, 40 * 30);

    // Each channel is the sum of the 16 sub-frames, divided with rounding to the nearest.
    size_t mismatches = 0;
    for (size_t i = 0; i < pixels * 3; ++i)
        mismatches += image[i] != (sums[i] + 8) / 16;
    EXPECT_EQ(mismatches, 0u);
}

// The TV mode loads its race before any menu has loaded; the radar's model is drawn all the same
// (the GUI bound to the scene renderer by the race's loading).
TEST_F(RaceTvTest, TheRadarOfTheRaceLoadedBeforeAnyMenuIsDrawn)
{
    StartGame();
    RaceTvMode* tv = game->Tv();
    game->Serve(RunningRun().Std());
    ASSERT_TRUE(game->Batch());
    ASSERT_TRUE(game->FramesUntil([&] { return game->Recording(); }));
    ASSERT_NE(tv->GetRadarPanel(), nullptr);
    ASSERT_NE(tv->GetRadarRoot(), nullptr);
    auto* model = tv->GetRadarPanel()->GetElementByID("radar", GuiModel::TYPE);
    ASSERT_NE(model, nullptr);
    game->run->Frame();
    const std::vector<unsigned char> drawn = game->run->ReadFrame();
    tv->GetRadarRoot()->SetCulled(true);
    tv->RaceMode::Draw();
    const std::vector<unsigned char> withoutRadar = game->run->ReadFrame();
    tv->GetRadarRoot()->SetCulled(false);
    if (const char* folder = std::getenv("SKIRACE_RACE_PICTURES")) {
        tv->RaceMode::Draw();
        game->run->SaveFrame(std::string(folder) + "/tv_radar.png");
    }
    // The pixels of the model's rectangle that the radar's scene changes.
    const GuiRect rect = model->GetScreenRect();
    const float scale = float(GameInstallation::kWidth);
    const int left = int(rect.x * scale), top = int(rect.y * scale);
    const int right = std::min(GameInstallation::kWidth, int((rect.x + rect.width) * scale));
    const int bottom = std::min(GameInstallation::kHeight, int((rect.y + rect.height) * scale));
    ASSERT_LT(left, right);
    ASSERT_LT(top, bottom);
    int changed = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const size_t i = (size_t(y) * GameInstallation::kWidth + size_t(x)) * 4;
            changed += std::memcmp(&drawn[i], &withoutRadar[i], 3) != 0;
        }
    EXPECT_GT(changed, (right - left) * (bottom - top) / 10) << "the radar's map is not drawn";
}

// A log line's count among the captured records.
int Count(const CaptureLogger& log, const std::string& line)
{
    return log.CountText(std::wstring(line.begin(), line.end()));
}

// A job that ends early, as a case of the table below.
struct EarlyEnd {
    const char* what;
    std::function<void(TvGame&)> arrange;
    std::vector<std::string> lines; // each logged exactly once
    int images;                     // 0000 to images - 1, no others
    std::string folder = "";        // "tvfolder"; empty: a fresh folder of the case
    const char* maxImages = "";
};

// Runs the cases one after another in one game: each ends with its lines, its images and the
// menu back.
void ExpectEarlyEnds(TvGame& game, const std::vector<EarlyEnd>& cases)
{
    RaceTvMode* tv = game.Tv();
    for (const EarlyEnd& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir fresh;
        const std::string folder = c.folder.empty() ? fresh.Path().string() : c.folder;
        KroSystem::GetSystemConfig().SetSelectedOption("tvfolder", String(folder));
        KroSystem::GetSystemConfig().SetSelectedOption("tvmaximages", String(c.maxImages));
        c.arrange(game);
        CaptureLogger log;
        ASSERT_TRUE(game.Job());
        for (const std::string& line : c.lines)
            EXPECT_EQ(Count(log, line), 1) << line;
        EXPECT_FALSE(tv->IsRecording());
        if (c.folder.empty()) {
            std::vector<std::string> images;
            for (const auto& entry : fs::directory_iterator(fresh.Path()))
                images.push_back(entry.path().filename().string());
            std::sort(images.begin(), images.end());
            EXPECT_EQ(images, Names(kPrefix, c.images - 1));
        }
    }
    // The race clock stands still after the last job: nothing records in the menu.
    const double time = tv->GetRaceTime();
    game.run->Frame();
    EXPECT_EQ(tv->GetRaceTime(), time);
}

TEST_F(RaceTvTest, AJobWithoutARunOrAPlaceForItsImagesEndsWithOneLineAndTheMenuComesBack)
{
    const std::string finished = FinishedRun().text.Std();
    StartGame(12, true, kSmallWidth, kSmallHeight);
    const std::string prefix = kPrefix;
    // A folder where no file can be made, also for root (who may write into any folder whose
    // permissions say otherwise).
    TempDir locked;
    chmod(locked.Path().c_str(), 0555);
    std::string readOnly = locked.Path().string();
    if (FILE* probe = std::fopen((readOnly + "/probe").c_str(), "w")) {
        std::fclose(probe);
        fs::remove(readOnly + "/probe");
        readOnly = "/proc/self";
    }
    ExpectEarlyEnds(*game, {
        {"race data that does not decode", [](TvGame& g) { g.Serve("not a race-data text"); },
         {"could not create car, got invalid ghost data", "getghost: no run to record"}, 0},
        {"an answer without a run",
         [](TvGame& g) { g.server.QueueCommandAnswer("getghost", FakeGameServer::CommandAnswer{}); },
         {"getghost: no run to record"}, 0},
        {"a run of another track", [](TvGame& g) { g.Serve(OtherTrackRun().Std()); },
         {"tv job " + prefix + " not recorded: the run is of track 4, not of track 3"}, 0},
        {"a session error", [](TvGame& g) { g.server.QueueSessionStatus(5, "", "ERROR_WRONGPASSWORD"); },
         {"getghost failed"}, 0},
        {"a network failure", [](TvGame& g) { g.server.QueueBehaviour(FakeGameServer::Behaviour::Status500); },
         {"getghost: no run to record"}, 0},
        {"a folder that takes no files", [](TvGame& g) { g.Serve(RunningRun().Std()); },
         {"tv job " + prefix + " not recorded: tvfolder '" + readOnly + "' is no writable folder"}, 0, readOnly},
        {"the image limit", [&](TvGame& g) { g.Serve(finished); },
         {"tv job " + prefix + " ended at the image limit of 30"}, 30, "", "30"},
    });
}

TEST_F(RaceTvTest, AReplayThatNeverGetsToItsStatedFinishEndsFiveSecondsPastIt)
{
    ASSERT_FALSE(NeverThereRun().IsEmpty());
    // The count of images and the line tell the end: a small picture shows them as well.
    StartGame(12, true, kSmallWidth, kSmallHeight);
    const std::string prefix = kPrefix;
    // 1000 + 5000 ms of race time: 150 images of 1/25 s.
    ExpectEarlyEnds(*game, {
        {"a run that never gets to its stated finish", [](TvGame& g) { g.Serve(NeverThereRun().Std()); },
         {"tv job " + prefix + " ended: the replay ran 5000 ms past the recorded race time of 1000 ms"}, 150},
    });
}

TEST_F(RaceTvTest, AnImageThatCannotBeWrittenEndsTheJobWithOneLine)
{
    ASSERT_FALSE(FinishedRun().text.IsEmpty());
    StartGame();
    RaceTvMode* tv = game->Tv();
    // Image 0002 cannot replace a folder of its name.
    fs::create_directory(game->Image(kPrefix, 2));
    game->Serve(FinishedRun().text.Std());
    CaptureLogger log;
    ASSERT_TRUE(game->Job());
    EXPECT_EQ(Count(log, "tv job " + std::string(kPrefix) + " ended: an image could not be written to '" +
                             game->images.Path().string() + "'"),
              1);
    EXPECT_TRUE(fs::exists(game->Image(kPrefix, 0)));
    EXPECT_TRUE(fs::exists(game->Image(kPrefix, 1)));
    EXPECT_TRUE(fs::is_directory(game->Image(kPrefix, 2)));
    EXPECT_FALSE(tv->IsRecording());
    // The job ended long before the run's end.
    EXPECT_LT(game->Images().size(), size_t(FinishedRun().timeMs / 40));
}

// The hashes of the decoded pixels of image 0000 and of the last image of the 600 ms run's job.
// They change only with what the race draws: change them on purpose, with the reason.
constexpr uint64_t kGoldenFirst = 12929152327446800365ull;
constexpr uint64_t kGoldenLast = 6308586932611585506ull;

// With the track's effects (the shadow map, the trees, the snow spray of the skis) the second job
// of a run draws the images of the first: the spray starts again as the scene built it, its
// forces on the job's own clock, and the spray does not move the shadow map.
TEST_F(RaceTvTest, WithTheTracksEffectsASecondJobOfTheRunDrawsTheImagesOfTheFirst)
{
    TvGame effects(GameInstallation::kWidth, GameInstallation::kHeight, "  <option id=\"effects\" value=\"1\"/>\n");
    ASSERT_TRUE(effects.Start());
    const std::vector<std::string> expected = Names(kPrefix, kLastImageOfWholeJob);
    std::vector<uint64_t> first;
    for (int job = 0; job < 2; ++job) {
        SCOPED_TRACE(job);
        effects.Serve(WholeJobRun().Std());
        ASSERT_TRUE(effects.Job());
        ASSERT_EQ(effects.Images(), expected);
        std::vector<uint64_t> hashes;
        for (int i = 0; i <= kLastImageOfWholeJob; ++i)
            hashes.push_back(Fnv1a(ReadPng(effects.Image(kPrefix, i))));
        if (job == 0) {
            first = hashes;
            Keep(effects.Image(kPrefix, kLastImageOfWholeJob), "tv_effects_last.png");
            continue;
        }
        for (size_t i = 0; i < hashes.size(); ++i)
            EXPECT_EQ(hashes[i], first[i]) << "image " << i;
    }
}

// Runs one job of the 600 ms run with frames of the length given (the loading takes as many
// frames as it needs) and answers the two hashes; zeros when the images are not 0000 to 0014.
std::pair<uint64_t, uint64_t> HashOneJob(double frame)
{
    const std::string run = ShortRun().Std();
    TvGame game;
    if (!game.Start(12, true, frame))
        return {};
    game.Serve(run);
    if (!game.Job(frame) || game.Images() != Names(kPrefix, kLastImageOfShort))
        return {};
    Keep(game.Image(kPrefix, 0), "tv_golden_0000.png");
    Keep(game.Image(kPrefix, kLastImageOfShort), "tv_golden_last.png");
    return {Fnv1a(ReadPng(game.Image(kPrefix, 0))), Fnv1a(ReadPng(game.Image(kPrefix, kLastImageOfShort)))};
}

// The job in this process, or, with SKIRACE_TV_HASHES naming a file, the hashes written there for
// the parent's comparison (the frame length in SKIRACE_TV_FRAME).
TEST_F(RaceTvTest, TheImagesOfAJobHaveTheirGoldenHashes)
{
    const char* frame = std::getenv("SKIRACE_TV_FRAME");
    const auto [first, last] = HashOneJob(frame ? std::atof(frame) : GameRun::kFrame);
    if (const char* out = std::getenv("SKIRACE_TV_HASHES")) {
        std::ofstream(out) << first << " " << last << "\n";
        return;
    }
    EXPECT_EQ(first, kGoldenFirst);
    EXPECT_EQ(last, kGoldenLast);
}

// The same job in child processes: with one and four rendering threads, and with a frame loop
// slowed to 0.4 s a frame.
TEST_F(RaceTvTest, TheImagesDependOnTheFramesDrawnNotOnTheMachine)
{
    const struct {
        const char* threads;
        const char* frame;
    } runs[] = {{"1", "0.0333333"}, {"4", "0.0333333"}, {"4", "0.4"}};
    for (const auto& r : runs) {
        SCOPED_TRACE(std::string(r.threads) + " threads, frames of " + r.frame);
        TempDir out;
        const std::string hashes = out.File("hashes");
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e)
            environment.emplace_back(*e);
        environment.push_back(std::string("LP_NUM_THREADS=") + r.threads);
        environment.push_back(std::string("SKIRACE_TV_FRAME=") + r.frame);
        environment.push_back("SKIRACE_TV_HASHES=" + hashes);
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=RaceTvTest.TheImagesOfAJobHaveTheirGoldenHashes";
        char* argv[] = {self.data(), filter.data(), nullptr};
        pid_t child = -1;
        ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        uint64_t first = 0, last = 0;
        std::ifstream(hashes) >> first >> last;
        EXPECT_EQ(first, kGoldenFirst);
        EXPECT_EQ(last, kGoldenLast);
    }
}

// Another player's run named by 20,000 letters, and a ranking list naming him so: the job records
// as with a short name, the names arrive cut to what a panel shows, and the HUD, which sets the
// name every frame, breaks it into lines once.
TEST_F(RaceTvTest, AHugeNameInTheRunAndTheListCostsTheJobNoMoreThanAShortOne)
{
    ASSERT_FALSE(ShortRun().IsEmpty());
    StartGame();
    // Decoded once the game has registered the run's classes.
    const std::wstring huge(20000, L'W');
    const std::string plain = ShortRunNamed(L"Ann"), named = ShortRunNamed(huge);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(named.empty());
    RaceTvMode* tv = game->Tv();
    GuiSystem* gui = game->run->GetGame().GetGui();
    uint64_t measured[2] = {};
    std::vector<std::string> images[2];
    for (int k = 0; k < 2; ++k) {
        game->Serve(k == 0 ? plain : named, (k == 0 ? "1,Ann,600" : "1," + std::string(20000, 'W') + ",600") + ",2,Ben,700");
        const uint64_t before = gui->GetMeasuredCharacters();
        ASSERT_TRUE(game->Job());
        measured[k] = gui->GetMeasuredCharacters() - before;
        images[k] = game->Images();
    }
    EXPECT_EQ(images[1], images[0]);
    EXPECT_FALSE(images[0].empty());
    EXPECT_EQ(tv->GetRankingEntry(true).name, std::wstring(PlayerData::kMaxNameCharacters, L'W'));
    Du3::Pointer<RaceData> served = DecodeRaceData(RaceDataText(named));
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(served->GetPlayerData()->GetPlayerName(), std::wstring(PlayerData::kMaxNameCharacters, L'W'));
    // What the longer name costs is its measure once (a word of 64 letters), not once per frame.
    EXPECT_LE(measured[1], measured[0] + 4 * PlayerData::kMaxNameCharacters)
        << measured[0] << " characters measured for the short name";
}

// Job after job, the renderer keeps the textures of the race and not those of every skier it
// replayed; the live heap stays as it was after the first job.
TEST_F(RaceTvTest, JobAfterJobTheTexturesAndTheHeapStayFlat)
{
    ASSERT_FALSE(ShortRun().IsEmpty());
    game = std::make_unique<TvGame>(64, 48);
    ASSERT_TRUE(game->Start());
    SceneRenderer* renderer = KroSystem::mpSystem ? KroSystem::mpSystem->mpRenderer : nullptr;
    ASSERT_NE(renderer, nullptr);
    struct Kept {
        int glTextures, managed;
        size_t heap;
    };
    std::vector<Kept> after;
    for (int job = 0; job < 8; ++job) {
        game->Serve(ShortRun().Std());
        ASSERT_TRUE(game->Job());
        EXPECT_FALSE(game->Images().empty());
        after.push_back({renderer->GetGlTextureCount(), renderer->GetTextureManager().GetTextureQuantity(),
                         mallinfo2().uordblks});
    }
    for (size_t job = 2; job < after.size(); ++job) {
        EXPECT_EQ(after[job].glTextures, after[1].glTextures) << "after job " << job;
        EXPECT_EQ(after[job].managed, after[1].managed) << "after job " << job;
    }
    // AddressSanitizer keeps a heap of its own, which mallinfo2 does not see (it answers 0): the heap
    // is checked in the normal build.
    if (kSanitizerBuild)
        return;
    // Each job used to leave about 1.3 MB behind, so every job raised the heap. On a busy machine
    // a job may end while a block of about 2 MB of its last frames is still held, which a later
    // job gives back or holds again: so at most half of the jobs after the second may leave more
    // than a few kilobytes of log and cache behind.
    std::string heaps;
    int rises = 0;
    for (size_t job = 1; job < after.size(); ++job) {
        heaps += " " + std::to_string(after[job].heap);
        if (job >= 2)
            rises += static_cast<long long>(after[job].heap) - static_cast<long long>(after[job - 1].heap) >= 64 * 1024;
    }
    EXPECT_LE(rises, 3) << "heap after each job from the second:" << heaps;
}

// A recording killed while writing an image left it under its temporary name; the next TV race
// removes it before it records, and nothing else of the folder.
TEST_F(RaceTvTest, AnImageLeftUnderItsTemporaryNameIsRemovedBeforeTheNextRecording)
{
    ASSERT_FALSE(ShortRun().IsEmpty());
    game = std::make_unique<TvGame>(64, 48);
    const std::string stale = game->images.File(std::string(kPrefix) + "0007.png.tmp.Q1w2E3");
    const std::string other = game->images.File("notes.txt.tmp.Q1w2E3");
    WriteFileBytes(stale, "half an image");
    WriteFileBytes(other, "not ours");
    ASSERT_TRUE(game->Start());
    game->Serve(ShortRun().Std());
    ASSERT_TRUE(game->Job());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(ReadFileBytes(other), "not ours");
    const std::vector<std::string> names = game->Images();
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& name) { return name.find(".tmp.") != std::string::npos; }),
              1);
}

} // namespace

