#include "game/menu/StateMenuStartQualifying.h"

#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuPlay.h"

const Du3::Rtti StateMenuStartQualifying::TYPE("Du3.StateMenuStartQualifying", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuStartQualifying::GetType() const
{
    return TYPE;
}

void StateMenuStartQualifying::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    OpenBox("networkbox");
}

void StateMenuStartQualifying::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "cancel"))
        menu->SetState(menu->GetPlayState());
    else
        StateMenuMode::NotifyElementAction(element);
}
