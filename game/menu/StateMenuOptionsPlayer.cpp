#include "game/menu/StateMenuOptionsPlayer.h"

#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuOptions.h"
#include "game/menu/StateMenuTrackSelection.h"

const Du3::Rtti StateMenuOptionsPlayer::TYPE("Du3.StateMenuOptionsPlayer", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuOptionsPlayer::GetType() const
{
    return TYPE;
}

void StateMenuOptionsPlayer::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    mFromTrackSelection = previous && previous->IsDerived(StateMenuTrackSelection::TYPE);
    OpenOwnDialog("optionsplayer");
}

void StateMenuOptionsPlayer::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "back"))
        menu->SetState(mFromTrackSelection ? static_cast<ModeState*>(menu->GetTrackSelectionState()) : menu->GetOptionsState());
    else
        StateMenuMode::NotifyElementAction(element);
}
