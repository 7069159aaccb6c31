#include "game/menu/StateMenuTrackSelection.h"

#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuMain.h"
#include "game/menu/StateMenuOptionsPlayer.h"
#include "game/menu/StateMenuPlay.h"

const Du3::Rtti StateMenuTrackSelection::TYPE("Du3.StateMenuTrackSelection", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuTrackSelection::GetType() const
{
    return TYPE;
}

void StateMenuTrackSelection::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    OpenOwnDialog("trackselection");
}

void StateMenuTrackSelection::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "back"))
        menu->SetState(HasOnlineModes() ? static_cast<ModeState*>(menu->GetPlayState()) : menu->GetMainState());
    else if (Is(element, "player"))
        menu->SetState(menu->GetOptionsPlayerState());
    else
        StateMenuMode::NotifyElementAction(element);
}
