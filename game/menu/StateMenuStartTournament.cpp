/*
 * Asks the session for the tournaments on activation and picks the first parsed entry whose first
 * field is 1 and whose second is 0. It keeps that entry's track, weather and id for StartRace,
 * which "okay" calls. These fields are reset at each activation and set only by a successful,
 * parsable answer, so nothing from an earlier visit can be started. Without a valid id, StartRace
 * falls back to the play menu.
 */
#include "game/menu/StateMenuStartTournament.h"

#include "game/app/Game.h"
#include "game/app/GameGui.h"
#include "game/app/GameSession.h"
#include "game/app/TournamentInfo.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuPlay.h"
#include "runtime/Log.h"

#include <charconv>

namespace {

// A tournament's id text as a decimal int: digits alone, nothing before or after them.
bool ReadTournamentId(const String& text, int& id)
{
    const char* begin = text.c_str();
    const char* end = begin + text.GetLength();
    int value = 0;
    const auto [next, error] = std::from_chars(begin, end, value);
    // from_chars must consume the whole text: "42" gives 42, while "42a" stops at 'a' and ""
    // fails; on failure id is left untouched.
    if (error != std::errc() || next != end || text.IsEmpty())
        return false;
    id = value;
    return true;
}

} // namespace

const Du3::Rtti StateMenuStartTournament::TYPE("Du3.StateMenuStartTournament", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuStartTournament::GetType() const
{
    return TYPE;
}

void StateMenuStartTournament::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    mHasTournament = false;
    // Cleared before the new request so a failed or refused answer cannot leave the previous
    // tournament startable.
    mTrackId = mWeather = mTournamentId = 0;
    GameGui* gui = GetGui();
    if (gui)
        gui->SetTranslation("networkbox_message", "message_starttournament");
    if (OpenOwnDialog("networkbox"))
        mpDialog->SetPosition(1, 1, 0.0f);
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand(GameSession::MakeStartTournamentCommand());
    SendOnSession(request);
}

void StateMenuStartTournament::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "cancel")) {
        CloseTopDialog();
        CancelRequests();
        menu->SetState(menu->GetPlayState());
    } else if (Is(element, "okay")) {
        CloseTopDialog();
        StartRace();
    } else if (Is(element, "retry")) {
        CloseTopDialog();
        menu->SetState(this);
    } else {
        StateMenuMode::NotifyElementAction(element);
    }
}

void StateMenuStartTournament::StartRace()
{
    MenuMode* menu = GetMode();
    // mHasTournament is true only when a matching entry was found and its id parsed, so every
    // other answer ends up here.
    if (!mHasTournament) {
        LogError("no tournament to start: back to the play menu");
        menu->SetState(menu->GetPlayState());
        return;
    }
    Game* game = Game::Get();
    if (!game || !game->StartTournamentRace(mTrackId, mWeather, mTournamentId)) {
        LogError("the race of tournament %d (track %d, weather %d) did not open: back to the play menu", mTournamentId,
                 mTrackId, mWeather);
        // A start that opened nothing leaves the menu current: the play menu takes over.
        if (game && game->GetCurrentMode() == menu)
            menu->SetState(menu->GetPlayState());
    }
}

bool StateMenuStartTournament::HandleEvent(const Event& event)
{
    ServerAnswer answer = ReadAnswer(event);
    if (answer.outcome == ServerAnswer::NotAnAnswer)
        return StateMenuMode::HandleEvent(event);
    if (answer.outcome == ServerAnswer::Cancelled)
        return true;
    const bool success = answer.outcome == ServerAnswer::Succeeded;
    if (success) {
        std::wstring status;
        TArray<TournamentInfo> list(1, 1);
        const ClientCommand* command = answer.request->GetCommand(0);
        if (command && GameSession::ParseStartTournamentResponse(*command, status, list)) {
            const TournamentInfo* open = nullptr;
            for (const TournamentInfo& entry : list) {
                // Only the first match counts: with entries (1,1) then (1,0), the second one is
                // picked.
                if (entry.first == 1 && entry.second == 0) {
                    open = &entry;
                    break;
                }
            }
            GameGui* gui = GetGui();
            if (open) {
                status += L" " + open->name;
                mTrackId = open->third;
                mWeather = open->fourth;
                // A non-numeric id still shows the announcement but leaves mHasTournament false,
                // so "okay" returns to the play menu.
                mHasTournament = ReadTournamentId(open->id, mTournamentId);
                if (!mHasTournament)
                    LogError("tournament id '%s' is not a number", open->id.c_str());
                if (gui)
                    gui->SetString("messagebox_message", status);
            } else {
                // With no matching entry the answer ends in the network box instead, showing the
                // status plus the first entry's name when the list is not empty.
                answer.dialog = "networkbox";
                if (list.GetQuantity() > 0)
                    status += L" " + list[0].name;
                if (gui)
                    gui->SetString("networkbox_message", status);
            }
        } else {
            // A response that does not parse is turned into a network error on the answer before
            // EndAnswer runs.
            answer.FailAsNetworkError();
        }
    }
    CloseTopDialog();
    EndAnswer(answer.dialog, success);
    return true;
}
