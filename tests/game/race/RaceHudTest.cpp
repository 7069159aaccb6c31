// The race HUD through the game's real GUI description and GUI system, on a race without a window:
// the layouts, the split display, the panels' texts and colours, the jump panel, the ranking
// entries, the radar's markers and its fit, and the finish-line jingle on loopback sound. The
// skiers are scripted: position (by arc length along a straight track curve), speed, race time,
// checkpoint and recorded times are set by the test.
#include "game/physics/RaceEvents.h"
#include "game/race/StateRaceRacing.h"
#include "game/race/StateRaceReplay.h"
#include "platform/engine/KroSystem.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiText.h"
#include "platform/sound/SoundRenderer.h"
#include "tests/game/race/BuiltGameGui.h"
#include "tests/game/race/ScriptedAvatar.h"
#include "tests/game/race/TrackSceneFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A scripted skier with what the HUD reads.
class HudSkier : public ScriptedAvatar {
public:
    HudSkier(RaceMode* race, RaceData* recorded, const char* name) : ScriptedAvatar(race, recorded, nullptr, name) {}

    int GetSpeed() override { return speed; }
    int GetRaceTime() override { return raceTime; }
    int GetCheckpointCount() override { return int(checkpointTimes.size()); }
    int GetCheckpointTime(int i) override { return Entry(checkpointTimes, i); }
    int GetRecordedCheckpointCount() override { return int(recordedTimes.size()); }
    int GetRecordedCheckpointTime(int i) override { return Entry(recordedTimes, i); }
    double GetJumpDistance() override { return jump; }
    std::wstring GetPlayerName() override { return playerName; }

    // On the track curve at that arc length.
    void At(float length)
    {
        const SegmentedCurve* curve = GetRaceMode()->GetTrack().GetTrackCurve();
        Place(curve->GetPosition(length));
    }

    int speed = 0;
    int raceTime = 0;
    std::vector<int> checkpointTimes;
    std::vector<int> recordedTimes;
    double jump = 0.0;
    std::wstring playerName;

private:
    static int Entry(const std::vector<int>& times, int i) { return i >= 0 && i < int(times.size()) ? times[i] : 0; }
};

// A race whose skiers, replay skiers included, are HUD skiers.
class HudRace : public ScriptedRace {
public:
    HudSkier* AddHudSkier(const char* name)
    {
        return static_cast<HudSkier*>(Add(new HudSkier(this, nullptr, name)));
    }
    Avatar* CreateReplaySkier(RaceData* raceData, bool) override
    {
        auto* skier = static_cast<HudSkier*>(Add(new HudSkier(this, raceData, "replay")));
        replays.push_back(skier);
        return skier;
    }
    std::vector<HudSkier*> replays;
};

// The checkpoints of the test track, in arc length.
const std::vector<int> kCheckpoints = {200, 500, 800};

// A track whose curve runs straight along x from 0 to 1000, with the checkpoints above and the
// scene root holding what is given (the radar's map).
std::unique_ptr<Track> StraightTrack(Du3::Spatial* radar = nullptr)
{
    auto track = std::make_unique<Track>();
    TArray<int> checkpoints;
    for (int position : kCheckpoints)
        checkpoints.Append(position);
    track->SetPositions(0, checkpoints);
    Du3::Pointer<SegmentedCurve> curve = MakeStraightCurve("trackCurveShape", Vector3(0, 0, 0), Vector3(1000, 0, 0));
    track->InitCurves({curve.Get()});
    Du3::Pointer<Du3::Node> root = new Du3::Node;
    root->SetName("SceneRoot");
    if (radar)
        root->AttachChild(radar);
    track->SetSceneRoot(root);
    return track;
}

class RaceHudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(built.Open());
        gui.SetScreenSize(400, 300);
        race = std::make_unique<HudRace>();
        race->SetTrack(StraightTrack());
    }
    void TearDown() override
    {
        race.reset();
        built.Close();
    }

    // The names of the open HUDs.
    std::set<std::string> OpenPanels() const
    {
        std::set<std::string> names;
        for (int i = 0; i < gui.GetHUDCount(); ++i)
            names.insert(gui.GetHUD(i)->GetName().Std());
        return names;
    }
    static std::wstring Text(GuiDialog* panel, const char* id)
    {
        auto* element = panel ? static_cast<GuiText*>(panel->GetElementByID(id, GuiText::TYPE)) : nullptr;
        return element ? element->GetText() : L"<none>";
    }
    // A frame of the race of 10 ms (no skier is due a step).
    void Frame() { race->Update(0.01); }

    BuiltGameGui built;
    KroSystem& system = built.system;
    GameGui& gui = built.gui;
    std::unique_ptr<HudRace> race;
};

