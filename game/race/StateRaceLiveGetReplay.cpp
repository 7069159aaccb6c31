#include "game/race/StateRaceLiveGetReplay.h"

#include "game/app/ClassRegistration.h"
#include "game/app/Game.h"
#include "game/race/RaceLiveMode.h"
#include "game/race/StateRaceLiveReplay.h"
#include "platform/engine/SessionEvent.h"
#include "platform/gui/GuiElement.h"

const Du3::Rtti StateRaceLiveGetReplay::TYPE("StateRaceLiveGetReplay", &ModeState::TYPE);

StateRaceLiveGetReplay::StateRaceLiveGetReplay(RaceLiveMode* mode) : StateRaceLiveRequest(mode) {}

const Du3::Rtti& StateRaceLiveGetReplay::GetType() const
{
    return TYPE;
}

void StateRaceLiveGetReplay::NotifyActivation(ModeState* previous)
{
    ModeState::NotifyActivation(previous);
    RaceLiveMode* race = GetLiveMode();
    race->RemoveAllSkiers();
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand(MakeGetGhostCommand(*race));
    SendWaiting(request, "message_newgame");
}

bool StateRaceLiveGetReplay::HandleEvent(const Event& event)
{
    if (!event.IsDerived(SessionEvent::TYPE))
        return ModeState::HandleEvent(event);
    ServerAnswer answer = ServerAnswer::Read(event);
    if (answer.outcome == ServerAnswer::Succeeded) {
        RaceLiveMode* race = GetLiveMode();
        Du3::Pointer<RaceData> run;
        GhostEntryList list;
        if (const ClientCommand* getGhost = answer.request->GetCommand(0);
            getGhost && ReadGhostAnswer(*getGhost, run, list)) {
            ReplayRaceData = run;
            race->SetRankingList(list);
            // Leaving closes the waiting dialog.
            race->SetState(race->GetReplayState());
            return true;
        }
        answer.FailAsNetworkError();
    }
    if (answer.outcome == ServerAnswer::Failed)
        OpenFailureBox(answer);
    return true;
}

void StateRaceLiveGetReplay::NotifyElementAction(GuiElement* element)
{
    if (RetryOrCancel(element, true))
        return;
    ModeState::NotifyElementAction(element);
}
