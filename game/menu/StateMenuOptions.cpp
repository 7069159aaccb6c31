/*
 * Runs the options menu. Activation reopens the adverts and opens the options dialog. Each button
 * leads to a sub-options state. "back" writes the profile file and returns to the main menu. The
 * sound and control pages close the background advert before they open.
 */
#include "game/menu/StateMenuOptions.h"

#include "game/app/Game.h"
#include "game/app/GameProfileConfig.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuMain.h"
#include "game/menu/StateMenuOptionsControl.h"
#include "game/menu/StateMenuOptionsPlayer.h"
#include "game/menu/StateMenuOptionsProfiles.h"
#include "game/menu/StateMenuOptionsSound.h"

const Du3::Rtti StateMenuOptions::TYPE("Du3.StateMenuOptions", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuOptions::GetType() const
{
    return TYPE;
}

void StateMenuOptions::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    GetMode()->ReopenAdverts();
    OpenOwnDialog("optionsmenu");
}

void StateMenuOptions::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "back")) {
        Game* game = Game::Get();
        if (game && game->GetProfileConfig())
            game->GetProfileConfig()->Save();
        menu->SetState(menu->GetMainState());
    } else if (Is(element, "profiles")) {
        menu->SetState(menu->GetOptionsProfilesState());
    } else if (Is(element, "player")) {
        menu->SetState(menu->GetOptionsPlayerState());
    } else if (Is(element, "sound")) {
        // Sound and control close the background advert before the state changes, while the
        // profiles and player pages keep it open.
        menu->CloseBackgroundAdvert();
        menu->SetState(menu->GetOptionsSoundState());
    } else if (Is(element, "control")) {
        menu->CloseBackgroundAdvert();
        menu->SetState(menu->GetOptionsControlState());
    }
    // The options menu passes every action on to the default handling as well.
    StateMenuMode::NotifyElementAction(element);
}
