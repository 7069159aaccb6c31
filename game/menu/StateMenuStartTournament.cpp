#include "game/menu/StateMenuStartTournament.h"

#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuPlay.h"

const Du3::Rtti StateMenuStartTournament::TYPE("Du3.StateMenuStartTournament", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuStartTournament::GetType() const
{
    return TYPE;
}

void StateMenuStartTournament::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    OpenBox("networkbox");
}

void StateMenuStartTournament::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "cancel"))
        menu->SetState(menu->GetPlayState());
    else
        StateMenuMode::NotifyElementAction(element);
}
