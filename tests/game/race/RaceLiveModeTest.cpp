// The live race mode's own operations in the running game, with scripted skiers on the demo
// track: the best training run, the training ghost, the ghost check, the credit time, the
// online-time HUD, the race statistics, the key polling, the ghost and ranking list, and the
// type records of the live race's states.
#include "game/app/ClassRegistration.h"
#include "game/app/GameModeTable.h"
#include "game/app/GameProfileConfig.h"
#include "game/app/StatRecord.h"
#include "game/physics/SkierKey.h"
#include "game/race/RaceDataText.h"
#include "game/race/StateRaceLiveDisqualified.h"
#include "game/race/StateRaceLiveFinished.h"
#include "game/race/StateRaceLiveFriend.h"
#include "game/race/StateRaceLiveGetReplay.h"
#include "game/race/StateRaceLiveNewGame.h"
#include "game/race/StateRaceLivePaused.h"
#include "game/race/StateRaceLiveReplay.h"
#include "game/race/StateRaceLiveSendGame.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "game/race/StateRaceLiveStarting.h"
#include "platform/gui/GuiSystem.h"
#include "tests/game/race/LiveRaceFixture.h"
#include "tests/game/race/ScriptedAvatar.h"
#include "tests/support/CaptureLogger.h"

#include <tinyxml.h>

#include <fstream>
#include <sstream>

using namespace LiveRace;

namespace {

// A scripted skier with a run of its own racer (so that the run can be encoded), which notes
// the keys and camera modes it is given.
class LiveAvatar : public ScriptedAvatar {
public:
    // A recorded run makes this a replay skier whose own run belongs to a player named Ghost;
    // without one it is the player skier, Anna. Either way the own run takes the race's track and
    // weather with the given race kind and credit, so its encoded text can be compared with the
    // runs the profile stores.
    LiveAvatar(RaceMode* race, int raceKind, int credit, RaceData* recorded = nullptr)
        : ScriptedAvatar(race, recorded, nullptr, recorded ? "replay" : "player")
    {
        Du3::Pointer<PlayerData> player = new PlayerData(1);
        player->SetPlayerName(recorded ? L"Ghost" : L"Anna");
        mspOwnRun = new RaceData(player, race->GetTrackId(), race->GetWeather(), raceKind, credit);
    }
    // Steering is not simulated: each key change is appended in arrival order, so tests can
    // compare the exact sequence that PollControls handed to the player.
    void SetKey(int key, bool pressed) override { keys.push_back({key, pressed}); }
    // Every requested mode is logged before it is reduced, so tests see what the race asked for
    // and not just what was applied.
    int SelectCameraMode(int mode) override
    {
        selected.push_back(mode);
        // Only two camera modes exist here: a request for 1 gives 1 and a request for 2 gives 0.
        // The polling test reads these back from the profile as 1, then 0.
        cameraMode = mode % 2;
        return cameraMode;
    }
    int GetCameraMode() override { return cameraMode; }
    // Times are appended in the given order; the training-run test passes ascending times that end
    // at the case's last time.
    void SetCheckpoints(const std::vector<int>& times)
    {
        for (int time : times)
            mspOwnRun->AddCheckpointTimeMs(time);
    }