// The panels the layout shows (the ghost's with the ghost flag).
std::set<std::string> PanelsOf(int layout, bool ghost)
{
    switch (layout) {
    case 1: return ghost ? std::set<std::string>{"PlayerName", "GhostName", "radar"} : std::set<std::string>{"PlayerName", "radar"};
    case 2: return {"PlayerTime", "PlayerSpeed", "radar"};
    case 3:
        return ghost ? std::set<std::string>{"PlayerName", "PlayerSpeed", "GhostName", "radar"}
                     : std::set<std::string>{"PlayerName", "PlayerSpeed", "radar"};
    case 4: return ghost ? std::set<std::string>{"PlayerName", "GhostName"} : std::set<std::string>{"PlayerName"};
    default: return {};
    }
}

TEST_F(RaceHudTest, EveryLayoutChangeLeavesThePanelsOfTheNewLayoutAndKeepsWhatStays)
{
    const int layouts[] = {0, 1, 2, 3, 4, 7};
    for (int from : layouts) {
        for (bool fromGhost : {false, true}) {
            for (int to : layouts) {
                for (bool toGhost : {false, true}) {
                    SCOPED_TRACE(testing::Message() << from << (fromGhost ? "+ghost" : "") << " -> " << to
                                                    << (toGhost ? "+ghost" : ""));
                    race->SetHudLayout(0, false);
                    race->SetHudLayout(from, fromGhost);
                    GuiDialog* playerBefore = race->GetPlayerPanel();
                    const bool nameBefore = playerBefore && playerBefore->HasID("PlayerName");
                    race->SetHudLayout(to, toGhost);
                    EXPECT_EQ(race->GetHud(), to);
                    EXPECT_EQ(OpenPanels(), PanelsOf(to, toGhost));
                    GuiDialog* player = race->GetPlayerPanel();
                    const bool nameNow = player && player->HasID("PlayerName");
                    if (nameBefore && nameNow) {
                        EXPECT_EQ(player, playerBefore) << "the name panel stays open";
                    }
                    if (nameNow) {
                        // Its advert shows only when the panel was opened for layout 1.
                        const int openedFor = nameBefore ? from : to;
                        auto* advert = player->GetElementByID("ad_hud_player", GuiImage::TYPE);
                        ASSERT_NE(advert, nullptr);
                        EXPECT_EQ(advert->IsInvisible(), openedFor != 1);
                    }
                    const bool radar = OpenPanels().count("radar") == 1;
                    EXPECT_EQ(race->GetRadarRoot() != nullptr, radar);
                    EXPECT_EQ(race->GetRadarMarker(false) != nullptr, radar);
                    EXPECT_EQ(race->GetRadarMarker(true) != nullptr, radar);
                }
            }
        }
    }
    race->SetHudLayout(0, false);
    EXPECT_TRUE(OpenPanels().empty());
}

class RacingHudTest : public RaceHudTest {
protected:
    void SetUp() override
    {
        RaceHudTest::SetUp();
        player = race->AddHudSkier("player");
        player->playerName = L"Anna";
        race->SetViewedSkier(player, VIEWCAMERA_ACTIVE);
        racingState = std::make_unique<StateRaceRacing>(race.get());
        race->SetState(racingState.get());
    }
    void TearDown() override
    {
        race->SetState(nullptr);
        RaceHudTest::TearDown();
    }
    // A frame with the player at x at race time t (ms).
    void FrameAt(float x, int t)
    {
        player->At(x);
        player->raceTime = t;
        Frame();
    }

    std::unique_ptr<StateRaceRacing> racingState;
    StateRaceRacing& racing() { return *racingState; }
    HudSkier* player = nullptr;
};

