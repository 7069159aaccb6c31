/*
 * Runs the live race's running phase. Activation clears the engine's racing switch and puts the
 * split display before the first checkpoint. It also resets the jump watch onto the viewed skier.
 * Each Update then feeds the race's panels. The second and watched skiers are passed on only while
 * the race still has them, so a removed avatar reaches the panels as null.
 */
#include "game/race/StateRaceRacing.h"

#include "game/app/Game.h"
#include "game/physics/Avatar.h"
#include "game/race/RaceMode.h"
#include "platform/engine/KroSystem.h"
#include "platform/gui/GuiSystem.h"

const Du3::Rtti StateRaceRacing::TYPE("StateRaceRacing", &StateRaceWatcher::TYPE);

StateRaceRacing::StateRaceRacing(RaceMode* mode) : StateRaceWatcher(mode) {}

const Du3::Rtti& StateRaceRacing::GetType() const
{
    return TYPE;
}

void StateRaceRacing::NotifyActivation(ModeState* previous)
{
    StateRaceWatcher::NotifyActivation(previous);
    if (KroSystem::mpSystem)
        KroSystem::mpSystem->SetRacingSwitch(false);
    mpSecondSkier = nullptr;
    mSplitStart = 0;
    mSplitCounter = -1;
    mPositionShown = 0;
    mpTrackPositionPanel = nullptr;
    Game* game = Game::Get();
    if (game && game->IsDeveloper() && mpGuiSystem)
        mpTrackPositionPanel = mpGuiSystem->OpenHUD(kTrackPositionPanel, 0, 2, 0, 0.0f);
    ResetJumpWatch();
}

void StateRaceRacing::Update(double dt)
{
    StateRaceWatcher::Update(dt);
    RaceMode* race = GetMode();
    Avatar* watched = race->GetViewedSkier();
    // With no viewed skier the panels get a race time of 0.
    const int time = watched ? watched->GetRaceTime() : 0;
    Avatar* second = race->HasSkier(mpSecondSkier) ? mpSecondSkier : nullptr;
    race->UpdateRacePanels(watched, second, mSplitCounter, mSplitStart, mPositionShown, time, dt,
                           race->GetShownSpeed(false), mpTrackPositionPanel);
    Avatar* jumper = race->HasSkier(mpWatchedSkier) ? mpWatchedSkier : nullptr;
    race->UpdateJumpPanel(jumper, mLanded, mJumpLength, mLandingTime, mpJumpPanel);
}
