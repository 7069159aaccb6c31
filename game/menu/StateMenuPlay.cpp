/*
 * Runs the play menu. Training sets the race kind and goes straight to the track selection.
 * Qualifying and the tournament set their kind through StartOnline, which then picks the updater,
 * the start state for that kind, or the login. Every action also reaches the base handling after
 * any state change.
 */
#include "game/menu/StateMenuPlay.h"

#include "game/app/Game.h"
#include "game/app/GameProfile.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuLogin.h"
#include "game/menu/StateMenuMain.h"
#include "game/menu/StateMenuTrackSelection.h"
#include "game/menu/StateMenuUpdater.h"

const Du3::Rtti StateMenuPlay::TYPE("Du3.StateMenuPlay", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuPlay::GetType() const
{
    return TYPE;
}

void StateMenuPlay::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    OpenOwnDialog("playmenu");
}

void StateMenuPlay::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "back")) {
        menu->SetState(menu->GetMainState());
    } else if (Is(element, "training")) {
        menu->SetRaceKind(RACEKIND_TRAINING);
        menu->SetState(menu->GetTrackSelectionState());
    } else if (Is(element, "qualify")) {
        StartOnline(RACEKIND_QUALIFYING);
    } else if (Is(element, "challenge")) {
        StartOnline(RACEKIND_TOURNAMENT);
    }
    // The play menu passes every action on to the default handling as well.
    StateMenuMode::NotifyElementAction(element);
}

void StateMenuPlay::StartOnline(int raceKind)
{
    MenuMode* menu = GetMode();
    // The kind is stored before any state change, whichever of the three paths follows.
    menu->SetRaceKind(raceKind);
    if (!SkipsUpdateCheck()) {
        menu->SetState(menu->GetUpdaterState());
        return;
    }
    Game* game = Game::Get();
    const GameProfile* profile = game ? game->GetActiveProfile() : nullptr;
    // A missing profile counts as unregistered and leads to the login.
    if (profile && profile->IsRegistered())
        menu->SetState(menu->GetStartByKind());
    else
        menu->SetState(menu->GetLoginState());
}
