/*
 * Runs the registration of a new account and the change of an existing account's data. Entry from
 * the edit-data state opens the form filled in and relabels send as okay; any other entry shows
 * the terms first, and their "accept" replaces them with an empty form. "next" or "send" runs
 * Validate; SendForm then hashes any new password and builds the request, and Send dispatches it
 * behind a waiting box. HandleEvent reads the answer, stores the nickname, gender and password in
 * the profile on success or marks the refused field, and records mSuccess. The final "okay" leaves
 * only when the form is complete and the last answer succeeded.
 */
#include "game/menu/StateMenuRegistration.h"

#include "game/app/Game.h"
#include "game/app/GameConfig.h"
#include "game/app/GameGui.h"
#include "game/app/GameProfile.h"
#include "game/app/GameSession.h"
#include "game/menu/MenuMode.h"
#include "game/menu/ProfileRegistrationMenu.h"
#include "game/menu/StateMenuEditData.h"
#include "game/menu/StateMenuLogin.h"
#include "game/menu/StateMenuOptionsPlayer.h"
#include "platform/gui/GuiButton.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiInput.h"
#include "platform/network/ClientRequest.h"
#include "platform/utility/Validation.h"

const Du3::Rtti StateMenuRegistration::TYPE("Du3.StateMenuRegistration", &StateMenuMode::TYPE);

namespace {

// The server's command codes for refused fields of the form: the message, the label marked red
// and the input that takes the focus. 24 to 26 bring the server's own message instead.
struct RefusedField {
    int code;
    const char* message;
    const char* label;
    const char* input;
};
// MarkRefusedField scans this table for the server's command code; a code not listed leaves the
// answer to the later branches of HandleEvent.
constexpr RefusedField kRefusedFields[] = {
    {17, "message_register_nickname", "nickname", "registration_nickname"},
    {18, "message_register_password", "password", "registration_password"},
    {19, "message_register_email", "email", "registration_email"},
    {20, "message_register_name", "name", "registration_name"},
    {21, "message_register_surname", "surname", "registration_surname"},
    {22, "message_register_birthyear", "dayofbirth", "registration_birthyear"},
    {23, "message_register_country", "country", "registration_country"},
    {27, "message_register_zip", "city", "registration_zip"},
};

// The form's checks, in order: a text of the form (by element id), its least length in
// characters, and the message of a text that is shorter.
struct LengthCheck {
    const char* field;
    size_t least;
    const char* message;
};

} // namespace

const Du3::Rtti& StateMenuRegistration::GetType() const
{
    return TYPE;
}

ProfileRegistrationMenu* StateMenuRegistration::GetForm() const
{
    // Null when no dialog is open or the open dialog is of another type; every caller checks for
    // null.
    return mpDialog && mpDialog->IsDerived(ProfileRegistrationMenu::TYPE) ? static_cast<ProfileRegistrationMenu*>(mpDialog)
                                                                          : nullptr;
}

void StateMenuRegistration::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    // Each entry starts with no success and no request, so "retry" or "okay" cannot act on an
    // answer from an earlier visit.
    mSuccess = false;
    mFromLogin = previous && previous->IsDerived(StateMenuLogin::TYPE);
    mFromEditData = previous && previous->IsDerived(StateMenuEditData::TYPE);
    mspRequest.reset();
    if (!mFromEditData) {
        ShowTerms();
        return;
    }
    // The account's data, to be changed: the form at once, sent with "Okay".
    if (GameGui* gui = GetGui())
        gui->SetTranslation("dialog_send", "dialog_okay");
    OpenForm();
    const GameProfile* profile = GetProfile();
    if (ProfileRegistrationMenu* form = GetForm(); form && profile)
        form->FillForm(*profile, GetMode()->GetEditDataState()->GetAccountData());
}

void StateMenuRegistration::ShowTerms()
{
    GuiDialog* terms = OpenOwnDialog("agb");
    if (!terms)
        return;
    // Ghosting needs the page's line counts, so it runs only after the dialog is open.
    GhostPaging();
    // The terms page has no "next" of its own: "accept" leads on then.
    if (!terms->SetFokus("next"))
        terms->SetFokus("accept");
}

void StateMenuRegistration::GhostPaging()
{
    auto* text = mpDialog ? static_cast<GuiText*>(mpDialog->GetElementByID("agb", GuiText::TYPE)) : nullptr;
    if (!text)
        return;
    const int first = text->GetFirstLine();
    mpDialog->SetGhosted("page_up", first == 0, GuiButton::TYPE);
    mpDialog->SetGhosted("page_down", first + text->GetPageHeight() >= text->GetLineCount(), GuiButton::TYPE);
}

