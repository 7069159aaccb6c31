#include "game/race/StateRaceLiveNewGame.h"

#include "game/app/Game.h"
#include "game/app/GameSession.h"
#include "game/race/RaceLiveMode.h"
#include "game/race/StateRaceLiveStarting.h"
#include "platform/engine/SessionEvent.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiElement.h"

const Du3::Rtti StateRaceLiveNewGame::TYPE("StateRaceLiveNewGame", &ModeState::TYPE);

StateRaceLiveNewGame::StateRaceLiveNewGame(RaceLiveMode* mode) : StateRaceLiveRequest(mode) {}

const Du3::Rtti& StateRaceLiveNewGame::GetType() const
{
    return TYPE;
}

void StateRaceLiveNewGame::NotifyActivation(ModeState* previous)
{
    ModeState::NotifyActivation(previous);
    RaceLiveMode* race = GetLiveMode();
    race->RemoveAllSkiers();
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand(MakeNewGameCommand(*race));
    request->AddCommand(MakeGetGhostCommand(*race));
    SendWaiting(request, "message_newgame");
}

bool StateRaceLiveNewGame::HandleEvent(const Event& event)
{
    if (!event.IsDerived(SessionEvent::TYPE))
        return ModeState::HandleEvent(event);
    ServerAnswer answer = ServerAnswer::Read(event);
    if (answer.outcome == ServerAnswer::Succeeded) {
        RaceLiveMode* race = GetLiveMode();
        int taken = 0;
        taken += TakeNewGame(*answer.request, 0);
        taken += TakeGhost(*answer.request, 1);
        if (taken > 0) {
            race->SetState(race->GetStartingState());
            return true;
        }
        answer.FailAsNetworkError();
    }
    if (answer.outcome == ServerAnswer::Failed) {
        if (GuiDialog* box = OpenFailureBox(answer))
            box->SetPosition(1, 1, 0.0f);
    }
    return true;
}

void StateRaceLiveNewGame::NotifyElementAction(GuiElement* element)
{
    if (RetryOrCancel(element, true))
        return;
    ModeState::NotifyElementAction(element);
}
