#pragma once

#include "game/app/GhostEntry.h"
#include "game/app/ServerAnswer.h"
#include "game/physics/RaceData.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/engine/ModeState.h"
#include "platform/network/ClientCommand.h"
#include "platform/network/ClientRequest.h"

class GuiDialog;
class RaceLiveMode;

// What the live race's server request states (friend, new game, sending the run, the replay's
// ghost) share: they send on the game's session as the menu left it before the race (they do not
// connect), show a waiting dialog, read the answer with the common answer handling and show the
// failure boxes; leaving closes the top dialog. The race commands name the race as its kind
// wants: track and weather for qualifying, the tournament id for a tournament.
class StateRaceLiveRequest : public ModeState {
public:
    explicit StateRaceLiveRequest(RaceLiveMode* mode);

    // Closes the GUI system's top dialog: the waiting dialog, or the box shown last.
    void NotifyDeactivation(ModeState* next) override;
    // The close every request state's and the pause's leaving does.
    static void CloseTopDialog();

    RaceLiveMode* GetLiveMode() const;

    // The race commands of the mode's race.
    static ClientCommand MakeNewGameCommand(const RaceLiveMode& race);
    // With the active profile's ghost mode and parameter.
    static ClientCommand MakeGetGhostCommand(const RaceLiveMode& race);
    static ClientCommand MakeRankingCommand(const RaceLiveMode& race);
    static ClientCommand MakeFriendsCommand(const RaceLiveMode& race);
    // A "getghost" answer: its race data (decoded; a text that does not decode gives none) into
    // ghost, its list into list. False when the answer does not parse (nothing changed).
    static bool ReadGhostAnswer(const ClientCommand& command, Du3::Pointer<RaceData>& ghost, GhostEntryList& list);
    // The "newgame" answer of the request's command index: the credit and its time limit for the
    // race; the "getghost" answer: the ghost (none when its text does not decode) and the list as
    // the race's ranking. True when the answer was usable (nothing changed otherwise).
    bool TakeNewGame(const ClientRequest& request, int index) const;
    bool TakeGhost(const ClientRequest& request, int index) const;
    // Sends the request on the running game's session with the state as receiver; false (logged)
    // without a session.
    static bool SendOnSession(ModeState* state, const ClientRequestPtr& request);
    // Aborts every request not yet answered (Network::Cancel).
    static void CancelRequests();

protected:
    // The box buttons every request state has: "retry" sets the state again (which sends anew),
    // "cancel" aborts what is unanswered and leaves for the application's menu (toMenu) or the
    // start menu. True when the element was one of them.
    bool RetryOrCancel(GuiElement* element, bool toMenu);
    // Sends the request on the session while "monolog" waits with the text key in
    // "monolog_message".
    void SendWaiting(const ClientRequestPtr& request, const char* textKey);
    // The answer's failure box: the top dialog (the waiting dialog) is closed and the box named by
    // the answer opened over what stays (modal); null when it cannot be opened.
    GuiDialog* OpenFailureBox(const ServerAnswer& answer);
};
