#include "game/race/StateRaceLiveSendGame.h"

#include "game/app/Game.h"
#include "game/app/GameSession.h"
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

void StateRaceLiveSendGame::NotifyActivation(ModeState* previous)
{
    ModeState::NotifyActivation(previous);
    RaceLiveMode* race = GetLiveMode();
    Avatar* player = race->GetPlayerSkier();
    RaceDataText run;
    if (!player || !EncodeRaceData(run, player->GetOwnRun()))
        LogError("the finished run could not be encoded for sending");
    const int timeMs = player ? player->GetRaceTime() : 0;
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand(GameSession::MakeSendGameCommand(race->GetCredit(), run, timeMs));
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
        mMessages.RemoveAll();
        if (const ClientCommand* sent = answer.request->GetCommand(0);
            sent && GameSession::ParseSendGameResponse(*sent, mResultCode, mMessages)) {
            if (Game* game = Game::Get())
                game->SetCodeText(mResultCode);
            ++taken;
        }
        if (const ClientCommand* ranking = answer.request->GetCommand(1)) {
            mRanking.RemoveAll();
            if (GameSession::ParseRankingResponse(*ranking, mRanking))
                ++taken;
        }
        taken += TakeNewGame(*answer.request, 2);
        taken += TakeGhost(*answer.request, 3);
        if (taken == 4) {
            // Leaving closes the waiting dialog.
            race->SetState(race->GetFinishedState());
            return true;
        }
        answer.FailAsNetworkError();
    }
    if (answer.outcome == ServerAnswer::Failed && answer.sessionCode == 0 &&
        answer.request->GetError() != ClientRequest::RESULT_COMMAND_FAILED && answer.dialog == "networkbox") {
        // No usable answer: the run must not be lost, so the box offers to send it again.
        answer.dialog = "networkbox_retry";
        if (mpGuiSystem)
            mpGuiSystem->SetTranslation("networkbox_retry_message", "message_network_error");
    }
    if (answer.outcome == ServerAnswer::Failed) {
        if (answer.request && answer.request->GetError() == ClientRequest::RESULT_COMMAND_FAILED &&
            answer.request->GetErrorCommandCode() == kInvalidCredit) {
            // The credit counts as expired: the next start asks for a new game.
            race->SetCredit(-std::numeric_limits<double>::max(), 0);
        }
        OpenFailureBox(answer);
    }
    return true;
}

void StateRaceLiveSendGame::NotifyElementAction(GuiElement* element)
{
    if (RetryOrCancel(element, false))
        return;
    ModeState::NotifyElementAction(element);
}
