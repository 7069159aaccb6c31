/*
 * Carries out the sending for a finished run. Activation builds the "sendgame" command, or on a
 * retry reuses it, and sends it with the ranking, new-game and ghost commands as one request. The
 * answer is read command by command in that fixed order. The result code, messages and ranking it
 * keeps are what the result pages read afterwards. Failures become the failure box, switched to
 * the box with "retry" where MayRetry allows. The box buttons go through the shared retry/cancel
 * handling, and leaving closes the top dialog through the base state.
 */
#include "game/race/StateRaceLiveSendGame.h"

#include "game/app/Game.h"
#include "game/app/GameSession.h"
#include "game/app/ServerError.h"
#include "game/physics/Avatar.h"
#include "game/race/RaceDataText.h"
#include "game/race/RaceLiveMode.h"
#include "game/race/StateRaceLiveFinished.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "platform/engine/SessionEvent.h"
#include "platform/gui/GuiElement.h"
#include "platform/gui/GuiSystem.h"
#include "runtime/Log.h"

#include <limits>

const Du3::Rtti StateRaceLiveSendGame::TYPE("StateRaceLiveSendGame", &ModeState::TYPE);

StateRaceLiveSendGame::StateRaceLiveSendGame(RaceLiveMode* mode) : StateRaceLiveRequest(mode) {}

const Du3::Rtti& StateRaceLiveSendGame::GetType() const
{
    return TYPE;
}

bool StateRaceLiveSendGame::MayRetry(int code)
{
    using namespace ServerError;
    switch (code) {
    case ERROR_NOTAUTHORIZED:
    case ERROR_INVALIDVERSION:
    case ERROR_WRONGNICKNAME:
    case ERROR_WRONGPASSWORD:
    case ERROR_WRONGARGUMENTS:
    case ERROR_SEASONOVER:
    case ERROR_INVALIDEDITION:
    case ERROR_INVALIDCREDIT:
    case ERROR_NOTOURNAMENT:
    case ERROR_WRONGCOMMAND:
        return false;
    default:
        return true;
    }
}

void StateRaceLiveSendGame::NotifyActivation(ModeState* previous)
{
    ModeState::NotifyActivation(previous);
    RaceLiveMode* race = GetLiveMode();
    // Entered again from itself ("retry"): the run of the first try goes again as it was sent.
    if (previous != this || !mHasSentRun) {
        // The flag is cleared before encoding, so a failed encode leaves no earlier run that a
        // later retry could resend.
        mHasSentRun = false;
        Avatar* player = race->GetPlayerSkier();
        RaceDataText run;
        if (!player || !EncodeRaceData(run, player->GetOwnRun())) {
            // A time without its run must not reach the ranking: nothing is sent, the run stays
            // and "retry" tries again.
            LogError("the finished run could not be encoded for sending");
            if (mpGuiSystem) {
                mpGuiSystem->SetTranslation("networkbox_retry_message", "message_sendgame_unencoded");
                mpGuiSystem->OpenDialog("networkbox_retry", true);
            }
            // No request goes out, so no answer arrives. The box's "retry" re-enters with
            // mHasSentRun false and tries the encoding again.
            return;
        }
        mSentRun = GameSession::MakeSendGameCommand(race->GetCredit(), run, player->GetRaceTime());
        mHasSentRun = true;
    }
    // The order of AddCommand fixes the indices that HandleEvent reads: 0 sendgame, 1 ranking, 2
    // newgame, 3 ghost.
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand(mSentRun);
    request->AddCommand(MakeRankingCommand(*race));
    request->AddCommand(MakeNewGameCommand(*race));
    request->AddCommand(MakeGetGhostCommand(*race));
    SendWaiting(request, "message_sendgame");
}

bool StateRaceLiveSendGame::HandleEvent(const Event& event)
{
    if (!event.IsDerived(SessionEvent::TYPE))
        return ModeState::HandleEvent(event);
    ServerAnswer answer = ServerAnswer::Read(event);
    RaceLiveMode* race = GetLiveMode();
    if (answer.outcome == ServerAnswer::Succeeded) {
        int taken = 0;
        // The messages are emptied before parsing, so a failed sendgame parse leaves none from an
        // earlier send.
        mMessages.RemoveAll();
        if (const ClientCommand* sent = answer.request->GetCommand(0);
            sent && GameSession::ParseSendGameResponse(*sent, mResultCode, mMessages)) {
            if (Game* game = Game::Get())
                game->SetCodeText(mResultCode);
            ++taken;
        }
        // The ranking is cleared only when its command exists, so a missing command keeps the
        // previous ranking.
        if (const ClientCommand* ranking = answer.request->GetCommand(1)) {
            mRanking.RemoveAll();
            if (GameSession::ParseRankingResponse(*ranking, mRanking))
                ++taken;
        }
        // Each bool adds 1 or 0, so taken counts the usable answers out of four.
        taken += TakeNewGame(*answer.request, 2);
        taken += TakeGhost(*answer.request, 3);
        // On partial success, what was taken (credit, ghost, ranking) stays applied. The answer is
        // then failed as a network error, and the failure handling below shows the box.
        if (taken == 4) {
            // Leaving closes the waiting dialog.
            race->SetState(race->GetFinishedState());
            return true;
        }
        answer.FailAsNetworkError();
    }
    // Outcomes that are neither success nor failure are consumed without any dialog.
    if (answer.outcome != ServerAnswer::Failed)
        return true;
    // The code comes from the session when it has one, else from the failed command. A transport
    // failure with neither gives 0, which MayRetry allows to retry. For example, session code 0
    // with a failed command of code 13 gives 13: the credit expires and no "retry" is offered.
    const bool commandFailed = answer.sessionCode == 0 && answer.request &&
                               answer.request->GetError() == ClientRequest::RESULT_COMMAND_FAILED;
    const int code = answer.sessionCode != 0 ? answer.sessionCode
                     : commandFailed        ? answer.request->GetErrorCommandCode()
                                            : 0;
    if (commandFailed && code == kInvalidCredit) {
        // The credit counts as expired: the next start asks for a new game.
        race->SetCredit(-std::numeric_limits<double>::max(), 0);
    }
    // Only the plain "networkbox" is switched to the retry box. Any other dialog the answer names
    // is opened unchanged.
    if (answer.dialog == "networkbox" && MayRetry(code) && mpGuiSystem) {
        // The run must not be lost to a failure that another try may mend: the same text in the
        // box that offers "retry".
        answer.dialog = "networkbox_retry";
        // The retry box's message comes from the same source as the code: the session event's
        // message, the failed command's message, or the generic network error when there is no
        // code.
        if (answer.sessionCode != 0)
            mpGuiSystem->SetString("networkbox_retry_message",
                                   GameSession::NetworkErrorText(static_cast<const SessionEvent&>(event).GetMessage(), code));
        else if (commandFailed)
            mpGuiSystem->SetString("networkbox_retry_message",
                                   GameSession::NetworkErrorText(answer.request->GetErrorCommandMessage(), code));
        else
            mpGuiSystem->SetTranslation("networkbox_retry_message", "message_network_error");
    }
    OpenFailureBox(answer);
    return true;
}

void StateRaceLiveSendGame::NotifyElementAction(GuiElement* element)
{
    // "cancel" goes back to the start menu (toMenu false), not to the application's menu.
    if (RetryOrCancel(element, false))
        return;
    ModeState::NotifyElementAction(element);
}