    // Pairs of (skier key, pressed), in the order SetKey received them; tests clear it before each
    // change they check.
    std::vector<std::pair<int, bool>> keys;
    // The raw modes passed to SelectCameraMode, before the modulo.
    std::vector<int> selected;
    // Starts at 0 and changes only through SelectCameraMode.
    int cameraMode = 0;
};

// Both skier factories are overridden, so every skier this race creates is a LiveAvatar and can be
// cast back to one. AddSkier registers the new skier with the race.
class ScriptedLiveRace : public RaceLiveMode {
public:
    Avatar* CreateSkier(PlayerData*, int raceKind, int credit) override
    {
        return AddSkier(new LiveAvatar(this, raceKind, credit));
    }
    Avatar* CreateReplaySkier(RaceData* run, bool) override
    {
        // A replay skier copies its race kind and credit from the recorded run and keeps that run
        // as its recording; the bool argument is not used.
        return AddSkier(new LiveAvatar(this, run->GetRaceKind(), run->GetCredit(), run));
    }
    // The end of a frame in which the skiers made a step: the frame's key taps are forgotten.
    void EndFrameWithAStep()
    {
        // The step counter is raised before the taps are cleared. A key that was only tapped
        // during the frame is therefore released at the next poll, because a step has now run with
        // it.
        ++mStepPasses;
        KroSystem::ForgetKeyTaps();
    }
};

// SetUp installs this in the mode table as the live race factory. If OpenRace fails, the race is
// deleted and null is returned, so callers get either an opened race or nothing.
RaceMode* MakeScriptedLiveRace(int tournamentId, int track, int weather, int raceKind)
{
    auto* race = new ScriptedLiveRace;
    if (!race->OpenRace(tournamentId, track, weather, raceKind)) {
        delete race;
        return nullptr;
    }
    return race;
}

// A run of the demo track for the profile's store.
Du3::Pointer<RaceData> MakeRun(const std::vector<int>& checkpoints, int track = 3, int raceKind = 0)
{
    // Runs are made on track 3 with weather 2 by default, the same pair that Stored() reads, so a
    // run stored by a test is the one the race compares against.
    Du3::Pointer<PlayerData> player = new PlayerData(1);
    player->SetPlayerName(L"Stored");
    // Weather 2 and credit 0 are fixed; only the track, the race kind and the checkpoints vary.
    Du3::Pointer<RaceData> run = new RaceData(player, track, 2, raceKind, 0);
    for (int time : checkpoints)
        run->AddCheckpointTimeMs(time);
    return run;
}

// A failed encoding is recorded as a test failure without aborting, and the test goes on with
// whatever text came out. Runs are compared by this text, which is the form the profile stores.
RaceDataText TextOf(const RaceData* run)
{
    RaceDataText text;
    EXPECT_TRUE(EncodeRaceData(text, run));
    return text;
}

class RaceLiveModeTest : public LiveRaceTest {
protected:
    void SetUp() override
    {
        LiveRaceTest::SetUp();
        // The whole mode table is saved before the live race factory is replaced. TearDown
        // restores it after the base teardown, so the scripted factory never leaks into other
        // tests.
        mSaved = GameModeTable::Get();
        GameModeTable::Get().makeLiveRace = &MakeScriptedLiveRace;
    }
    void TearDown() override
    {
        LiveRaceTest::TearDown();
        GameModeTable::Get() = mSaved;
    }
    // The scripted race started in its Starting state, with a player skier.
    ScriptedLiveRace* Started(int raceKind = 0)
    {
        auto* race = static_cast<ScriptedLiveRace*>(Race(raceKind));
        // A race that could not be opened is returned as null without being acted on; callers
        // assert on it.
        if (race)
            Act(race, "race");
        return race;
    }
    // The cast holds because ScriptedLiveRace creates only LiveAvatar skiers.
    LiveAvatar* Player(RaceLiveMode* race) { return static_cast<LiveAvatar*>(race->GetPlayerSkier()); }
    // The stored training run of the demo track, as text; empty when none.
    String Stored()
    {
        String text;
        // Track 3 with weather 2: the key under which MakeRun's runs and the race's training runs
        // are stored.
        Profile().GetTrainingRaceData(3, 2, text);
        return text;
    }
    // The profile file on disk holds the text (as the stored run of the active profile).
    bool FileHolds(const String& text)
    {
        // The whole profile file is read as bytes and searched for the text. This checks that the
        // stored run reached the disk, not only the profile in memory.
        std::ifstream file(installation.UserFile("ProfileConfig.xml"));
        std::stringstream bytes;
        bytes << file.rdbuf();
        return bytes.str().find(text.Std()) != std::string::npos;
    }

private:
    GameModeTable mSaved;
};

TEST_F(RaceLiveModeTest, TheBestTrainingRunIsKeptByItsCheckpointsAndTime)
{
    Start();
    const struct {
        const char* what;
        int stored; // -2 nothing, -1 a text that does not decode, else that many checkpoints
        int storedLast;
        int checkpoints;
        int last;
        bool replaced;
    } cases[] = {
        {"nothing stored", -2, 0, 1, 9000, true},
        {"undecodable", -1, 0, 1, 9000, true},
        {"three replace two", 2, 5000, 3, 99000, true},
        {"two do not replace three", 3, 30000, 2, 1000, false},
        {"same count, faster", 3, 30000, 3, 29990, true},
        {"same count, slower stays", 3, 30000, 3, 30010, false},
        {"same count, equal stays", 3, 30000, 3, 30000, false},
        {"a stored run without checkpoint", 0, 0, 0, 0, true},
    };
    ScriptedLiveRace* race = Started();
    ASSERT_NE(race, nullptr);
    for (const auto& c : cases) {
        String before;
        // Each case starts from an empty store. The prepared text, if any, is stored and saved, so
        // the file already holds it before the race acts.
        Profile().RemoveTrainingRaceData(3, 2);
        if (c.stored == -1)
            before = "not race data";
        else if (c.stored >= 0) {
            std::vector<int> times;
            for (int i = 0; i < c.stored; ++i)
                times.push_back(c.storedLast - (c.stored - 1 - i) * 1000);
            before = TextOf(MakeRun(times));
        }
        if (!before.IsEmpty())
            Profile().SetTrainingRaceData(3, 2, before);
        GetGame().GetProfileConfig()->Save();
        // A new player skier with the run's checkpoints.
        race->SetState(race->GetStartingState());
        LiveAvatar* player = Player(race);
        ASSERT_NE(player, nullptr) << c.what;
        std::vector<int> times;
        for (int i = 0; i < c.checkpoints; ++i)
            times.push_back(c.last - (c.checkpoints - 1 - i) * 1000);
        player->SetCheckpoints(times);
        CaptureLogger log;
        // The outcome follows the cases. A run with more checkpoints wins whatever its time (3
        // ending at 99000 beats 2 ending at 5000). Fewer checkpoints never win. With equal counts
        // only a strictly faster last time wins (29990 against 30000). Nothing stored, an
        // undecodable text, and a stored run without checkpoints are all replaced.
        race->StoreTrainingRun();
        const String after = Stored();
        if (c.replaced) {
            EXPECT_EQ(after, TextOf(player->GetOwnRun())) << c.what;
        } else {
            EXPECT_EQ(after, before) << c.what;
        }
        // This must hold even when the stored run was kept, since the save before the race acted
        // already wrote the earlier text.
        EXPECT_TRUE(FileHolds(after)) << c.what;
        // Only the case with an undecodable stored text writes to the log.
        EXPECT_EQ(log.Lines().empty(), c.stored != -1) << c.what;
    }
}

TEST_F(RaceLiveModeTest, WithoutAPlayerSkierNothingIsStored)
{
    Start();
    // The race is opened but not started, so it has no player skier.
    auto* race = static_cast<ScriptedLiveRace*>(Race());
    ASSERT_NE(race, nullptr);
    ASSERT_EQ(race->GetPlayerSkier(), nullptr);
    race->StoreTrainingRun();
    // No run is stored by the race here, and no other step has stored one.
    EXPECT_EQ(Stored(), "");
}

TEST_F(RaceLiveModeTest, TheTrainingGhostComesFromTheChosenProfile)
{
    Start();
    GameProfileConfig& config = *GetGame().GetProfileConfig();
    // A second profile is needed so the ghost can come from a profile other than the active one.
    auto* other = static_cast<GameProfile*>(config.AddProfile("Other"));
    ASSERT_NE(other, nullptr);
    const String mine = TextOf(MakeRun({1000, 2000}));
    const String theirs = TextOf(MakeRun({1500, 2500, 3500}));
    Profile().SetTrainingRaceData(3, 2, mine);
    other->SetTrainingRaceData(3, 2, theirs);
    ScriptedLiveRace* race = Started();
    ASSERT_NE(race, nullptr);
    const struct {
        const char* what;
        bool mineFlag;
        const char* ghostProfile;
        const char* otherText; // null: the prepared run
        int ghostCheckpoints;   // -1 no ghost
        const wchar_t* log;
    } cases[] = {
        {"mine", true, "Other", nullptr, 2, nullptr},
        {"another profile", false, "Other", nullptr, 3, nullptr},
        {"a missing profile", false, "Nobody", nullptr, -1, nullptr},
        {"a text that does not decode", false, "Other", "garbage", -1, L"invalid training racedata, trackId=3"},
    };
    for (const auto& c : cases) {
        // Each case restores the other profile's prepared run unless the case supplies its own
        // text.
        other->SetTrainingRaceData(3, 2, c.otherText ? String(c.otherText) : theirs);
        Profile().SetMineGhost(c.mineFlag);
        Profile().SetGhostProfile(c.ghostProfile);
        // A ghost is set first, so a case that expects no ghost shows that loading cleared it
        // rather than never setting it.
        race->SetGhost(MakeRun({1}));
        CaptureLogger log;
        // With the mine flag set, the active profile's own run is loaded (2 checkpoints) even
        // though a ghost profile is named. Otherwise the named profile's run is loaded (3). A
        // missing profile or undecodable text gives no ghost, and undecodable text also logs the
        // track.
        race->LoadTrainingGhost();
        RaceData* ghost = race->GetGhost();
        if (c.ghostCheckpoints < 0) {
            EXPECT_EQ(ghost, nullptr) << c.what;
        } else {
            ASSERT_NE(ghost, nullptr) << c.what;
            EXPECT_EQ(ghost->GetCheckpointQuantity(), c.ghostCheckpoints) << c.what;
        }
        if (c.log) {
            EXPECT_EQ(log.CountText(c.log), 1) << c.what;
        }
    }
    // A stored run of another track is refused by the ghost check: the ghost held stays.
    other->SetTrainingRaceData(3, 2, TextOf(MakeRun({7}, 5)));
    Du3::Pointer<RaceData> held = MakeRun({1});
    race->SetGhost(held);
    CaptureLogger log;
    race->LoadTrainingGhost();
    // The refused run leaves the earlier ghost in place rather than clearing it.
    EXPECT_EQ(race->GetGhost(), held.Get());
    EXPECT_EQ(log.CountText(L"incompatible ghost, trackid or racetype differs"), 1);
}

TEST_F(RaceLiveModeTest, AGhostOfAnotherRaceKindKeepsTheGhostHeld)
{
    Start();
    auto* race = static_cast<ScriptedLiveRace*>(Race());
    ASSERT_NE(race, nullptr);
    Du3::Pointer<RaceData> held = MakeRun({1});
    race->SetGhost(held);
    CaptureLogger log;
    // This run matches the track but has race kind 1, so it is refused just like a run of another
    // track.
    race->SetGhost(MakeRun({1, 2}, 3, 1));
    EXPECT_EQ(race->GetGhost(), held.Get());
    EXPECT_EQ(log.CountText(L"incompatible ghost, trackid or racetype differs"), 1);
    // Null is accepted and clears the ghost.
    race->SetGhost(nullptr);
    EXPECT_EQ(race->GetGhost(), nullptr);
}

TEST_F(RaceLiveModeTest, ACreditWithExactly660SecondsLeftIsNotReused)
{
    Start();
    auto* race = static_cast<ScriptedLiveRace*>(Race(1));
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->GetCredit(), 0);
    // With no credit set, even zero seconds does not count as credit time.
    EXPECT_FALSE(race->HasCreditTime(0.0));
    EXPECT_EQ(race->GetRestartState(), static_cast<ModeState*>(race->GetNewGameState()));
    // HasCreditTime(t) holds only while strictly more than t seconds remain: with 660 left, 660
    // fails and 659 passes.
    race->SetCredit(660.0, 4711);
    EXPECT_EQ(race->GetCredit(), 4711);
    EXPECT_FALSE(race->HasCreditTime(660.0));
    EXPECT_TRUE(race->HasCreditTime(659.0));
    // The restart goes back to the start of the race only when more than 660 seconds remain;
    // otherwise a new game is started.
    EXPECT_EQ(race->GetRestartState(), static_cast<ModeState*>(race->GetNewGameState()));
    race->SetCredit(661.0, 4711);
    EXPECT_TRUE(race->HasCreditTime(660.0));
    EXPECT_EQ(race->GetRestartState(), static_cast<ModeState*>(race->GetStartingState()));
    // The clock moves on.
    run->Frame(2.0);
    // After 2 seconds of frames, 661 has dropped to 659, which is no longer more than 660.
    EXPECT_FALSE(race->HasCreditTime(660.0));
}

