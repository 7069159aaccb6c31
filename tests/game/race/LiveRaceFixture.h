#pragma once

// The live race in the running game (headless shell, loopback sound) on the generated demo track
// with the real skier, in a temporary installation: race starts through Game, the start menu's
// actions, the bound keys held through the engine's key input, a key script timed in the player's
// run steps, and frames that step the run at fixed points.
#include "game/app/Game.h"
#include "game/app/GameGui.h"
#include "game/app/GameProfile.h"
#include "game/physics/RaceData.h"
#include "game/physics/SkierPhysics.h"
#include "game/race/RaceLiveMode.h"
#include "game/race/Skier.h"
#include "game/race/StateRaceLoading.h"
#include "game/race/StateRaceLiveRacing.h"
#include "platform/gui/GuiElement.h"
#include "tests/support/GameInstallation.h"
#include "tests/support/ShortDemoTrack.h"
#include "tests/support/GameRun.h"
#include "tests/support/GuiTestDriver.h"
#include "game/race/RaceTimeText.h"
#include "platform/engine/Keys.h"

#include <functional>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace LiveRace {

// One change of a bound key at a step of the player's run.
struct ScriptKey {
    unsigned step;
    int control; // RaceLiveMode::Control
    bool pressed;
};

// Through every gate of the demo track, over the kicker and across the finish, accelerating from
// the start (held before it).
inline std::vector<ScriptKey> FinishingScript()
{
    using M = RaceLiveMode;
    return {{150, M::CONTROL_LEFT, true},   {260, M::CONTROL_LEFT, false}, {400, M::CONTROL_RIGHT, true},
            {425, M::CONTROL_RIGHT, false}, {440, M::CONTROL_LEFT, true},  {465, M::CONTROL_LEFT, false},
            {700, M::CONTROL_JUMP, true},   {800, M::CONTROL_JUMP, false}, {900, M::CONTROL_BRAKE, true},
            {950, M::CONTROL_BRAKE, false}};
}

inline std::vector<int> CheckpointTimes(const RaceData* run)
{
    std::vector<int> times;
    for (int i = 0; run && i < run->GetCheckpointQuantity(); ++i)
        times.push_back(run->GetCheckpointTimeMs(i));
    return times;
}

inline unsigned StepsOf(Avatar* skier)
{
    auto* real = static_cast<Skier*>(skier);
    return real && real->GetWorld() ? real->GetWorld()->mStepCount : 0;
}

class LiveRaceTest : public ::testing::Test {
public:
    // A run's frames: 9 steps each, half a step clear of the step boundaries, so that the polls
    // fall on the same steps in every run.
    static constexpr double kStepFrame = 0.09;

    // For a test that needs the runs and not their look: effects level 0 (no trees, shadows, spray
    // or snowflakes) and a short view distance make each frame several times cheaper to draw. The
    // skiers' simulation depends on neither: the runs keep their steps and times.
    static constexpr const char* kPlainLook =
        "  <option id=\"effects\" value=\"0\"/>\n  <option id=\"viewdist\" value=\"150\"/>\n";

