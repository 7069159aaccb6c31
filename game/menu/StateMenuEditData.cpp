#include "game/menu/StateMenuEditData.h"

#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuOptionsPlayer.h"

const Du3::Rtti StateMenuEditData::TYPE("Du3.StateMenuEditData", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuEditData::GetType() const
{
    return TYPE;
}

void StateMenuEditData::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    OpenOwnDialog("editdata");
}

void StateMenuEditData::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "back"))
        menu->SetState(menu->GetOptionsPlayerState());
    else
        StateMenuMode::NotifyElementAction(element);
}