TEST_F(RaceLiveModeTest, TheOnlineTimeHudShowsInOnlineRacesWhileRacing)
{
    Start();
    for (int kind : {0, 1, 2}) {
        auto* race = static_cast<ScriptedLiveRace*>(Race(kind));
        ASSERT_NE(race, nullptr);
        // Layout 2 is applied again to check that reapplying it does not open a second HUD. The
        // last entry, 0, checks that the HUD closes again.
        for (int layout : {0, 1, 2, 3, 4, 2, 2, 0}) {
            race->SetHudLayout(layout, false);
            // The HUD appears only in race kinds 1 and 2, and only with layouts 2 and 3.
            const bool wanted = kind != 0 && (layout == 2 || layout == 3);
            GuiDialog* hud = race->GetOnlineTimeHud();
            EXPECT_EQ(hud != nullptr, wanted) << kind << " " << layout;
            if (hud) {
                EXPECT_TRUE(GetGame().GetGui()->IsOpen(hud));
            }
            // The open HUDs are counted by name, so a duplicate would show up as 2.
            int open = 0;
            for (int i = 0; i < GetGame().GetGui()->GetHUDCount(); ++i)
                open += GetGame().GetGui()->GetHUD(i)->GetName() == "onlinetime";
            EXPECT_EQ(open, wanted ? 1 : 0) << kind << " " << layout;
        }
    }
}