TEST_F(RacingHudTest, ASplitDisplayStartsWithin100UnitsOfTheNextCheckpointAndLastsFiveSeconds)
{
    const struct {
        float x;
        int layout;
    } approach[] = {{80.5f, 2}, {100.5f, 2}, {101.5f, 3}};
    for (const auto& c : approach) {
        race->SetHudLayout(2, false);
        FrameAt(c.x, 10000);
        EXPECT_EQ(race->GetHud(), c.layout) << "checkpoint " << 200 - int(c.x) << " ahead";
    }
    EXPECT_EQ(racing().GetSplitStart(), 10000);
    EXPECT_EQ(racing().GetSplitCounter(), -1);
    FrameAt(210, 15000);
    EXPECT_EQ(race->GetHud(), 3);
    EXPECT_EQ(racing().GetSplitCounter(), -1);
    FrameAt(212, 15001);
    EXPECT_EQ(race->GetHud(), 2);
    EXPECT_EQ(racing().GetSplitCounter(), 0);
    // The next split waits for the next checkpoint.
    FrameAt(300, 16000);
    EXPECT_EQ(race->GetHud(), 2);
    FrameAt(401.5f, 17000);
    EXPECT_EQ(race->GetHud(), 3);

    race->SetHudLayout(1, false);
    FrameAt(0, 3000);
    EXPECT_EQ(race->GetHud(), 1);
    FrameAt(0, 3001);
    EXPECT_EQ(race->GetHud(), 2);
}

TEST_F(RacingHudTest, ThePlayerPanelShowsTheClockThenTheCheckpointTimeAndHoldsTheSpeedMeanwhile)
{
    race->SetHudLayout(2, false);
    player->speed = 27778; // 100 km/h
    FrameAt(50, 65432);
    EXPECT_EQ(Text(race->GetPlayerPanel(), "time"), L" 1:05.4");
    EXPECT_EQ(Text(race->GetPlayerPanel(), "name"), L"Anna");
    EXPECT_EQ(Text(race->GetSpeedPanel(), "kmh"), L"100");

    // Into the split display before the checkpoint: the clock and the speed still run.
    player->speed = 13889;
    FrameAt(150, 66000);
    ASSERT_EQ(race->GetHud(), 3);
    EXPECT_EQ(Text(race->GetPlayerPanel(), "time"), L" 1:06.0");
    EXPECT_EQ(Text(race->GetSpeedPanel(), "kmh"), L"50");
    // Past it with its time recorded: the checkpoint time and the speed of the passage stay.
    player->checkpointTimes = {66789};
    player->speed = 41667;
    FrameAt(205, 66900);
    EXPECT_EQ(Text(race->GetPlayerPanel(), "time"), L" 1:06.789");
    EXPECT_EQ(Text(race->GetSpeedPanel(), "kmh"), L"50");
    FrameAt(260, 69000);
    EXPECT_EQ(Text(race->GetPlayerPanel(), "time"), L" 1:06.789");
    EXPECT_EQ(Text(race->GetSpeedPanel(), "kmh"), L"50");
    // The split over: the clock and the speed again.
    FrameAt(300, 72000);
    ASSERT_EQ(race->GetHud(), 2);
    EXPECT_EQ(Text(race->GetPlayerPanel(), "time"), L" 1:12.0");
    EXPECT_EQ(Text(race->GetSpeedPanel(), "kmh"), L"150");
}

TEST_F(RacingHudTest, ThePositionIsSetOncePerState)
{
    race->SetHudLayout(3, false);
    FrameAt(0, 1000);
    EXPECT_EQ(Text(race->GetPlayerPanel(), "position"), L"1");
    race->GetPlayerPanel()->SetText("position", L"9");
    FrameAt(0, 1100);
    EXPECT_EQ(Text(race->GetPlayerPanel(), "position"), L"9");
    race->SetState(racingState.get()); // entered again
    FrameAt(0, 1200);
    EXPECT_EQ(Text(race->GetPlayerPanel(), "position"), L"1");
}

