#include "game/menu/StateMenuUpdater.h"

#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuPlay.h"

const Du3::Rtti StateMenuUpdater::TYPE("Du3.StateMenuUpdater", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuUpdater::GetType() const
{
    return TYPE;
}

void StateMenuUpdater::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    // Restarting the state (a retry) keeps where it was entered from.
    if (previous != this)
        mpCameFrom = previous;
    OpenBox("networkbox");
}

void StateMenuUpdater::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "cancel"))
        menu->SetState(mpCameFrom ? mpCameFrom : static_cast<ModeState*>(menu->GetPlayState()));
    // The update check passes every action on to the default handling as well.
    StateMenuMode::NotifyElementAction(element);
}