TEST_F(RaceLiveModeTest, OnlineRunsAreCountedInThePendingStatistics)
{
    Start();
    const struct {
        int kind;
        int runState;
        int records;
        int tournament;
        int finishes;
    } cases[] = {{0, RUN_STATE_FINISHED, 0, 0, 0},
                 {1, RUN_STATE_FINISHED, 1, -1, 1},
                 {1, RUN_STATE_DISQUALIFIED, 1, -1, 0},
                 {2, RUN_STATE_FINISHED, 1, 17, 1},
                 {2, RUN_STATE_STOPPED, 1, 17, 0}};
    for (const auto& c : cases) {
        StatRecord dropped;
        // The pending statistics are emptied first, so the count reflects only this case's run.
        while (Profile().PopStat(dropped)) {
        }
        auto* race = static_cast<ScriptedLiveRace*>(Race(c.kind));
        ASSERT_NE(race, nullptr);
        Du3::Pointer<RaceData> run = MakeRun({1000}, 3, c.kind);
        run->SetRunState(c.runState);
        run->SetRaceTimeMs(61234);
        run->SetDistance(812);
        race->AddRaceStatistics(run);
        // Race kind 0 adds no record; kinds 1 and 2 add exactly one, whatever the run's state.
        ASSERT_EQ(Profile().GetStatCount(), c.records) << c.kind;
        StatRecord record;
        // Nothing is queued for kind 0, so there is nothing to check.
        if (!Profile().PopStat(record))
            continue;
        EXPECT_EQ(record.trackId, 3);
        // The record carries the race's tournament id: -1 for kind 1 and 17 for kind 2 in these
        // races.
        EXPECT_EQ(record.tournamentId, c.tournament);
        EXPECT_EQ(record.weatherId, 2);
        EXPECT_EQ(record.time, 61234);
        EXPECT_EQ(record.meters, 812);
        EXPECT_EQ(record.starts, 1);
        // Only a finished run counts as a finish. Starts and laps are 1 even for disqualified or
        // stopped runs.
        EXPECT_EQ(record.finishes, c.finishes) << c.kind << " " << c.runState;
        EXPECT_EQ(record.laps, 1);
    }
}

