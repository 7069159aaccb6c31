/*
 * Runs one start-qualifying request on the session behind the network box and routes the buttons
 * of its result. Activation and "retry" both go through Request. HandleEvent turns the server's
 * answer into closing the waiting box and showing a result dialog. NotifyElementAction then leaves
 * for the track selection, the play menu or the login. The wrong-login flag is cleared on each
 * send and set from the answer, so it reflects the latest request.
 */
#include "game/menu/StateMenuStartQualifying.h"

#include "game/app/GameGui.h"
#include "game/app/GameSession.h"
#include "game/app/ServerError.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuLogin.h"
#include "game/menu/StateMenuPlay.h"
#include "game/menu/StateMenuTrackSelection.h"

const Du3::Rtti StateMenuStartQualifying::TYPE("Du3.StateMenuStartQualifying", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuStartQualifying::GetType() const
{
    return TYPE;
}

void StateMenuStartQualifying::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    Request();
}

void StateMenuStartQualifying::Request()
{
    if (GameGui* gui = GetGui())
        gui->SetTranslation("networkbox_message", "message_startqualifying");
    OpenOwnDialog("networkbox");
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand(GameSession::MakeStartQualifyingCommand());
    SendOnSession(request);
    // Cleared after sending, so a refusal from an earlier attempt does not steer "cancel" to the
    // login after a retry.
    mWrongLogin = false;
}

void StateMenuStartQualifying::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "cancel")) {
        CloseTopDialog();
        CancelRequests();
        menu->SetState(mWrongLogin ? static_cast<ModeState*>(menu->GetLoginState()) : menu->GetPlayState());
    } else if (Is(element, "okay")) {
        CloseTopDialog();
        menu->SetState(menu->GetTrackSelectionState());
    } else if (Is(element, "retry")) {
        CloseTopDialog();
        Request();
    } else {
        StateMenuMode::NotifyElementAction(element);
    }
}

bool StateMenuStartQualifying::HandleEvent(const Event& event)
{
    ServerAnswer answer = ReadAnswer(event);
    if (answer.outcome == ServerAnswer::NotAnAnswer)
        return StateMenuMode::HandleEvent(event);
    // Checked before the cancelled case returns, so a login error code is recorded even on an
    // answer that was cancelled.
    if (answer.sessionCode == ServerError::ERROR_WRONGNICKNAME || answer.sessionCode == ServerError::ERROR_WRONGPASSWORD)
        mWrongLogin = true;
    if (answer.outcome == ServerAnswer::Cancelled)
        return true;
    const bool success = answer.outcome == ServerAnswer::Succeeded;
    if (success) {
        std::wstring message;
        const ClientCommand* command = answer.request->GetCommand(0);
        // The server's message replaces the message box text only when the response parses and is
        // not empty; otherwise the box keeps its previous text.
        if (command && GameSession::ParseStartQualifyingResponse(*command, message) && !message.empty()) {
            if (GameGui* gui = GetGui())
                gui->SetString("messagebox_message", message);
        }
    }
    CloseTopDialog();
    EndAnswer(answer.dialog, success);
    return true;
}
