#include "game/menu/StateMenuOptionsProfiles.h"

#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuOptions.h"
#include "game/menu/StateMenuOptionsPlayer.h"

const Du3::Rtti StateMenuOptionsProfiles::TYPE("Du3.StateMenuOptionsProfiles", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuOptionsProfiles::GetType() const
{
    return TYPE;
}

void StateMenuOptionsProfiles::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    OpenOwnDialog("profilesmenu");
}

void StateMenuOptionsProfiles::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "back"))
        menu->SetState(menu->GetOptionsState());
    else if (Is(element, "player"))
        menu->SetState(menu->GetOptionsPlayerState());
    else
        StateMenuMode::NotifyElementAction(element);
}