TEST_F(RaceLiveModeTest, PollingHandsKeyChangesToThePlayerAndTheCameraKeyCyclesTheCamera)
{
    Start();
    ScriptedLiveRace* race = Started();
    ASSERT_NE(race, nullptr);
    LiveAvatar* player = Player(race);
    ASSERT_NE(player, nullptr);
    // A key already held when polling begins is a change at the first poll.
    KroSystem::SetKeyState(race->GetKeyBinding(RaceLiveMode::CONTROL_LEFT), true);
    // The left key is held before polling is reset, so the first poll reports it as a change. A
    // second poll with nothing new returns false.
    race->ResetControls();
    EXPECT_TRUE(race->PollControls());
    EXPECT_EQ(player->keys, (std::vector<std::pair<int, bool>>{{SKIER_KEY_LEFT, true}}));
    EXPECT_FALSE(race->PollControls());
    const struct {
        int control;
        int key;
    } table[] = {{RaceLiveMode::CONTROL_ACCELERATE, SKIER_KEY_ACCELERATE}, {RaceLiveMode::CONTROL_BRAKE, SKIER_KEY_BRAKE},
                 {RaceLiveMode::CONTROL_RIGHT, SKIER_KEY_RIGHT},           {RaceLiveMode::CONTROL_JUMP, SKIER_KEY_JUMP},
                 {RaceLiveMode::CONTROL_CARVE, SKIER_KEY_CARVE},           {RaceLiveMode::CONTROL_LEFT, SKIER_KEY_LEFT}};
    for (const auto& t : table) {
        for (bool down : {true, false}) {
            // Left is already down from above, so only its release is checked.
            if (t.control == RaceLiveMode::CONTROL_LEFT && down)
                continue;
            player->keys.clear();
            // The previous frame is ended with a step first, so earlier taps cannot mix into this
            // change.
            race->EndFrameWithAStep();
            KroSystem::SetKeyState(race->GetKeyBinding(t.control), down);
            EXPECT_TRUE(race->PollControls()) << t.control;
            EXPECT_EQ(player->keys, (std::vector<std::pair<int, bool>>{{t.key, down}})) << t.control;
        }
    }
    // The camera key: on the press and on the release the viewed skier's next camera, stored.
    player->keys.clear();
    // The player is viewed through the active camera, so the camera key reaches the player's
    // camera.
    race->SetViewedSkier(player, VIEWCAMERA_ACTIVE);
    const int camera = race->GetKeyBinding(RaceLiveMode::CONTROL_CAMERA);
    KroSystem::SetKeyState(camera, true);
    EXPECT_TRUE(race->PollControls());
    // The press asks for mode 1 and the profile keeps 1. The release asks for 2, which the avatar
    // turns into 0, and the profile keeps 0. The camera key never reaches SetKey.
    EXPECT_EQ(player->selected, std::vector<int>{1});
    EXPECT_EQ(Profile().GetCameraMode(), 1);
    race->EndFrameWithAStep();
    KroSystem::SetKeyState(camera, false);
    EXPECT_TRUE(race->PollControls());
    EXPECT_EQ(player->selected, (std::vector<int>{1, 2}));
    EXPECT_EQ(Profile().GetCameraMode(), 0);
    EXPECT_TRUE(player->keys.empty());
    // Through the replay camera the key changes nothing but still counts.
    race->SetViewedSkier(player, VIEWCAMERA_REPLAY);
    race->EndFrameWithAStep();
    KroSystem::SetKeyState(camera, true);
    EXPECT_TRUE(race->PollControls());
    race->EndFrameWithAStep();
    KroSystem::SetKeyState(camera, false);
    EXPECT_EQ(player->selected, (std::vector<int>{1, 2}));
    EXPECT_TRUE(race->PollControls());
    // A steering key pressed and released within one frame: seen at the frame's poll, and held
    // until a step has run with it.
    const int jump = race->GetKeyBinding(RaceLiveMode::CONTROL_JUMP);
    player->keys.clear();
    race->EndFrameWithAStep();
    // The jump key is pressed and released before any poll, all within one frame.
    KroSystem::SetKeyState(jump, true);
    KroSystem::SetKeyState(jump, false);
    EXPECT_TRUE(race->PollControls());
    EXPECT_EQ(player->keys, (std::vector<std::pair<int, bool>>{{SKIER_KEY_JUMP, true}}));
    // A frame ends without a step: the tapped jump stays held, so the poll sees no change and the
    // key's state is still 1.
    KroSystem::ForgetKeyTaps(); // a frame without a step
    EXPECT_FALSE(race->PollControls());
    EXPECT_EQ(race->GetKeyState(RaceLiveMode::CONTROL_JUMP), 1);
    // Once a step has run, the jump's release is handed over after the press.
    race->EndFrameWithAStep();
    EXPECT_TRUE(race->PollControls());
    EXPECT_EQ(player->keys, (std::vector<std::pair<int, bool>>{{SKIER_KEY_JUMP, true}, {SKIER_KEY_JUMP, false}}));
    // Without a player skier nothing is polled.
    race->RemoveAllSkiers();
    KroSystem::SetKeyState(camera, true);
    EXPECT_FALSE(race->PollControls());
    KroSystem::SetKeyState(camera, false);
}

