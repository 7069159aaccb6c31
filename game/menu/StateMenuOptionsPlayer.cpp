#include "game/menu/StateMenuOptionsPlayer.h"

#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuEditData.h"
#include "game/menu/StateMenuOptions.h"
#include "game/menu/StateMenuRegistration.h"
#include "game/menu/StateMenuTrackSelection.h"
#include "game/menu/StateMenuUpdater.h"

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
    else if (Is(element, "register"))
        menu->SetState(menu->GetRegistrationState());
    else if (Is(element, "edit"))
        menu->SetState(SkipsUpdateCheck() ? static_cast<ModeState*>(menu->GetEditDataState()) : menu->GetUpdaterState());
    else
        StateMenuMode::NotifyElementAction(element);
}
