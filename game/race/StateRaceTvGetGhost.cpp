/*
 * Fetches the runs for one TV recording job from the game server and starts recording them.
 * Activation clears the race of skiers, connects the session for the TV download and sends the
 * request. The send names both the TV race and this state. HandleEvent takes only the SessionEvent
 * answering that request. It decodes each "getghost" command's race data into at most two runs and
 * hands them to StartRecording. Without a session, activation only logs.
 */
#include "game/race/StateRaceTvGetGhost.h"

#include "game/app/Game.h"
#include "game/app/GameSession.h"
#include "game/race/RaceDataText.h"
#include "game/race/RaceTvMode.h"
#include "platform/engine/SessionEvent.h"
#include "runtime/Log.h"

const Du3::Rtti StateRaceTvGetGhost::TYPE("StateRaceTvGetGhost", &StateRaceTvMode::TYPE);

StateRaceTvGetGhost::StateRaceTvGetGhost(RaceTvMode* mode, int tournamentId, const String& filePrefix,
                                         int framesPerSecond, int subFrames)
    : StateRaceTvMode(mode), mspRequest(std::make_shared<ClientRequest>()), mTournamentId(tournamentId),
      mFilePrefix(filePrefix), mFramesPerSecond(framesPerSecond), mSubFrames(subFrames)
{
    (void)mUnused;
}

const Du3::Rtti& StateRaceTvGetGhost::GetType() const
{
    return TYPE;
}

void StateRaceTvGetGhost::NotifyActivation(ModeState* previous)
{
    StateRaceTvMode::NotifyActivation(previous);
    RaceTvMode* race = GetTvMode();
    race->RemoveAllSkiers();
    Game* game = Game::Get();
    GameSession* session = game ? game->GetSession() : nullptr;
    if (!session) {
        LogError("getghost failed: no session with the game server");
        return;
    }
    // The TV login drops "paidtrack" itself.
    session->ConnectForTvDownload();
    mspRequest->ClearResponse();
    session->Send(mspRequest, race, this);
}

bool StateRaceTvGetGhost::HandleEvent(const Event& event)
{
    if (!event.IsDerived(SessionEvent::TYPE))
        return StateRaceTvMode::HandleEvent(event);
    const auto& answer = static_cast<const SessionEvent&>(event);
    if (answer.GetRequest() != mspRequest.get())
        return StateRaceTvMode::HandleEvent(event);
    RaceTvMode* race = GetTvMode();
    if (answer.GetSessionCode() != 0) {
        LogError("getghost failed");
        race->NextJob();
        return true;
    }
    Du3::Pointer<RaceData> runs[2];
    int ghostCommands = 0;
    for (int i = 0; i < mspRequest->GetCommandQuantity(); ++i) {
        const ClientCommand& command = *mspRequest->GetCommand(i);
        if (!(command.GetName() == "getghost"))
            continue;
        // Runs are indexed by the count of "getghost" commands seen, not by command position. The
        // first such command fills runs[0] even when other commands precede it, and a third or
        // later run is dropped.
        const int index = ghostCommands++;
        String text, raceData;
        GhostEntryList list;
        // A failed request leaves its commands without columns: no run.
        if (!GameSession::ParseGhostResponse(command, text, raceData, list))
            continue;
        Du3::Pointer<RaceData> run = DecodeRaceData(raceData);
        if (!run)
            LogError("could not create car, got invalid ghost data");
        else if (index < 2)
            runs[index] = run;
        // Each parsed command sets the ranking list again, so the last one wins.
        race->SetRankingList(list);
    }
    // Recording starts even when one or both runs are null.
    race->StartRecording(mFilePrefix, mFramesPerSecond, mSubFrames, runs[0], runs[1]);
    return true;
}