TEST_F(RaceLiveModeTest, ABindingOutsideTheKeyTableIsNeverHeld)
{
    Start();
    // The profile's bindings are read when the race opens.
    Profile().SetKeyJump(99999);
    ScriptedLiveRace* race = Started();
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->GetKeyBinding(RaceLiveMode::CONTROL_JUMP), 99999);
    KroSystem::SetKeyState(99999, true);
    // The key system does not hold a key outside its table, so the poll sees no change and the
    // player gets no keys.
    EXPECT_EQ(KroSystem::GetKeyState(99999), 0);
    race->ResetControls();
    EXPECT_FALSE(race->PollControls());
    EXPECT_TRUE(Player(race)->keys.empty());
}

TEST(GhostEntryListTest, GrowsRemovesClearsAndClampsItsAccess)
{
    GhostEntryList list;
    // An empty list still has a maximum of 1. Any index reads a default entry: rank 0, an empty
    // name, time 0.
    EXPECT_EQ(list.GetMaximum(), 1);
    EXPECT_EQ(list[0].rank, 0);
    EXPECT_EQ(list[0].name, L"");
    EXPECT_EQ(list[5].time, 0);
    // Room for one more entry at a time, until a tenth is more than one.
    std::vector<int> maxima;
    for (int i = 1; i <= 25; ++i) {
        list.Append(GhostEntry{i, L"n" + std::to_wstring(i), i * 1000});
        maxima.push_back(list.GetMaximum());
    }
    // The maximum rises by one per entry up to 20. From then on it grows by a tenth of the old
    // maximum: the 21st entry takes it from 20 to 22, the 23rd to 24, the 25th to 26.
    EXPECT_EQ(maxima[9], 10);
    EXPECT_EQ(maxima[19], 20);
    EXPECT_EQ(maxima[20], 22);
    EXPECT_EQ(maxima[21], 22);
    EXPECT_EQ(maxima[22], 24);
    EXPECT_EQ(maxima[24], 26);
    // Indices are clamped to the filled range: -3 reads the first entry (rank 1) and 99 reads the
    // last (rank 25).
    EXPECT_EQ(list[-3].rank, 1);
    EXPECT_EQ(list[99].rank, 25);
    // Removing index 0 shifts the rest down by one: rank 2 moves to the front and n25 sits at
    // index 23.
    list.Remove(0);
    EXPECT_EQ(list.GetQuantity(), 24);
    EXPECT_EQ(list[0].rank, 2);
    EXPECT_EQ(list[23].name, L"n25");
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    // After RemoveAll, reads fall back to the default entry again.
    EXPECT_EQ(list[3].name, L"");
    EXPECT_EQ(list[3].time, 0);
}

