/*
 * Runs the live race's replay on top of the shared replay state. Activation chooses the runs: the
 * handed-on ReplayRaceData after a download or the start menu, otherwise a copy of the player's
 * run beside the ghost's recorded run. It then opens the "replay" dialog and beeps. Each frame
 * adds the radar for the viewed skier and the second replay skier, while that skier is still in
 * the race. The first replay skier's stop focuses "restart" and ghosts "pause". Escape and the
 * dialog's buttons drive the mode's pause, the restart and the way back to the start menu.
 */
#include "game/race/StateRaceLiveReplay.h"

#include "game/app/ClassRegistration.h"
#include "game/physics/Avatar.h"
#include "game/physics/RaceEvents.h"
#include "game/race/RaceLiveMode.h"
#include "game/race/StateRaceLiveGetReplay.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/Keys.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiElement.h"
#include "platform/gui/GuiSystem.h"

const Du3::Rtti StateRaceLiveReplay::TYPE("StateRaceLiveReplay", &StateRaceReplay::TYPE);

StateRaceLiveReplay::StateRaceLiveReplay(RaceLiveMode* mode) : StateRaceReplay(mode) {}

const Du3::Rtti& StateRaceLiveReplay::GetType() const
{
    return TYPE;
}

RaceLiveMode* StateRaceLiveReplay::GetLiveMode() const
{
    return static_cast<RaceLiveMode*>(mpMode);
}

void StateRaceLiveReplay::NotifyActivation(ModeState* previous)
{
    RaceLiveMode* race = GetLiveMode();
    // Only a predecessor that is exactly StateRaceLiveGetReplay or StateRaceLiveStartMenu replays
    // ReplayRaceData, with no second run. Any other predecessor, or none, replays what was just
    // raced.
    if (previous &&
        (previous->IsExactly(StateRaceLiveGetReplay::TYPE) || previous->IsExactly(StateRaceLiveStartMenu::TYPE))) {
        SetRuns(ReplayRaceData, nullptr);
    } else {
        // A copy: the player's run belongs to the skier, which the replay removes.
        Avatar* player = race->HasSkier(race->GetPlayerSkier()) ? race->GetPlayerSkier() : nullptr;
        // A skier the mode no longer holds counts as absent, so each run comes only from a skier
        // still in the race. A missing ghost gives a replay with no second run.
        Avatar* ghost = race->HasSkier(race->GetGhostSkier()) ? race->GetGhostSkier() : nullptr;
        Du3::Pointer<RaceData> copy;
        if (player && player->GetOwnRun())
            copy = Du3::DynamicCast<RaceData>(player->GetOwnRun()->Copy());
        SetRuns(copy, ghost ? ghost->GetRecordedRun() : nullptr);
    }
    StateRaceReplay::NotifyActivation(previous);
    // Without a GUI system mpDialog stays null, and every later dialog call in this state is then
    // skipped.
    mpDialog = mpGuiSystem ? mpGuiSystem->OpenDialog("replay") : nullptr;
    if (mpDialog)
        mpDialog->SetPosition(0, 2, 0.0f);
    race->PlayStartBeep();
}

void StateRaceLiveReplay::Update(double dt)
{
    StateRaceReplay::Update(dt);
    RaceLiveMode* race = GetLiveMode();
    // mpSecondReplaySkier is checked against the mode each frame, so the radar gets null rather
    // than a skier the mode has removed.
    Avatar* second = race->HasSkier(mpSecondReplaySkier) ? mpSecondReplaySkier : nullptr;
    race->UpdateRadar(race->GetViewedSkier(), second);
}

bool StateRaceLiveReplay::HandleEvent(const Event& event)
{
    if (event.IsDerived(RaceStoppedEvent::TYPE)) {
        const auto& stopped = static_cast<const RaceStoppedEvent&>(event);
        // Only the first replay skier's stop counts, and the event is consumed. "pause" stays
        // ghosted until "restart" clears it. Stops of other skiers fall through to the checks
        // below.
        if (stopped.GetSkier() && stopped.GetSkier() == mpFirstReplaySkier) {
            if (mpDialog) {
                mpDialog->SetFokus("restart");
                mpDialog->SetGhosted("pause", true);
            }
            return true;
        }
    }
    if (event.IsDerived(KeyEvent::TYPE)) {
        const auto& key = static_cast<const KeyEvent&>(event);
        // The key acts on release, not on press, and only from device 0. Unlike the dialog's
        // button, it always pauses and never resumes.
        if (key.GetDevice() == 0 && !key.IsDown() && key.GetKeyCode() == Key::Escape) {
            Pause();
            return true;
        }
    }
    return StateRaceReplay::HandleEvent(event);
}

void StateRaceLiveReplay::Pause()
{
    GetLiveMode()->Pause();
    // While paused, the button reads "play" from the "replay" texts, so the one button toggles.
    if (mpDialog && mpGuiSystem)
        mpDialog->SetText("pause", mpGuiSystem->GetText("play", "replay"));
}

void StateRaceLiveReplay::Resume()
{
    GetLiveMode()->Resume();
    if (mpDialog && mpGuiSystem)
        mpDialog->SetText("pause", mpGuiSystem->GetText("pause", "replay"));
}

void StateRaceLiveReplay::NotifyElementAction(GuiElement* element)
{
    RaceLiveMode* race = GetLiveMode();
    if (element->HasID("restart")) {
        // Restarting resets the HUD layout and undoes the ghosting and the "play" label that the
        // run's end or a pause left on the button.
        race->SetHudLayout(0, false);
        StartReplay();
        if (mpDialog && mpGuiSystem) {
            mpDialog->SetGhosted("pause", false);
            mpDialog->SetText("pause", mpGuiSystem->GetText("pause", "replay"));
        }
    } else if (element->HasID("pause")) {
        if (race->IsPaused())
            Resume();
        else
            Pause();
    } else if (element->HasID("game")) {
        // The pause is lifted before the state changes, so the start menu is entered with the mode
        // running.
        if (race->IsPaused())
            Resume();
        race->SetState(race->GetStartMenuState());
    } else {
        StateRaceReplay::NotifyElementAction(element);
    }
}

void StateRaceLiveReplay::NotifyDeactivation(ModeState* next)
{
    StateRaceReplay::NotifyDeactivation(next);
    // The dialog is closed only if the GUI still has it open. The pointer is cleared either way,
    // so a later activation starts without a stale dialog.
    if (mpDialog && mpGuiSystem && mpGuiSystem->IsOpen(mpDialog))
        mpGuiSystem->CloseDialog(mpDialog);
    mpDialog = nullptr;
}
