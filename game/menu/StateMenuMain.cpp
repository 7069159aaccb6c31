/*
 * Runs the main menu. Activation reopens the adverts and opens the main dialog. Each button leads
 * to a state change, a shutdown with its own reason, or the website taken from a link element.
 * Editions without online modes skip the play state, fix the race kind to training and go straight
 * to track selection.
 */
#include "game/menu/StateMenuMain.h"

#include "game/app/Game.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuCredits.h"
#include "game/menu/StateMenuHelp.h"
#include "game/menu/StateMenuOptions.h"
#include "game/menu/StateMenuPlay.h"
#include "game/menu/StateMenuTrackSelection.h"
#include "platform/engine/KroSystem.h"
#include "platform/gui/GuiButton.h"
#include "platform/utility/Utf16Conversion.h"
#include "runtime/Log.h"

const Du3::Rtti StateMenuMain::TYPE("Du3.StateMenuMain", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuMain::GetType() const
{
    return TYPE;
}

void StateMenuMain::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    GetMode()->ReopenAdverts();
    OpenOwnDialog("mainmenu");
}

void StateMenuMain::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "play")) {
        // With online modes, the play state lets the player choose. Otherwise the race kind is set
        // to training before the track selection opens.
        if (HasOnlineModes()) {
            menu->SetState(menu->GetPlayState());
        } else {
            menu->SetRaceKind(RACEKIND_TRAINING);
            menu->SetState(menu->GetTrackSelectionState());
        }
    } else if (Is(element, "options")) {
        menu->SetState(menu->GetOptionsState());
    } else if (Is(element, "help")) {
        menu->SetState(menu->GetHelpState());
    } else if (Is(element, "credits")) {
        menu->SetState(menu->GetCreditsState());
    } else if (Is(element, "exit")) {
        // Shuts the system down with kExitReason as the reason.
        KroSystem::Shutdown(0, kExitReason);
    } else if (Is(element, "website")) {
        OpenWebsite(element);
    } else {
        StateMenuMode::NotifyElementAction(element);
    }
}

void StateMenuMain::OpenWebsite(GuiElement* element)
{
    // The address comes from the GUI description: only a plain ASCII address that the desktop
    // really opened ends the game; anything else keeps the player in the menu.
    if (!element->IsDerived(GuiAHref::TYPE)) {
        // A website button that is not a link only logs an error; the menu stays.
        LogError("website: element '%s' is no link", element->GetID().c_str());
        return;
    }
    String address;
    // A failed conversion logs and returns without shutting down.
    if (!Utf16ToAscii(address, static_cast<GuiAHref*>(element)->GetHref())) {
        LogError("website: the address '%s' is not plain ASCII", address.c_str());
        return;
    }
    // A refused or unopened address is logged by the engine.
    if (KroSystem::OpenWebAddress(address))
        KroSystem::Shutdown(0, kWebsiteReason);
}
