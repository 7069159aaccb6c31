/*
 * Runs the profiles screen and its two boxes. Activation writes the "active" line, holding the
 * active profile's id, into a GUI string before the dialog opens; Refresh repeats deactivation and
 * activation after each change. Actions are routed by element id and by the dialog that sent them.
 * "delete" from the main dialog opens the confirmation box and "delete" from that box deletes the
 * profile; "okay" from the naming box adds a profile, and from any other box only closes it.
 * mpSmallDialog tracks only the naming box and is cleared whenever that box closes or the dialogs
 * are forgotten.
 */
#include "game/menu/StateMenuOptionsProfiles.h"

#include "game/app/Game.h"
#include "game/app/GameGui.h"
#include "game/app/GameProfile.h"
#include "game/app/GameProfileConfig.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuOptions.h"
#include "game/menu/StateMenuOptionsPlayer.h"
#include "platform/engine/WideText.h"
#include "platform/gui/GuiInput.h"
#include "platform/utility/Utf16Conversion.h"

const Du3::Rtti StateMenuOptionsProfiles::TYPE("Du3.StateMenuOptionsProfiles", &StateMenuMode::TYPE);

namespace {

// The id of the active profile as wide text; empty without one.
std::wstring ActiveId()
{
    Game* game = Game::Get();
    const GameProfile* profile = game ? game->GetActiveProfile() : nullptr;
    // The id is stored as UTF-8 and converted for the wide GUI strings.
    return profile ? EngineText::Utf8ToWide(profile->GetId()) : std::wstring();
}

}

const Du3::Rtti& StateMenuOptionsProfiles::GetType() const
{
    return TYPE;
}

void StateMenuOptionsProfiles::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    // The string is set before OpenOwnDialog so that it is in place when the dialog is built.
    if (GameGui* gui = GetGui())
        gui->SetString("profilesmenu_active", gui->GetText("active", "profilesmenu") + L" " + ActiveId());
    OpenOwnDialog("profilesmenu");
    // Every activation, Refresh included, starts without a naming box.
    mpSmallDialog = nullptr;
}

void StateMenuOptionsProfiles::ForgetDialog()
{
    mpSmallDialog = nullptr;
    StateMenuMode::ForgetDialog();
}

void StateMenuOptionsProfiles::Refresh()
{
    NotifyDeactivation(this);
    NotifyActivation(this);
}

void StateMenuOptionsProfiles::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    GameGui* gui = GetGui();
    // The sender distinguishes the same ids ("delete", "okay") in the main dialog from those in
    // the boxes.
    GuiDialog* from = element ? element->GetDialog() : nullptr;
    if (Is(element, "back")) {
        menu->SetState(menu->GetOptionsState());
    } else if (Is(element, "player")) {
        menu->SetState(menu->GetOptionsPlayerState());
    } else if (Is(element, "add")) {
        if (gui)
            gui->SetString("profilenew_profile_name", std::wstring());
        mpSmallDialog = ShowBox("profilenew");
        // The name is typed at once.
        if (mpSmallDialog)
            mpSmallDialog->SetFokus("profile_name");
    } else if (Is(element, "delete") && from == mpDialog) {
        // Only a delete from the main dialog asks first; the box's title names the profile at
        // stake.
        if (gui)
            gui->SetString("profiledelete_title", gui->GetText("title", "profiledelete") + L" " + ActiveId());
        ShowBox("profiledelete");
    } else if (Is(element, "delete")) {
        // This is the confirmation box's own "delete": the profile is removed, the box closes and
        // the list is built anew.
        DeleteActiveProfile();
        if (gui)
            gui->CloseDialog(from);
        Refresh();
    } else if (Is(element, "page_up") || Is(element, "page_down")) {
        // The list has moved its page already; the dialog is built anew from the stored start.
        Refresh();
    } else if (Is(element, "profile_id") && element->IsDerived(GuiText::TYPE)) {
        // The list has made the profile active.
        const std::wstring line = (gui ? gui->GetText("active", "profilesmenu") : std::wstring()) + L" " +
                                  static_cast<GuiText*>(element)->GetText();
        if (from)
            from->SetText("active", line, GuiText::TYPE);
        // The line the dialog shows follows it.
        if (gui)
            gui->SetString("profilesmenu_active", line);
    } else if (Is(element, "okay") && from == mpSmallDialog && from) {
        // The okay counts as the naming box's only when that box is open and sent it; the check on
        // from stops a null sender from matching a null mpSmallDialog.
        AddNamedProfile();
    } else if (Is(element, "okay")) {
        // Any other box's "okay" only closes that box.
        if (gui)
            gui->CloseDialog(from);
    } else if (Is(element, "cancel")) {
        if (gui)
            gui->CloseDialog(from);
        // Cancelling the delete box leaves mpSmallDialog alone; only cancelling the naming box
        // clears it.
        if (from == mpSmallDialog)
            mpSmallDialog = nullptr;
    } else {
        StateMenuMode::NotifyElementAction(element);
    }
}

void StateMenuOptionsProfiles::DeleteActiveProfile()
{
    Game* game = Game::Get();
    GameProfileConfig* profiles = game ? game->GetProfileConfig() : nullptr;
    // The only profile stays: the game always has one.
    if (!profiles || profiles->GetProfiles() <= 1)
        return;
    // The active profile is removed, and whichever profile is then first becomes active.
    profiles->RemoveProfile(profiles->GetActive());
    if (Profile* first = profiles->GetProfile(0))
        game->SetActiveProfile(first->GetId());
}

void StateMenuOptionsProfiles::AddNamedProfile()
{
    Game* game = Game::Get();
    GameProfileConfig* profiles = game ? game->GetProfileConfig() : nullptr;
    GameProfile* active = game ? game->GetActiveProfile() : nullptr;
    // An active profile is needed as the source of the new profile's settings.
    if (!profiles || !active || !mpSmallDialog)
        return;
    const std::wstring typed = mpSmallDialog->GetElementText("profile_name");
    String name;
    if (typed.empty()) {
        ShowMessage("message_noemptyfields");
        return;
    }
    // A profile's id is ASCII (the profile file's attribute, the ghost's profile name).
    if (!Utf16ToAscii(name, typed) || typed.size() > kMaxNameLength) {
        // A name containing any non-ASCII character fails the conversion, and a name of 33
        // characters fails the length limit of 32; both show this message.
        ShowMessage("message_bad_profilename");
        return;
    }
    // Duplicate names are refused before anything is added.
    if (profiles->GetProfile(name)) {
        ShowMessage("message_profileexists");
        return;
    }
    auto* added = static_cast<GameProfile*>(profiles->AddProfile(name));
    if (!added)
        return;
    // The settings are copied from the profile that is active now, before the new one takes its
    // place.
    added->CopySettings(*active);
    game->SetActiveProfile(name);
    if (GameGui* gui = GetGui())
        gui->CloseDialog(mpSmallDialog);
    mpSmallDialog = nullptr;
    // The rebuilt dialog lists the new profile and names it in the active line.
    Refresh();
}
