#include "game/menu/StateMenuRegistration.h"

#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuLogin.h"
#include "game/menu/StateMenuOptionsPlayer.h"

const Du3::Rtti StateMenuRegistration::TYPE("Du3.StateMenuRegistration", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuRegistration::GetType() const
{
    return TYPE;
}

void StateMenuRegistration::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    mFromLogin = previous && previous->IsDerived(StateMenuLogin::TYPE);
    OpenOwnDialog("agb");
}

void StateMenuRegistration::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "back"))
        menu->SetState(mFromLogin ? static_cast<ModeState*>(menu->GetLoginState()) : menu->GetOptionsPlayerState());
    else
        StateMenuMode::NotifyElementAction(element);
}
