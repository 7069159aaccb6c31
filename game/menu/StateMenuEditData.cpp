/*
 * Asks the game server for the account's registration data, using the login typed into the
 * edit-data dialog. Request checks the login, stores it in the profile and builds a one-command
 * request kept in mspRequest. Send puts that request on the session and shows a waiting box.
 * HandleEvent reads the answer: it fills mData and moves to the registration state, or shows the
 * failure box. mReceived is reset on each activation and on each answer, so it only reports the
 * latest outcome.
 */
#include "game/menu/StateMenuEditData.h"

#include "game/app/Game.h"
#include "game/app/GameGui.h"
#include "game/app/GameProfile.h"
#include "game/app/GameSession.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuOptionsPlayer.h"
#include "game/menu/StateMenuRegistration.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiInput.h"

const Du3::Rtti StateMenuEditData::TYPE("Du3.StateMenuEditData", &StateMenuMode::TYPE);

namespace {

// The shortest password the account data are asked for with.
constexpr size_t kMinPasswordLength = 6;

} // namespace

const Du3::Rtti& StateMenuEditData::GetType() const
{
    return TYPE;
}

void StateMenuEditData::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    mReceived = false;
    GuiDialog* dialog = OpenOwnDialog("editdata");
    if (!dialog)
        return;
    const GameProfile* profile = GetProfile();
    const std::wstring nickname = profile ? profile->GetNickname() : std::wstring();
    dialog->SetText("nickname", nickname, GuiInput::TYPE);
    dialog->SetText("password", std::wstring(), GuiInput::TYPE);
    // With a stored nickname, the cursor goes straight to the password, so a returning player only
    // types the password.
    const char* focus = nickname.empty() ? "nickname" : "password";
    dialog->SetSelected(focus, true, GuiInput::TYPE);
    dialog->SetFokus(focus);
}

void StateMenuEditData::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "back")) {
        menu->SetState(menu->GetOptionsPlayerState());
    } else if (Is(element, "okay") && IsInDialog(element, "messagebox")) {
        // The message box's own button only closes it.
        CloseTopDialog();
    } else if (Is(element, "retry")) {
        // Closes the top dialog before Send opens the waiting box again. mspRequest is null until
        // Request has run once, so a retry before that sends nothing.
        CloseTopDialog();
        // The same request with the login stored for it: the typed password is gone by now.
        if (mspRequest)
            Send();
    } else if (Is(element, "okay") || Is(element, "send")) {
        Request();
    } else if (Is(element, "cancel")) {
        CloseTopDialog();
        // Closing the waiting box alone would leave the request running. Cancelling makes it
        // answer as cancelled, and HandleEvent ignores that answer.
        CancelRequests();
    } else {
        StateMenuMode::NotifyElementAction(element);
    }
}

void StateMenuEditData::Request()
{
    GameProfile* profile = GetProfile();
    if (!mpDialog || !profile)
        return;
    std::wstring password = mpDialog->GetElementText("password");
    // A 5-character password shows the message box and leaves the profile untouched. Six
    // characters or more continue.
    if (password.size() < kMinPasswordLength) {
        ShowMessage("message_bad_password");
        return;
    }
    profile->SetNickname(mpDialog->GetElementText("nickname"));
    // Both hashes are taken from the plain text before it is overwritten below.
    profile->SetPassword(GameProfile::HashPasswordModified(password), GameProfile::HashPassword(password));
    // Overwrites this buffer's characters with zeros in place, so the plain text does not stay in
    // it.
    password.assign(password.size(), L'\0');
    mpDialog->SetText("password", std::wstring(), GuiInput::TYPE);
    // The flag stays false until an answer arrives; RecordAnswer then sets it from the outcome.
    profile->SetRegistered(false);
    // A fresh request is built each time and kept, so "retry" can resend it without the typed
    // password.
    mspRequest = std::make_shared<ClientRequest>();
    mspRequest->AddCommand(GameSession::MakeGetRegisterDataCommand());
    Send();
}

void StateMenuEditData::Send()
{
    SendOnSession(mspRequest);
    if (GameGui* gui = GetGui()) {
        gui->SetTranslation("networkbox_message", "message_register");
        gui->OpenDialog("networkbox", true);
    }
}

bool StateMenuEditData::HandleEvent(const Event& event)
{
    ServerAnswer answer = ReadAnswer(event);
    if (answer.outcome == ServerAnswer::NotAnAnswer)
        return StateMenuMode::HandleEvent(event);
    // A cancelled request changes nothing: its box was closed by "cancel" already.
    if (answer.outcome == ServerAnswer::Cancelled)
        return true;
    // Closes the waiting box that Send opened.
    CloseTopDialog();
    mReceived = false;
    if (answer.outcome == ServerAnswer::Succeeded) {
        const ClientCommand* command = answer.request->GetCommand(0);
        AccountData data;
        // A success whose first command is missing or does not parse becomes a network error, so
        // it ends in the same failure path.
        if (command && GameSession::ParseRegisterDataResponse(*command, data.email, data.male, data.firstName,
                                                              data.lastName, data.birthYear, data.countryId,
                                                              data.zipCode, data.locationId)) {
            // Parsing goes into a local first, so mData keeps the earlier data when parsing fails.
            mData = data;
            mReceived = true;
        } else {
            answer.FailAsNetworkError();
        }
    }
    RecordAnswer(mReceived);
    if (mReceived) {
        MenuMode* menu = GetMode();
        menu->SetState(menu->GetRegistrationState());
    } else {
        ShowBox(answer.dialog);
    }
    return true;
}