void StateMenuRegistration::PageTerms(int direction)
{
    auto* text = mpDialog ? static_cast<GuiText*>(mpDialog->GetElementByID("agb", GuiText::TYPE)) : nullptr;
    if (!text)
        return;
    // Moves by a whole page; the ghosting that follows reflects the new position.
    text->SetFirstLine(text->GetFirstLine() + direction * text->GetPageHeight());
    GhostPaging();
}

void StateMenuRegistration::OpenForm()
{
    GuiDialog* form = OpenOwnDialog("registration");
    // The player types at once: the nickname of a new account, the email of a filled-in form
    // (whose nickname is ghosted).
    if (form)
        form->SetFokus(mFromEditData ? "registration_email" : "registration_nickname");
}

void StateMenuRegistration::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "accept")) {
        // The terms are accepted: the form starts empty. Not passed on.
        if (GameGui* gui = GetGui(); gui && mpDialog)
            gui->CloseDialog(mpDialog);
        // The closed terms are no longer referenced; OpenForm then opens the form as the state's
        // dialog.
        mpDialog = nullptr;
        OpenForm();
        return;
    }
    if (Is(element, "page_up")) {
        PageTerms(-1);
    } else if (Is(element, "page_down")) {
        PageTerms(1);
    } else if (Is(element, "back")) {
        menu->SetState(mFromLogin ? static_cast<ModeState*>(menu->GetLoginState()) : menu->GetOptionsPlayerState());
    } else if (Is(element, "retry")) {
        CloseTopDialog();
        // The same request again: the form cannot have changed behind the box, and its typed
        // passwords are gone since they were hashed.
        if (mspRequest)
            Send();
    } else if (Is(element, "next") || Is(element, "send")) {
        // Nothing is sent unless every check passes; Validate shows the message of the first
        // failing check itself.
        if (Validate())
            SendForm();
    } else if (Is(element, "cancel")) {
        CloseTopDialog();
        // The answer of a cancelled request is later swallowed by HandleEvent without any change.
        CancelRequests();
    } else if (Is(element, "okay")) {
        CloseTopDialog();
        ProfileRegistrationMenu* form = GetForm();
        if (form && form->IsFormComplete(true) && mSuccess) {
            // A new registration reached from the login goes on to the start of the chosen race
            // kind; account changes and registrations from the player options return there.
            if (mFromLogin && !mFromEditData)
                menu->SetState(menu->GetStartByKind());
            else
                menu->SetState(menu->GetOptionsPlayerState());
        }
    }
    // Every action but "accept" goes on to the default handling.
    StateMenuMode::NotifyElementAction(element);
}

bool StateMenuRegistration::Validate()
{
    ProfileRegistrationMenu* form = GetForm();
    if (!form)
        return false;
    // Texts are read by element id, with an empty default.
    auto text = [form](const char* id) { return form->GetText(id, ""); };
    // Returns false so that each "return refuse(...)" both shows the message and fails the
    // validation.
    auto refuse = [this](const char* key) {
        // Where the description places the box.
        if (GameGui* gui = GetGui()) {
            gui->SetTranslation("messagebox_message", key);
            gui->OpenDialog("messagebox", true);
        }
        return false;
    };
    if (!form->IsFormComplete(true))
        return refuse("message_noemptyfields");
    // When the account data is changed, the password may stay empty (least length 0) and the
    // stored one is reused; a new account needs six characters, so "abc12" is refused.
    const LengthCheck lengths[] = {
        {"registration_nickname", 3, "message_bad_nickname"},
        {"registration_password", mFromEditData ? 0u : 6u, "message_bad_password"},
        {"registration_name", 2, "message_bad_name"},
        {"registration_surname", 2, "message_bad_surname"},
    };
    for (const LengthCheck& check : lengths) {
        if (text(check.field).size() < check.least)
            return refuse(check.message);
    }
    if (!IsValidEmail(text("registration_email")))
        return refuse("message_bad_email");
    if (!IsValidBirthDay(text("registration_birthyear"), L"1", L"1"))
        return refuse("message_bad_birthyear");
    if (text("registration_zip").size() < 4)
        return refuse("message_bad_zip");
    // An empty confirmation matches an empty password, so leaving both empty passes when the
    // account data is changed.
    if (text("registration_confirm") != text("registration_password"))
        return refuse("message_password_confirm_missmatch");
    if (!form->IsSelected("registration_male") && !form->IsSelected("registration_female"))
        return refuse("message_bad_sex");
    return true;
}