TEST_F(RacingHudTest, TheGhostPanelShowsTheDifferenceAtTheCheckpointOnGreenOrRed)
{
    HudSkier* ghost = race->AddHudSkier("ghost");
    ghost->playerName = L"Ghost";
    const ColorRGBA green = gui.GetColor("green"), red = gui.GetColor("red");
    ASSERT_FALSE(green == red);
    // Layout 3 after the split of checkpoint 1: the next checkpoint is index 2, at 800.
    const struct {
        const char* what;
        int layout;
        float x;
        int t;
        int ghostTime;
        const wchar_t* shown;
        const ColorRGBA* colour; // null: the grounds keep theirs
    } cases[] = {
        {"ghost 0.4 s behind", 3, 810, 61000, 60400, L"- 0.400", &green},
        {"ghost 0.4 s ahead", 3, 810, 61000, 59600, L"+ 0.400", &red},
        {"ghost not yet there", 3, 810, 60200, 60400, L"- 0.200", &green},
        {"before it, the ghost past it", 3, 790, 61000, 60400, L"+ 0.600", nullptr},
        {"before it, the ghost not yet", 3, 790, 60000, 60400, L" 1:00.4", nullptr},
        {"the results: the ghost's last time", 4, 790, 60000, 60400, L" 1:30.0", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        race->SetHudLayout(0, false);
        race->SetHudLayout(c.layout, true);
        GuiDialog* panel = race->GetGhostPanel();
        ASSERT_NE(panel, nullptr);
        const ColorRGBA before(0.1f, 0.2f, 0.3f, 1.0f);
        panel->SetColor("bg1", before);
        panel->SetColor("bg2", before);
        player->At(c.x);
        player->checkpointTimes = {20000, 40000, 60000};
        ghost->recordedTimes = {20000, 40000, c.ghostTime, 90000};
        int k = 1, splitStart = c.t, shown = 0, speed = 0;
        race->UpdateRacePanels(player, ghost, k, splitStart, shown, c.t, 0.01, speed, nullptr);
        EXPECT_EQ(Text(panel, "time"), c.shown);
        EXPECT_EQ(Text(panel, "name"), L"Ghost");
        for (const char* ground : {"bg1", "bg2"})
            EXPECT_EQ(panel->GetElementByID(ground, GuiImage::TYPE)->GetColor(), c.colour ? *c.colour : before)
                << ground;
    }
}

TEST_F(RacingHudTest, TheJumpPanelOpensForJumpsOverTenUnitsAndClosesThreeSecondsAfterTheLanding)
{
    race->HandleEvent(RaceJumpEvent(false, 0.0, player));
    player->jump = 9.9;
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(racing().GetJumpPanel(), nullptr);
    EXPECT_EQ(OpenPanels().count("PlayerJump"), 0u);

    player->jump = 25.7;
    Frame();
    GuiDialog* panel = racing().GetJumpPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Text(panel, "distance"), L"25 m");
    race->HandleEvent(RaceJumpEvent(true, 25.7, player));
    player->jump = 0.0;
    const double landing = race->GetRaceTime();
    while (race->GetRaceTime() < landing + 2.95) {
        Frame();
        ASSERT_EQ(racing().GetJumpPanel(), panel);
    }
    EXPECT_EQ(Text(panel, "distance"), L"25 m");
    while (race->GetRaceTime() < landing + 3.05)
        Frame();
    EXPECT_EQ(racing().GetJumpPanel(), nullptr);
    EXPECT_EQ(OpenPanels().count("PlayerJump"), 0u);

    // A landing of a negative length shows 0.
    race->HandleEvent(RaceJumpEvent(false, 0.0, player));
    player->jump = 12.0;
    Frame();
    ASSERT_NE(racing().GetJumpPanel(), nullptr);
    race->HandleEvent(RaceJumpEvent(true, -4.0, player));
    Frame();
    EXPECT_EQ(Text(racing().GetJumpPanel(), "distance"), L"0 m");
}

TEST_F(RaceHudTest, AReplayGivesEachCheckpointItsSplitDisplayInTurn)
{
    StateRaceReplay replay(race.get());
    Du3::Pointer<RaceData> run = new RaceData(nullptr, 3, 2, 0, 0);
    replay.SetRuns(run, nullptr);
    race->SetState(&replay);
    ASSERT_EQ(race->replays.size(), 1u);
    HudSkier* skier = race->replays[0];
    EXPECT_EQ(race->GetHud(), 1);
    // 25 units a second: the checkpoints at 8, 20 and 32 seconds.
    std::vector<std::pair<int, int>> splits; // (start, end) of each layout-3 display
    for (int t = 0; t <= 40000; t += 100) {
        skier->At(float(t) / 40.0f);
        skier->raceTime = t;
        const int before = race->GetHud();
        // The race's clock goes with the run's, as it does in a replay.
        race->Update(0.1);
        if (race->GetHud() == 3 && before != 3)
            splits.push_back({t, -1});
        if (race->GetHud() != 3 && before == 3)
            splits.back().second = t;
    }
    ASSERT_EQ(splits.size(), 3u);
    const int starts[] = {4100, 16100, 28100}; // 99 units and less before 200, 500 and 800
    for (size_t i = 0; i < splits.size(); ++i) {
        EXPECT_EQ(splits[i].first, starts[i]) << i;
        // The first frame past 5 s of the race's clock (its sums of tenths round either way).
        EXPECT_GE(splits[i].second, starts[i] + 5000) << i;
        EXPECT_LE(splits[i].second, starts[i] + 5200) << i;
    }
    race->SetState(nullptr);
    EXPECT_TRUE(OpenPanels().empty());
}

