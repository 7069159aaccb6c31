#include "game/menu/StateMenuOptionsControl.h"

#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuOptions.h"

const Du3::Rtti StateMenuOptionsControl::TYPE("Du3.StateMenuOptionsControl", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuOptionsControl::GetType() const
{
    return TYPE;
}

void StateMenuOptionsControl::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    OpenOwnDialog("optionscontrol");
}

void StateMenuOptionsControl::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "back"))
        menu->SetState(menu->GetOptionsState());
    else
        StateMenuMode::NotifyElementAction(element);
}