void StateMenuRegistration::SendForm()
{
    ProfileRegistrationMenu* form = GetForm();
    GameProfile* profile = GetProfile();
    Game* game = Game::Get();
    if (!form || !profile || !game)
        return;
    mNickname = form->GetText("registration_nickname", "");
    // 0 is male and 1 female, the same coding the player options use.
    mGender = form->IsSelected("registration_male") ? 0 : 1;
    String stored, storedLegacy;
    // The stored hash is used when no new password was typed.
    profile->GetPassword(stored, storedLegacy);
    std::wstring password = form->GetText("registration_password", "");
    mNewPassword = !password.empty();
    if (mNewPassword) {
        // Both hashes are kept for the profile on success. The typed text is then overwritten and
        // the form's password fields are cleared, which is why "retry" resends this request
        // instead of reading the form again.
        mPasswordHash = GameProfile::HashPasswordModified(password);
        mLegacyHash = GameProfile::HashPassword(password);
        password.assign(password.size(), L'\0');
        form->ClearPasswords();
    }
    const String& pass = mNewPassword ? mPasswordHash : stored;

    mspRequest = std::make_shared<ClientRequest>();
    // mOnSession and mWaitingKey stay with the request, so a retry takes the same path and shows
    // the same message.
    mOnSession = mFromEditData;
    if (mFromEditData) {
        // The account's new data, on the session that still logs in with the stored login.
        mspRequest->AddCommand("setregisterdata");
        form->AddRequestParameters(mspRequest.get());
        mspRequest->AddParameter("pass", pass);
        mWaitingKey = "message_register_data";
    } else {
        const GameConfig* config = game->GetGameConfig();
        // A registration sends nick and pass first, then the form's fields, the edition and the
        // language; a data change sends the form's fields before pass.
        mspRequest->AddCommand("register");
        mspRequest->AddParameter("nick", mNickname);
        mspRequest->AddParameter("pass", pass);
        form->AddRequestParameters(mspRequest.get());
        mspRequest->AddParameter("clientedition", config ? config->GetEditionNumber() : 0);
        mspRequest->AddParameter("language", config ? config->GetLanguage() : String());
        mWaitingKey = "message_register";
    }
    Send();
}

void StateMenuRegistration::Send()
{
    // The data change uses the logged-in session, while a new registration goes out without one.
    if (mOnSession)
        SendOnSession(mspRequest);
    else
        SendWithoutSession(mspRequest);
    if (GameGui* gui = GetGui())
        gui->SetTranslation("networkbox_message", mWaitingKey);
    // The waiting box opens after the request is sent, and HandleEvent closes it when the answer
    // arrives.
    ShowBox("networkbox");
}

bool StateMenuRegistration::MarkRefusedField(int code)
{
    // Code 19, for example, puts message_register_email in the box, colours the "email" label with
    // kRefusedLabel's four components and focuses registration_email.
    for (const RefusedField& field : kRefusedFields) {
        if (field.code != code)
            continue;
        if (GameGui* gui = GetGui())
            gui->SetTranslation("messagebox_message", field.message);
        if (ProfileRegistrationMenu* form = GetForm()) {
            form->SetColor(field.label, ColorRGBA(kRefusedLabel[0], kRefusedLabel[1], kRefusedLabel[2], kRefusedLabel[3]),
                           GuiText::TYPE);
            // Only an input takes the focus ("registration_country" is a text).
            if (form->GetElementByID(field.input, GuiInput::TYPE))
                form->SetFokus(field.input);
        }
        // True tells HandleEvent to open the prepared messagebox instead of a network error.
        return true;
    }
    return false;
}

bool StateMenuRegistration::HandleEvent(const Event& event)
{
    ServerAnswer answer = ReadAnswer(event);
    // Events that are not answers to this state's requests reach the base handling.
    if (answer.outcome == ServerAnswer::NotAnAnswer)
        return StateMenuMode::HandleEvent(event);
    // A cancelled request changes nothing: its box was closed by "cancel" already.
    if (answer.outcome == ServerAnswer::Cancelled)
        return true;
    // The waiting box closes before any result box opens.
    CloseTopDialog();
    bool success = false;
    const int result = answer.request->GetError();
    // A session error takes precedence over the request's own result.
    if (answer.sessionCode != 0) {
        GameSession::ShowNetworkError(answer.dialog, std::wstring(), answer.sessionCode);
    } else if (answer.outcome == ServerAnswer::Succeeded) {
        success = true;
        if (GameGui* gui = GetGui())
            gui->SetTranslation("messagebox_message", mFromEditData ? "message_register_data_ok" : "message_register_ok");
        // The server took the login: it becomes the profile's.
        if (GameProfile* profile = GetProfile()) {
            profile->SetNickname(mNickname);
            profile->SetGender(mGender);
            if (mNewPassword)
                profile->SetPassword(mPasswordHash, mLegacyHash);
        }
    } else if (result == ClientRequest::RESULT_COMMAND_FAILED && MarkRefusedField(answer.request->GetErrorCommandCode())) {
        answer.dialog = "messagebox";
    } else if (result > ClientRequest::RESULT_CANCELLED) {
        GameSession::ShowNetworkError(answer.dialog, std::wstring(), result);
    }
    // Recorded for the final "okay", which leaves the form only after a successful answer.
    mSuccess = success;
    EndAnswer(answer.dialog, success);
    return true;
}
