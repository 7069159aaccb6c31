#include "game/menu/StateMenuOptionsSound.h"

#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuOptions.h"

const Du3::Rtti StateMenuOptionsSound::TYPE("Du3.StateMenuOptionsSound", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuOptionsSound::GetType() const
{
    return TYPE;
}

void StateMenuOptionsSound::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    OpenOwnDialog("optionssound");
}

void StateMenuOptionsSound::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "back"))
        menu->SetState(menu->GetOptionsState());
    else
        StateMenuMode::NotifyElementAction(element);
}
