#pragma once

#include "game/app/GhostEntry.h"
#include "game/app/TournamentInfo.h"
#include "platform/network/ClientCommand.h"
#include "platform/network/Session.h"
#include "runtime/String.h"
#include "runtime/TArray.h"

#include <string>

// The game's session with the game server: every request sent through it carries the active
// profile's pending race statistics. Its static operations build the commands of the server's
// vocabulary and read their answers (docs/game-server-protocol.md); every answer column is
// outside input, so the readers check the number of columns before they read one, and a short
// answer gives false.
class GameSession : public Session {
public:
    // The client version hash a developer run connects with, in place of the stored one: 32
    // lowercase hex digits, a build setting (SKIRACE_DEVELOPER_VERSION_HASH) that the server
    // knows as well.
    static const char kDeveloperVersionHash[];
    // At most this many statistics records ride on one request; the rest wait for the next one.
    static constexpr int kMaxStatsPerRequest = 100;

    using Session::Session;
    ~GameSession() override;

    // Adds one "stats_player" command per pending statistics record of the active profile (taken
    // out of the profile, up to kMaxStatsPerRequest), then the session's own.
    ClientRequest* CreateSessionRequest(ClientRequest* request) override;
    void HandleSessionResponse(ClientRequest* request) override;

    // The login of the menu's requests: the configured edition and language, the active profile's
    // nickname and "password" hash, and the version hash the update check stored (the developer
    // hash under "-developer").
    void ConnectForMenu();
    // The login of the TV mode's ghost download: without the session parameter "paidtrack", with
    // both stored hashes ("password", "passwordLegacy") and always the developer hash.
    void ConnectForTvDownload();

    // Builders: each command with its parameters in the server's order.
    static ClientCommand MakeGetRegisterDataCommand();
    static ClientCommand MakeStartQualifyingCommand();
    static ClientCommand MakeStartTournamentCommand();
    static ClientCommand MakeNewGameCommand(int track, int weather);
    static ClientCommand MakeNewGameCommand(int tournamentId);
    // "mode", then for modes above 2 the "parameter": for mode 5 the time text "minutes:seconds"
    // (or seconds alone) in milliseconds, else the text itself.
    static ClientCommand MakeGetGhostCommand(int ghostMode, const std::wstring& ghostParameter, int track, int weather);
    static ClientCommand MakeGetGhostCommand(int ghostMode, const std::wstring& ghostParameter, int tournamentId);
    // data: the run as race-data text; timeMs: its race time (a developer run adds one hour).
    static ClientCommand MakeSendGameCommand(int credit, const String& data, int timeMs);
    // The ranking of at most 8 entries.
    static ClientCommand MakeRankingCommand(int track, int weather);
    static ClientCommand MakeRankingCommand(int tournamentId);
    static ClientCommand MakeFriendsCommand(int track, int weather);
    static ClientCommand MakeFriendsCommand(int tournamentId);
    // The player search for FriendName, and its removal from the friends list.
    static ClientCommand MakeQueryPlayersCommand();
    static ClientCommand MakeRemoveFriendCommand();

    // Parsers of the answers. Lists are appended to.
    // "getregisterdata": at least 8 columns; the birth year is column 4 up to its first '-'.
    static bool ParseRegisterDataResponse(const ClientCommand& command, std::wstring& email, int& male,
                                          std::wstring& firstName, std::wstring& lastName, std::wstring& birthYear,
                                          int& countryId, std::wstring& zipCode, int& locationId);
    // "startqualifyingmode": appends column 0 and, after one blank, column 1 where they exist;
    // always true.
    static bool ParseStartQualifyingResponse(const ClientCommand& command, std::wstring& message);
    // "starttournamentmode": the status (column 0, else "ok") and, when column 1 is above 0, every
    // complete entry of seven columns from column 2 on; true when an entry was read.
    static bool ParseStartTournamentResponse(const ClientCommand& command, std::wstring& status,
                                             TArray<TournamentInfo>& list);
    // "newgame": the credit and the time limit in milliseconds; false below 2 columns.
    static bool ParseNewGameResponse(const ClientCommand& command, int& credit, double& timeLimitMs);
    // "getghost": a text, the ghost's race-data text and the ghost list; false below 3 columns.
    static bool ParseGhostResponse(const ClientCommand& command, String& text, String& raceData, GhostEntryList& list);
    // "sendgame": the result code (one character counts as none) and the count of messages
    // that follow; false with 2 columns or fewer and for a negative count.
    static bool ParseSendGameResponse(const ClientCommand& command, std::wstring& code, TArray<std::wstring>& messages);
    // "getranking": the ranking list of column 0; false without columns.
    static bool ParseRankingResponse(const ClientCommand& command, GhostEntryList& list);
    // "getfriends": the friends list text of column 0, unparsed; false without columns.
    static bool ParseFriendsResponse(const ClientCommand& command, std::wstring& list);
    // "queryplayers": up to column 0's count of names from column 1 on; false without columns.
    static bool ParseQueryPlayersResponse(const ClientCommand& command, TArray<std::wstring>& names);

    // A list text of rank, name and time triples, separated by commas (a name in double quotes
    // may hold commas); a last incomplete triple is left out.
    static void ParseGhostEntryList(const std::wstring& text, GhostEntryList& list);
    // Fills the network box for a server error and names it (dialogName := "networkbox"): the
    // server's message, else the error's name; an unknown code shows "Error <code>" and gives
    // false.
    static bool ShowNetworkError(String& dialogName, const std::wstring& message, int code);
    // The text ShowNetworkError puts into the box: the message, else the code's name, else
    // "Error <code>".
    static std::wstring NetworkErrorText(const std::wstring& message, int code);

    // A number of the server's lists and of the ghost time text, "read as a decimal and
    // truncated": blanks, an optional sign, digits and an optional fraction, which is dropped;
    // clamped to the int range; 0 when the text does not start with a number.
    static int ReadTruncatedNumber(std::wstring_view text);
};
