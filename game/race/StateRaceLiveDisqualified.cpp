/*
 * Runs the disqualified screen of a live race. Activation sets an end time kSteerOnTime race
 * seconds ahead and opens the dialog. Update lets the player steer until the race clock passes
 * that time, then hides the HUD and pauses. The dialog's buttons switch to the replay, restart or
 * start-menu state, and deactivation leaves the race paused whichever way the state ends.
 */
#include "game/race/StateRaceLiveDisqualified.h"

#include "game/race/RaceLiveMode.h"
#include "game/race/StateRaceLiveReplay.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiElement.h"
#include "platform/gui/GuiSystem.h"

const Du3::Rtti StateRaceLiveDisqualified::TYPE("StateRaceLiveDisqualified", &ModeState::TYPE);

StateRaceLiveDisqualified::StateRaceLiveDisqualified(RaceLiveMode* mode) : ModeState(mode) {}

const Du3::Rtti& StateRaceLiveDisqualified::GetType() const
{
    return TYPE;
}

RaceLiveMode* StateRaceLiveDisqualified::GetLiveMode() const
{
    return static_cast<RaceLiveMode*>(mpMode);
}

void StateRaceLiveDisqualified::NotifyActivation(ModeState* previous)
{
    ModeState::NotifyActivation(previous);
    // Measured on the race clock: activation at race time 41.2 gives an end time of 44.2.
    mEndTime = GetLiveMode()->GetRaceTime() + kSteerOnTime;
    mpDialog = mpGuiSystem ? mpGuiSystem->OpenDialog("race_disqualified") : nullptr;
    if (mpDialog)
        mpDialog->SetPosition(1, 0, 0.15f);
}

void StateRaceLiveDisqualified::Update(double dt)
{
    ModeState::Update(dt);
    RaceLiveMode* race = GetLiveMode();
    // Once paused, controls are no longer polled, so the pause also ends the steering.
    if (race->IsPaused())
        return;
    race->PollControls();
    if (mEndTime < race->GetRaceTime()) {
        race->SetHudLayout(0, false);
        race->Pause();
    }
}

void StateRaceLiveDisqualified::NotifyElementAction(GuiElement* element)
{
    RaceLiveMode* race = GetLiveMode();
    if (element->HasID("replay")) {
        race->SetHudLayout(0, false);
        race->SetState(race->GetReplayState());
    } else if (element->HasID("restart")) {
        race->SetHudLayout(0, false);
        race->SetState(race->GetRestartState());
    } else if (element->HasID("game")) {
        race->SetState(race->GetStartMenuState());
    } else {
        ModeState::NotifyElementAction(element);
    }
}

void StateRaceLiveDisqualified::NotifyDeactivation(ModeState* next)
{
    if (mpDialog && mpGuiSystem && mpGuiSystem->IsOpen(mpDialog))
        mpGuiSystem->CloseDialog(mpDialog);
    mpDialog = nullptr;
    RaceLiveMode* race = GetLiveMode();
    // Pauses only if Update has not already done so, so leaving before the end time still stops
    // the race.
    if (!race->IsPaused()) {
        race->SetHudLayout(0, false);
        race->Pause();
    }
    ModeState::NotifyDeactivation(next);
}
