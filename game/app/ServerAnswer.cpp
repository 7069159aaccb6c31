/*
 * Turns an event from the network layer into a ServerAnswer. A session error or a failed request
 * chooses a network box and sets its text through the GUI system, which is looked up at call time
 * and skipped when absent. Read checks the session code before the request's own result.
 */
#include "game/app/ServerAnswer.h"

#include "game/app/GameSession.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/NetworkEvent.h"
#include "platform/engine/SessionEvent.h"
#include "platform/gui/GuiSystem.h"
#include "platform/network/ClientRequest.h"

namespace {

void SetTranslation(const String& element, const String& key)
{
    if (GuiSystem* gui = KroSystem::mpSystem ? KroSystem::mpSystem->mpGuiSystem : nullptr)
        gui->SetTranslation(element, key);
}

} // namespace

ServerAnswer ServerAnswer::Read(const Event& event)
{
    ServerAnswer answer;
    if (event.IsDerived(SessionEvent::TYPE)) {
        const auto& session = static_cast<const SessionEvent&>(event);
        answer.request = session.GetRequest();
        answer.sessionCode = session.GetSessionCode();
        // A session error with a request wins: the request's own result is not examined.
        if (answer.request && answer.sessionCode != 0) {
            answer.outcome = Failed;
            GameSession::ShowNetworkError(answer.dialog, session.GetMessage(), answer.sessionCode);
            return answer;
        }
    } else if (event.IsDerived(NetworkEvent::TYPE)) {
        answer.request = static_cast<const NetworkEvent&>(event).GetRequest();
    }
    // An event of another type, or one without a request, stays NotAnAnswer with dialog
    // "messagebox". A nonzero session code without a request also ends here.
    if (!answer.request)
        return answer;

    switch (answer.request->GetError()) {
    case ClientRequest::RESULT_OK:
        answer.outcome = Succeeded;
        break;
    case ClientRequest::RESULT_RETRY:
        answer.outcome = Failed;
        answer.dialog = "networkbox_retry";
        SetTranslation("networkbox_retry_message", "message_network_retry");
        break;
    case ClientRequest::RESULT_COMMAND_FAILED:
        answer.outcome = Failed;
        // Shows the server's message, else the error name; the returned flag is not used.
        GameSession::ShowNetworkError(answer.dialog, answer.request->GetErrorCommandMessage(),
                                      answer.request->GetErrorCommandCode());
        break;
    case ClientRequest::RESULT_NETWORK_FAILED:
        // Gives the same box and text that callers set for a succeeded answer they cannot use.
        answer.FailAsNetworkError();
        break;
    case ClientRequest::RESULT_CANCELLED:
        answer.outcome = Cancelled;
        break;
    default:
        // A result the network never gives: the message box, with no new text.
        answer.outcome = Failed;
        break;
    }
    return answer;
}

void ServerAnswer::FailAsNetworkError()
{
    outcome = Failed;
    dialog = "networkbox";
    SetTranslation("networkbox_message", "message_network_error");
}
