#include "game/menu/StateMenuLogin.h"

#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuPlay.h"
#include "game/menu/StateMenuRegistration.h"

const Du3::Rtti StateMenuLogin::TYPE("Du3.StateMenuLogin", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuLogin::GetType() const
{
    return TYPE;
}

void StateMenuLogin::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    OpenOwnDialog("login");
}

void StateMenuLogin::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "back"))
        menu->SetState(menu->GetPlayState());
    else if (Is(element, "register"))
        menu->SetState(menu->GetRegistrationState());
    else
        StateMenuMode::NotifyElementAction(element);
}