    void SetUp() override
    {
        namespace fs = std::filesystem;
        fs::copy(SKIRACE_BUILD_DATA_DIR, installation.Folder(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        ShortDemoTrack::Configure(installation.Folder());
        SetOptions();
    }
    // The installation's system options: these, and the plain look unless the test asked for the
    // full one or a person is to look at the frames (SKIRACE_RACE_PICTURES). Before Start.
    void SetOptions(const std::string& options = "")
    {
        const bool plain = mPlainLook && !std::getenv("SKIRACE_RACE_PICTURES");
        installation.SetOptions(options + (plain ? kPlainLook : ""));
    }
    // The race as a player sees it by default (effects, view distance), for a test that draws it
    // fully. Before Start.
    void FullLook(const std::string& options = "")
    {
        mPlainLook = false;
        SetOptions(options);
    }
    void TearDown() override
    {
        ReleaseAllKeys();
        run.reset();
    }

    void Start(const std::string& more = "")
    {
        run = std::make_unique<GameRun>("-edition 1 -language en -initialmode menumode" + more);
        ASSERT_TRUE(run->Start());
        driver = std::make_unique<GuiTestDriver>(*run->GetGame().GetGui());
    }
    Game& GetGame() { return run->GetGame(); }
    GameProfile& Profile() { return *run->GetGame().GetActiveProfile(); }

    // A race on the demo track, loaded and in its start menu; null when none opened.
    RaceLiveMode* Race(int raceKind = 0)
    {
        const bool opened = raceKind == 0   ? GetGame().StartTrainingRace(3, 2)
                            : raceKind == 1 ? GetGame().StartQualifyingRace(3, 2)
                                            : GetGame().StartTournamentRace(3, 2, 17);
        if (!opened)
            return nullptr;
        auto* race = static_cast<RaceLiveMode*>(GetGame().GetRaceMode());
        run->FramesUntil([&] { return race->GetState() != race->GetLoadingState(); });
        return race;
    }
    // The action of an element of that id, as a dialog hands it to the race.
    void Act(RaceLiveMode* race, const char* id)
    {
        GuiElement element(GetGame().GetGui(), id, 0, 0, 0, 0);
        race->NotifyElementAction(&element);
    }
    // A click on the element of that id in the dialog, through the GUI.
    bool Click(GuiDialog* dialog, const char* id) { return driver->Click(dialog, id); }

    int Binding(RaceLiveMode* race, int control) { return race->GetKeyBinding(control); }
    void Key(int scanCode, bool down)
    {
        run->GetSystem().PostKey(scanCode, 0, down);
        if (down)
            mHeld.push_back(scanCode);
    }
    void Control(RaceLiveMode* race, int control, bool down) { Key(Binding(race, control), down); }
    // The release of an engine key (its scan code).
    void Tap(int keyCode)
    {
        const int scan = KroSystem::KeyToScanCode(keyCode, 0);
        run->GetSystem().PostKey(scan, 0, true);
        run->GetSystem().PostKey(scan, 0, false);
    }
    void TapEscape() { Tap(Key::Escape); }
    void ReleaseAllKeys()
    {
        if (!run)
            return;
        for (int scan : mHeld)
            KroSystem::SetKeyState(scan, false);
        KroSystem::ForgetKeyTaps();
        mHeld.clear();
    }

    // From the Starting state: accelerate held, the run starts at the next frame; then the
    // script by the player's steps, frames of kStepFrame, until the state has left Racing (at
    // most maxSteps). eachFrame runs before each frame with the player's step count; it may
    // pause and resume the run with frames of its own, as long as it leaves the race racing.
    void RunScript(RaceLiveMode* race, const std::vector<ScriptKey>& script, unsigned maxSteps = 6000,
                   const std::function<void(unsigned)>& eachFrame = nullptr)
    {
        Control(race, RaceLiveMode::CONTROL_ACCELERATE, true);
        // The frame that sees the key starts the run; the next lies half a step past a boundary.
        run->Frame(kStepFrame);
        ASSERT_EQ(race->GetState(), race->GetRacingState());
        run->Frame(kStepFrame + 0.005);
        size_t next = 0;
        while (race->GetState() == race->GetRacingState()) {
            if (::testing::Test::HasFatalFailure())
                return;
            Avatar* player = race->GetPlayerSkier();
            ASSERT_NE(player, nullptr);
            const unsigned step = StepsOf(player);
            ASSERT_LT(step, maxSteps);
            while (next < script.size() && script[next].step <= step) {
                Control(race, script[next].control, script[next].pressed);
                ++next;
            }
            if (eachFrame)
                eachFrame(step);
            run->Frame(kStepFrame);
        }
        Control(race, RaceLiveMode::CONTROL_ACCELERATE, false);
    }
    // A run of the finishing script from the start menu to the Finished state; its checkpoint
    // times (none, with a failure, when it did not finish).
    std::vector<int> FinishedRun(RaceLiveMode* race)
    {
        Act(race, "race");
        RunScript(race, FinishingScript());
        if (race->GetState() != race->GetFinishedState()) {
            ADD_FAILURE() << "the run did not finish";
            return {};
        }
        return CheckpointTimes(race->GetPlayerSkier()->GetOwnRun());
    }
    // With SKIRACE_RACE_PICTURES set: frames until the dialog has faded in.
    void FadeIn(GuiDialog* dialog)
    {
        if (std::getenv("SKIRACE_RACE_PICTURES"))
            run->FramesUntil([&] { return run->GetGame().GetGui()->GetOpacity(dialog) >= 1.0f; }, 60);
    }
    // Saves the last frame when SKIRACE_RACE_PICTURES names a folder, for a person to look at.
    void Keep(const char* name)
    {
        if (const char* folder = std::getenv("SKIRACE_RACE_PICTURES"))
            run->SaveFrame(std::string(folder) + "/" + name);
    }

    GameInstallation installation;
    std::unique_ptr<GameRun> run;
    std::unique_ptr<GuiTestDriver> driver;

private:
    std::vector<int> mHeld;
    bool mPlainLook = true;
};

} // namespace LiveRace
