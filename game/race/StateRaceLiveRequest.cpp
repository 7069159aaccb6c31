/*
 * Holds the helpers that the live race's request states share. They build the race commands, move
 * a "newgame" or "getghost" answer into the mode, send on the game's session under a "monolog"
 * waiting dialog, and open the failure box. They also handle the box's "retry" and "cancel".
 * StateRaceLiveSendGame, for one, puts these commands into a single ClientRequest, hands it to
 * SendWaiting and reads each answer back by its command index. Leaving closes the top dialog, so
 * the waiting dialog or the last box goes with the state.
 */
#include "game/race/StateRaceLiveRequest.h"

#include "game/app/Game.h"
#include "game/app/GameProfile.h"
#include "game/app/GameSession.h"
#include "game/race/RaceDataText.h"
#include "game/menu/MenuMode.h"
#include "game/race/RaceLiveMode.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "platform/engine/KroSystem.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiElement.h"
#include "platform/gui/GuiSystem.h"
#include "platform/network/Network.h"
#include "runtime/Log.h"

StateRaceLiveRequest::StateRaceLiveRequest(RaceLiveMode* mode) : ModeState(mode) {}

RaceLiveMode* StateRaceLiveRequest::GetLiveMode() const
{
    return static_cast<RaceLiveMode*>(mpMode);
}

void StateRaceLiveRequest::NotifyDeactivation(ModeState* next)
{
    CloseTopDialog();
    ModeState::NotifyDeactivation(next);
}

void StateRaceLiveRequest::CloseTopDialog()
{
    // Being static, it reaches the GUI through the global KroSystem rather than a state's
    // mpGuiSystem. With no system or no GUI system, nothing is closed.
    if (GuiSystem* gui = KroSystem::mpSystem ? KroSystem::mpSystem->mpGuiSystem : nullptr)
        gui->CloseDialog();
}

ClientCommand StateRaceLiveRequest::MakeNewGameCommand(const RaceLiveMode& race)
{
    // Kind 1 names the race by track id and weather; every other kind, 0 included, names it by
    // tournament id.
    return race.GetRaceKind() == 1 ? GameSession::MakeNewGameCommand(race.GetTrackId(), race.GetWeather())
                                   : GameSession::MakeNewGameCommand(race.GetTournamentId());
}

ClientCommand StateRaceLiveRequest::MakeGetGhostCommand(const RaceLiveMode& race)
{
    GameProfile* profile = Game::Get() ? Game::Get()->GetActiveProfile() : nullptr;
    // Without an active profile, the ghost request uses mode 1 and an empty parameter.
    const int mode = profile ? profile->GetGhostMode() : 1;
    const std::wstring parameter = profile ? profile->GetGhostParameter() : std::wstring();
    return race.GetRaceKind() == 1
               ? GameSession::MakeGetGhostCommand(mode, parameter, race.GetTrackId(), race.GetWeather())
               : GameSession::MakeGetGhostCommand(mode, parameter, race.GetTournamentId());
}

ClientCommand StateRaceLiveRequest::MakeRankingCommand(const RaceLiveMode& race)
{
    return race.GetRaceKind() == 1 ? GameSession::MakeRankingCommand(race.GetTrackId(), race.GetWeather())
                                   : GameSession::MakeRankingCommand(race.GetTournamentId());
}

ClientCommand StateRaceLiveRequest::MakeFriendsCommand(const RaceLiveMode& race)
{
    return race.GetRaceKind() == 1 ? GameSession::MakeFriendsCommand(race.GetTrackId(), race.GetWeather())
                                   : GameSession::MakeFriendsCommand(race.GetTournamentId());
}

bool StateRaceLiveRequest::ReadGhostAnswer(const ClientCommand& command, Du3::Pointer<RaceData>& ghost,
                                           GhostEntryList& list)
{
    String text, raceData;
    GhostEntryList entries;
    // The parse fills locals first, so a failed parse leaves ghost and list as the caller had
    // them.
    if (!GameSession::ParseGhostResponse(command, text, raceData, entries))
        return false;
    // Once the answer has parsed, ghost is overwritten even when the race data does not decode, so
    // it may become null while the call still returns true.
    ghost = DecodeRaceData(raceData);
    list = entries;
    return true;
}

bool StateRaceLiveRequest::TakeNewGame(const ClientRequest& request, int index) const
{
    const ClientCommand* command = request.GetCommand(index);
    int credit = 0;
    double timeLimitMs = 0.0;
    // A command index the request does not have (null) counts as unusable, the same as an answer
    // that does not parse.
    if (!command || !GameSession::ParseNewGameResponse(*command, credit, timeLimitMs))
        return false;
    // The limit arrives in milliseconds and SetCredit takes seconds: 90000.0 becomes 90.0.
    GetLiveMode()->SetCredit(timeLimitMs / 1000.0, credit);
    return true;
}

bool StateRaceLiveRequest::TakeGhost(const ClientRequest& request, int index) const
{
    const ClientCommand* command = request.GetCommand(index);
    Du3::Pointer<RaceData> ghost;
    GhostEntryList list;
    if (!command || !ReadGhostAnswer(*command, ghost, list))
        return false;
    // Ghost and ranking are set together, and only after the parse succeeded. A null ghost is
    // still stored.
    GetLiveMode()->SetGhost(ghost);
    GetLiveMode()->SetRankingList(list);
    return true;
}

bool StateRaceLiveRequest::SendOnSession(ModeState* state, const ClientRequestPtr& request)
{
    GameSession* session = Game::Get() ? Game::Get()->GetSession() : nullptr;
    if (!session) {
        LogError("no game session for a request of %s", state->GetType().GetName());
        return false;
    }
    session->Send(request, state->GetMode(), state);
    return true;
}

void StateRaceLiveRequest::CancelRequests()
{
    if (Network* network = KroSystem::mpSystem ? KroSystem::mpSystem->mpNetwork : nullptr)
        network->Cancel();
}

void StateRaceLiveRequest::SendWaiting(const ClientRequestPtr& request, const char* textKey)
{
    if (mpGuiSystem) {
        // Without a GUI system the request is still sent, only without the waiting dialog.
        mpGuiSystem->SetTranslation("monolog_message", textKey);
        mpGuiSystem->OpenDialog("monolog");
    }
    SendOnSession(this, request);
}

GuiDialog* StateRaceLiveRequest::OpenFailureBox(const ServerAnswer& answer)
{
    if (!mpGuiSystem)
        return nullptr;
    mpGuiSystem->CloseDialog();
    return mpGuiSystem->OpenDialog(answer.dialog, true);
}

bool StateRaceLiveRequest::RetryOrCancel(GuiElement* element, bool toMenu)
{
    if (!element)
        return false;
    if (element->HasID("retry")) {
        // Setting the same state again makes it activate with previous == this.
        // StateRaceLiveSendGame relies on exactly that to tell a retry from a first send.
        mpMode->SetState(this);
        return true;
    }
    if (!element->HasID("cancel"))
        return false;
    // Unanswered requests are cancelled before any state change. With no Game object the menu
    // change is skipped, but the call still cancels and returns true.
    CancelRequests();
    if (!toMenu)
        mpMode->SetState(GetLiveMode()->GetStartMenuState());
    else if (Game* game = Game::Get())
        game->SetMode(game->GetMenuMode());
    return true;
}