// A replay whose finish comes while the split of the checkpoint before it still shows: the split
// display ends 5 s later as always, though the shown time stands at the finish, and the replay
// ends on the run's time in full and the speed of a skier that stands.
TEST_F(RaceHudTest, AtItsEndAReplayShowsTheRunsTimeAndTheSpeedOfTheSkierStandingPastTheFinish)
{
    StateRaceReplay replay(race.get());
    Du3::Pointer<RaceData> run = new RaceData(nullptr, 3, 2, 0, 0);
    replay.SetRuns(run, nullptr);
    race->SetState(&replay);
    ASSERT_EQ(race->replays.size(), 1u);
    HudSkier* skier = race->replays[0];
    const std::vector<int> times = {4000, 10000, 13000};
    skier->recordedTimes = times;
    // 50 units a second to the checkpoint at 500, then 100 a second to the finish at 800.
    auto lengthAt = [](int t) { return t <= 10000 ? float(t) / 20.0f : 500.0f + float(t - 10000) / 10.0f; };
    for (int t = 0; t <= 30000; t += 100) {
        const int stepped = std::min(t, 14000); // the race stops the replay 1 s past the finish
        skier->At(lengthAt(stepped));
        skier->speed = t < 14000 ? 26667 : 0; // 96 km/h
        skier->raceTime = std::min(t, 13000);
        for (size_t i = 0; i < times.size(); ++i) {
            if (t == times[i]) {
                skier->checkpointTimes.push_back(times[i]);
                race->HandleEvent(RaceCheckpointEvent(int(i), skier));
            }
        }
        if (t == 13000)
            skier->GetOwnRun()->SetRunState(RUN_STATE_FINISHED);
        if (t == 14000)
            skier->GetOwnRun()->SetRunState(RUN_STATE_STOPPED);
        race->Update(0.1);
        if (t == 17000) {
            // The split of the checkpoint at 500 still shows, as does the speed of its passage.
            ASSERT_EQ(race->GetHud(), 3);
            EXPECT_EQ(Text(race->GetPlayerPanel(), "time"), L" 0:10.000");
            EXPECT_EQ(Text(race->GetSpeedPanel(), "kmh"), L"96");
        }
    }
    EXPECT_EQ(race->GetHud(), 2);
    EXPECT_EQ(replay.GetShownTime(), 13000);
    EXPECT_EQ(Text(race->GetPlayerPanel(), "time"), L" 0:13.000");
    EXPECT_EQ(Text(race->GetSpeedPanel(), "kmh"), L"0");
    race->SetState(nullptr);
}

TEST_F(RaceHudTest, TheRankingEntriesAreTheFirstTwoOrTheEmptyEntry)
{
    GhostEntryList list;
    const GhostEntry ghost{3, L"Ghost", 61000}, player{0, L"Anna", 62000}, third{5, L"Third", 63000};
    const struct {
        std::vector<GhostEntry> entries;
        GhostEntry first, second;
    } cases[] = {{{}, {}, {}}, {{ghost}, {}, {}}, {{ghost, player, third}, ghost, player}};
    for (const auto& c : cases) {
        GhostEntryList entries;
        for (const GhostEntry& entry : c.entries)
            entries.Append(entry);
        race->SetRankingList(entries);
        for (bool first : {true, false}) {
            const GhostEntry got = race->GetRankingEntry(first);
            const GhostEntry& want = first ? c.first : c.second;
            EXPECT_EQ(got.rank, want.rank);
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.time, want.time);
        }
    }
}

// The centre of a marker's picture in the radar's frame: its quad's centre placed by the marker.
Vector3 MarkerCentre(Du3::Node& marker)
{
    auto* quad = Du3::DynamicCast<Du3::TriMesh>(marker.GetChild(0));
    Vector3 sum(0, 0, 0);
    for (const Vector3& corner : quad->GetVertices()->GetData())
        sum = sum + corner;
    return marker.GetLocal().ApplyForward(sum * (1.0f / float(quad->GetVertices()->GetData().size())));
}