TEST(LiveStateTypesTest, EachStateReportsItsRecordAndBase)
{
    const struct {
        const Du3::Rtti& type;
        const char* name;
        const Du3::Rtti* base;
    } cases[] = {
        {StateRaceLiveStartMenu::TYPE, "StateRaceLiveStartMenu", &ModeState::TYPE},
        {StateRaceLiveFriend::TYPE, "StateRaceLiveFriend", &ModeState::TYPE},
        {StateRaceLiveNewGame::TYPE, "StateRaceLiveNewGame", &ModeState::TYPE},
        {StateRaceLiveStarting::TYPE, "StateRaceLiveStarting", &StateRaceStarting::TYPE},
        {StateRaceLiveRacing::TYPE, "StateRaceLiveRacing", &StateRaceRacing::TYPE},
        {StateRaceLivePaused::TYPE, "StateRaceLivePaused", &ModeState::TYPE},
        {StateRaceLiveSendGame::TYPE, "StateRaceLiveSendGame", &ModeState::TYPE},
        {StateRaceLiveFinished::TYPE, "StateRaceLiveFinished", &ModeState::TYPE},
        {StateRaceLiveDisqualified::TYPE, "StateRaceLiveDisqualified", &ModeState::TYPE},
        {StateRaceLiveReplay::TYPE, "StateRaceLiveReplay", &StateRaceReplay::TYPE},
        {StateRaceLiveGetReplay::TYPE, "StateRaceLiveGetReplay", &ModeState::TYPE},
    };
    for (const auto& c : cases) {
        // Names are compared by content; base types are compared by the address of their type
        // record.
        EXPECT_STREQ(c.type.GetName(), c.name);
        EXPECT_EQ(c.type.GetBaseType(), c.base) << c.name;
    }
    EXPECT_EQ(FriendAction, 0);
}

} // namespace
