// The training race end to end on the demo track: the real skier driven through the bound keys,
// the start, the run, the result pages, the stored best run, the ghost, the replay, the pause;
// a qualifying race's disqualification and online time; the developer keys.
#include "game/app/ClassRegistration.h"
#include "game/app/GameProfileConfig.h"
#include "game/race/RaceDataText.h"
#include "game/race/StateRaceLiveDisqualified.h"
#include "game/race/StateRaceLiveFinished.h"
#include "game/race/StateRaceLivePaused.h"
#include "game/race/StateRaceLiveReplay.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "game/race/StateRaceLiveStarting.h"
#include "platform/engine/Keys.h"
#include "platform/gui/GuiDialog.h"
#include "tests/game/race/LiveRaceFixture.h"
#include "tests/support/CaptureLogger.h"

#include <tinyxml.h>

using namespace LiveRace;

namespace {

// The training run stored for the demo track in the profile file on disk, decoded.
Du3::Pointer<RaceData> StoredOnDisk(const GameInstallation& installation)
{
    TiXmlDocument document;
    if (!document.LoadFile(installation.UserFile("ProfileConfig.xml").c_str()))
        return nullptr;
    GameProfileConfig config;
    auto* copy = new TiXmlDocument(document);
    if (!config.Init(copy))
        return nullptr;
    auto* profile = config.GetGameProfile(config.GetActive());
    String text;
    if (!profile || !profile->GetTrainingRaceData(3, 2, text))
        return nullptr;
    return DecodeRaceData(text);
}

class TrainingRaceTest : public LiveRaceTest {};

TEST_F(TrainingRaceTest, ATrainingRunFinishesShowsItsResultAndIsStored)
{
    Start();
    RaceLiveMode* race = Race();
    ASSERT_NE(race, nullptr);
    ASSERT_EQ(race->GetState(), race->GetStartMenuState());
    EXPECT_EQ(race->GetSkierCount(), 0);
    Act(race, "race");
    ASSERT_EQ(race->GetState(), race->GetStartingState());
    ASSERT_NE(race->GetPlayerSkier(), nullptr);
    EXPECT_EQ(race->GetGhostSkier(), nullptr);
    EXPECT_EQ(race->GetViewedSkier(), race->GetPlayerSkier());
    EXPECT_EQ(race->GetHud(), 1);
    // The skier stands at the start until the start key.
    for (int i = 0; i < 10; ++i)
        run->Frame();
    EXPECT_EQ(StepsOf(race->GetPlayerSkier()), 0u);
    Keep("live_start.png");

    std::vector<int> seen;
    RunScript(race, FinishingScript(), 6000, [&](unsigned step) {
        if (step == 300)
            Keep("live_racing.png");
    });
    ASSERT_EQ(race->GetState(), race->GetFinishedState());
    Avatar* player = race->GetPlayerSkier();
    ASSERT_NE(player, nullptr);
    const std::vector<int> times = CheckpointTimes(player->GetOwnRun());
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(player->GetRunState(), RUN_STATE_FINISHED);

    // Page 0 shows nothing for five seconds, then the result.
    StateRaceLiveFinished* finished = race->GetFinishedState();
    EXPECT_EQ(finished->GetPage(), 0);
    EXPECT_EQ(finished->GetPageCount(), 1);
    EXPECT_TRUE(finished->GetDialogs().empty());
    EXPECT_EQ(race->GetHud(), 4);
    for (int i = 0; i < 48; ++i)
        run->Frame(0.1);
    EXPECT_EQ(finished->GetPage(), 0);
    ASSERT_TRUE(run->FramesUntil([&] { return finished->GetPage() == 1; }, 5, 0.1));
    ASSERT_EQ(finished->GetDialogs().size(), 1u);
    GuiDialog* result = finished->GetDialogs()[0];
    EXPECT_EQ(result->GetName(), "race_result_train");
    EXPECT_EQ(race->GetHud(), 0);
    EXPECT_EQ(result->GetElementText("rank0"), L"1");
    EXPECT_EQ(result->GetElementText("name0"), player->GetPlayerName());
    EXPECT_EQ(result->GetElementText("time0"), FormatRaceTime(times.back(), 3));
    EXPECT_EQ(result->GetElementText("name1"), L"");
    run->FramesUntil([&] { return GetGame().GetGui()->GetOpacity(result) >= 1.0f; }, 60);
    Keep("live_result_train.png");

    // The run was stored when it finished, and the file holds it.
    Du3::Pointer<RaceData> stored = StoredOnDisk(installation);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(CheckpointTimes(stored), times);
    EXPECT_EQ(stored->GetRunState(), RUN_STATE_FINISHED);

    ASSERT_TRUE(Click(result, "okay"));
    EXPECT_EQ(race->GetState(), race->GetStartMenuState());
    EXPECT_EQ(race->GetSkierCount(), 0);
}

} // namespace