TEST_F(RaceHudTest, TheMarkersAreCentredOnTheirSkiers)
{
    HudSkier* player = race->AddHudSkier("player");
    HudSkier* ghost = race->AddHudSkier("ghost");
    player->Place(Vector3(30, 5, 120));
    ghost->Place(Vector3(-10, 2, 300));
    // A square screen makes the marker's picture a unit square; on 4:3 it is 1 by 0.75.
    const struct {
        int width, height;
        float halfDepth;
    } screens[] = {{300, 300, 100}, {400, 300, 75}};
    for (const auto& screen : screens) {
        gui.SetScreenSize(screen.width, screen.height);
        race->SetHudLayout(0, false);
        race->SetHudLayout(2, false);
        race->UpdateRadar(player, ghost);
        Du3::Node* marker = race->GetRadarMarker(false);
        ASSERT_NE(marker, nullptr);
        const Vector3 translation = marker->GetLocalTranslate();
        EXPECT_EQ(translation.x, 30.0f - 100.0f);
        EXPECT_EQ(translation.y, 0.0f);
        EXPECT_NEAR(translation.z, 120.0f - screen.halfDepth, 1e-4);
        EXPECT_EQ(marker->GetLocalScale(), 200.0f);
        for (bool second : {false, true}) {
            const Vector3 centre = MarkerCentre(*race->GetRadarMarker(second));
            const Vector3 at = second ? Vector3(-10, 0, 300) : Vector3(30, 0, 120);
            EXPECT_NEAR(centre.x, at.x, 1e-3);
            EXPECT_NEAR(centre.y, 0.0f, 1e-3);
            EXPECT_NEAR(centre.z, at.z, 1e-3);
        }
        // A skier not given leaves its marker where it is.
        const Vector3 ghostAt = race->GetRadarMarker(true)->GetLocalTranslate();
        race->UpdateRadar(player, nullptr);
        EXPECT_TRUE(race->GetRadarMarker(true)->GetLocalTranslate() == ghostAt);
    }
}

// A map of the given extent in the x-z plane at height y.
Du3::Pointer<Du3::Node> Map(float x0, float z0, float x1, float z1, float y)
{
    Du3::Pointer<Du3::Node> radar = new Du3::Node;
    radar->SetName("radar");
    Du3::Pointer<Du3::SlicedMesh> piste = MakeGroundRectangle("radar_pisteShape", x0, z0, x1, z1, y);
    piste->SetCulled(true);
    radar->AttachChild(piste);
    return radar;
}

