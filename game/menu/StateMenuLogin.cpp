/*
 * Handles the login dialog. Activation fills the nickname from the active profile and focuses the
 * field still to be typed. "okay" stores the login in the profile and saves the profile file
 * before moving to the next state. No request is sent from here.
 */
#include "game/menu/StateMenuLogin.h"

#include "game/app/Game.h"
#include "game/app/GameProfile.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuPlay.h"
#include "game/menu/StateMenuRegistration.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiInput.h"

const Du3::Rtti StateMenuLogin::TYPE("Du3.StateMenuLogin", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuLogin::GetType() const
{
    return TYPE;
}

void StateMenuLogin::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    GuiDialog* dialog = OpenOwnDialog("login");
    if (!dialog)
        return;
    dialog->SetPosition(1, 1, 0.0f);
    const GameProfile* profile = GetProfile();
    const std::wstring nickname = profile ? profile->GetNickname() : std::wstring();
    dialog->SetText("nickname", nickname, GuiInput::TYPE);
    // An empty nickname focuses the nickname field; otherwise the focus goes to the password.
    dialog->SetFokus(nickname.empty() ? "nickname" : "password");
}

void StateMenuLogin::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "back"))
        menu->SetState(menu->GetPlayState());
    else if (Is(element, "register"))
        menu->SetState(menu->GetRegistrationState());
    else if (Is(element, "okay"))
        LogIn();
    else
        StateMenuMode::NotifyElementAction(element);
}

void StateMenuLogin::LogIn()
{
    GameProfile* profile = GetProfile();
    if (!profile || !mpDialog)
        return;
    profile->SetNickname(mpDialog->GetElementText("nickname"));
    std::wstring password = mpDialog->GetElementText("password");
    profile->SetPassword(GameProfile::HashPasswordModified(password), GameProfile::HashPassword(password));
    // Overwrites the plain text in this buffer once both hashes are taken from it.
    password.assign(password.size(), L'\0');
    // The typed text is gone once it is hashed.
    mpDialog->SetText("password", std::wstring(), GuiInput::TYPE);
    Game* game = Game::Get();
    // Only with the developer switch is the profile marked registered here. Otherwise the flag
    // stays as it was.
    if (game && game->IsDeveloper())
        profile->SetRegistered(true);
    // Saves the file, so the stored nickname and hashes are written before the state changes.
    SaveProfiles();
    MenuMode* menu = GetMode();
    // The next state is the one the menu returns for its chosen kind.
    menu->SetState(menu->GetStartByKind());
}