TEST_F(RaceHudTest, TheRadarFitsTheMapIntoItsElementAndNeverDividesByAnEmptyExtent)
{
    const struct {
        const char* what;
        Du3::Pointer<Du3::Node> map;
        float width, height; // of the view, in track units
    } cases[] = {
        {"a map 40 by 340", Map(-20, -2, 20, 338, -3), 40, 340},
        {"a map without depth", Map(-20, 5, 20, 5, 0), 40, 0.45f},
        {"no map", nullptr, 0.1f * 3 / 4, 0.45f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        race = std::make_unique<HudRace>();
        race->SetTrack(StraightTrack(c.map));
        race->SetHudLayout(2, false);
        Du3::Node* root = race->GetRadarRoot();
        ASSERT_NE(root, nullptr);
        auto* model = static_cast<GuiModel*>(race->GetRadarPanel()->GetElementByID("radar", GuiModel::TYPE));
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->GetScene(), root);
        Du3::Camera* view = model->GetViewCamera();
        ASSERT_NE(view, nullptr);
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(std::isfinite(view->GetFrustum()[i])) << i;
        EXPECT_NEAR(view->GetFrustum()[1] - view->GetFrustum()[0], c.width, 1e-4);
        // The view's y runs downwards: its top is the map's first row.
        EXPECT_NEAR(view->GetFrustum()[2] - view->GetFrustum()[3], c.height, 1e-4);
        // The map's corner of least x and z lies at the view's origin, its children shown.
        if (c.map) {
            const Vector3 corner = root->GetLocal().ApplyForward(Vector3(-20, 0, c.map == cases[0].map ? -2 : 5));
            EXPECT_NEAR(corner.x, 0.0f, 1e-4);
            EXPECT_NEAR(corner.y, 0.0f, 1e-4);
            auto* copy = Du3::DynamicCast<Du3::Node>(root->GetChild(0));
            ASSERT_NE(copy, nullptr);
            EXPECT_NE(copy, c.map.Get());
            EXPECT_FALSE(copy->GetChild(0)->IsCulled());
            EXPECT_TRUE(c.map->GetChild(0)->IsCulled()) << "the track's own map stays hidden";
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(std::isfinite(root->GetLocalTranslate()[i]));
    }
}

// The finish-line advert with its jingle, on loopback sound.
class FinishLineTest : public RaceHudTest {
protected:
    void SetUp() override
    {
        RaceHudTest::SetUp();
        sound = SoundRenderer::OpenLoopback(KroSystem::GetFileIO().GetResourceReader());
        ASSERT_TRUE(sound);
        system.mpSoundRenderer = sound.get();
    }
    void TearDown() override
    {
        race.reset();
        system.mpSoundRenderer = nullptr;
        sound.reset();
        RaceHudTest::TearDown();
    }
    // Frames until the pending jingle is gone (played or dropped); false after 10 s.
    bool UntilNoJinglePending()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (race->GetPendingJingle()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::unique_ptr<SoundRenderer> sound;
};

TEST_F(FinishLineTest, TheJingleOfTheRaceSecondsPlaysOnceLoadedAtHalfTheInterfaceVolume)
{
    for (int i = 0; i < 89; ++i)
        race->Update(0.1);
    ASSERT_NEAR(race->GetRaceTime(), 8.9, 1e-9);
    race->ShowFinishLineAd();
    ASSERT_NE(race->GetFinishLineAd(), nullptr);
    EXPECT_EQ(OpenPanels().count("ad_finish_line"), 1u);
    const SoundSamplePtr jingle = race->GetPendingJingle();
    ASSERT_NE(jingle, nullptr);
    EXPECT_EQ(jingle->GetFileName(), String("sounds/pomuru2.ogg"));
    // While it is open a second call changes nothing: a second jingle, 9.9 s into the race, would
    // be the one with the digit 0. The first is still pending, or, when it finished loading during
    // the second's update, already playing.
    race->Update(1.0);
    race->ShowFinishLineAd();
    if (race->GetPendingJingle()) {
        EXPECT_EQ(race->GetPendingJingle(), jingle);
    } else {
        ASSERT_NE(race->GetJinglePlayer(), nullptr);
        EXPECT_EQ(race->GetJinglePlayer()->GetSample(), jingle);
    }
    EXPECT_EQ(OpenPanels().count("ad_finish_line"), 1u);

    ASSERT_TRUE(UntilNoJinglePending());
    SoundPlayer* player = race->GetJinglePlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetSample(), jingle);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_FLOAT_EQ(player->GetVolume(), 0.5f);
    std::vector<float> mix(2 * 4096);
    ASSERT_TRUE(sound->Render(mix.data(), 4096));
    float loudest = 0.0f;
    for (float sample : mix)
        loudest = std::max(loudest, std::fabs(sample));
    EXPECT_GT(loudest, 0.01f);
}

TEST_F(FinishLineTest, AJingleThatIsMissingOrDoesNotDecodePlaysNothing)
{
    TempDir installation;
    std::filesystem::create_directories(installation.Path() / "sounds");
    std::ofstream(installation.Path() / "sounds" / "pomuru0.ogg") << "not a sound";
    system.mpSoundRenderer = nullptr;
    const FileIO files(installation.Path().string(), FileIO::DataFiles::Plain);
    sound = SoundRenderer::OpenLoopback(files.GetResourceReader());
    ASSERT_TRUE(sound);
    system.mpSoundRenderer = sound.get();
    // At 0 s the jingle is "pomuru0" (undecodable); at 1.1 s "pomuru1" (missing).
    for (int frames : {0, 11}) {
        race = std::make_unique<HudRace>();
        race->SetTrack(StraightTrack());
        for (int i = 0; i < frames; ++i)
            race->Update(0.1);
        race->ShowFinishLineAd();
        EXPECT_NE(race->GetFinishLineAd(), nullptr);
        ASSERT_TRUE(UntilNoJinglePending());
        EXPECT_EQ(race->GetJinglePlayer(), nullptr) << frames;
    }
}

} // namespace
