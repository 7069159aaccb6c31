/*
 * Connects the game to its server and builds and reads the commands the server understands. The
 * session hook puts the active profile's pending statistics on the requests the session builds,
 * before the base session adds its own commands, and the two Connect helpers gather the edition,
 * language and the profile's login. The Make builders return ClientCommands ready to send. The
 * Parse readers check an answer's column count before reading it, append to their list outputs,
 * and use ReadTruncatedNumber and ParseGhostEntryList for number and list texts. Server error
 * codes become network box text through the ServerError names.
 */
#include "game/app/GameSession.h"

#include "game/app/ClassRegistration.h"
#include "game/app/Game.h"
#include "game/app/GameConfig.h"
#include "game/app/GameProfile.h"
#include "game/app/ServerError.h"
#include "game/physics/PlayerData.h"
#include "platform/engine/KroSystem.h"
#include "platform/gui/GuiSystem.h"
#include "platform/utility/Tokenize.h"
#include "runtime/Log.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cwchar>

namespace {

// Narrows 64-bit arithmetic to int by saturating at INT_MIN and INT_MAX instead of wrapping, so
// oversized server or user numbers stay in range.
int ClampToInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// The race commands name their race either by track and weather or by tournament.
ClientCommand RaceCommand(const char* name, int track, int weather)
{
    ClientCommand command(name);
    command.AddParameter("track", track);
    command.AddParameter("weather", weather);
    return command;
}

ClientCommand TournamentCommand(const char* name, int tournamentId)
{
    ClientCommand command(name);
    command.AddParameter("tournamentid", tournamentId);
    return command;
}

// "mode" and, above mode 2, the "parameter": mode 5 asks for a run near a time given as
// "minutes:seconds" (or seconds alone), the other modes pass their parameter on as it is.
ClientCommand GhostCommand(int ghostMode, const std::wstring& ghostParameter)
{
    ClientCommand command("getghost");
    command.AddParameter("mode", ghostMode);
    if (ghostMode == 5) {
        // Without a colon, minutesText stays empty and reads as 0, so the whole text counts as
        // seconds.
        std::wstring_view minutesText, secondsText = ghostParameter;
        if (size_t colon = ghostParameter.find(L':'); colon != std::wstring::npos) {
            minutesText = secondsText.substr(0, colon);
            secondsText = secondsText.substr(colon + 1);
        }
        const int64_t minutes = GameSession::ReadTruncatedNumber(minutesText);
        const int64_t seconds = GameSession::ReadTruncatedNumber(secondsText);
        // For "1:30", the minutes read 1 and the seconds 30, giving 1*60000 + 30*1000 = 90000 ms.
        // For "45" the result is 45000. The product is formed in 64 bits and only then clamped.
        command.AddParameter("parameter", ClampToInt(minutes * 60000 + seconds * 1000));
    } else if (ghostMode > 2) {
        command.AddParameter("parameter", ghostParameter);
    }
    return command;
}

// Takes the profile's pending statistics records out of it into "stats_player" commands. The
// records are gone from the profile even when the request fails: the server may have counted
// them already. The rest of a long list waits for the next request: one that broke the wire
// format's 128 commands would fail as a whole and lose every record taken.
void AddStatistics(ClientRequest& request, GameProfile& profile)
{
    StatRecord record;
    // The limit is tested before PopStat, so reaching kMaxStatsPerRequest never takes a record out
    // of the profile without sending it.
    for (int added = 0; added < GameSession::kMaxStatsPerRequest && profile.PopStat(record); ++added) {
        ClientCommand& command = request.AddCommand("stats_player");
        // Qualifying records carry -1 and are sent without a tournament id; records with any id of
        // 0 or above name their tournament.
        if (record.tournamentId >= 0)
            command.AddParameter("tournamentid", record.tournamentId);
        command.AddParameter("track", record.trackId);
        command.AddParameter("weather", record.weatherId);
        command.AddParameter("overalltime_ms", record.time);
        command.AddParameter("cnt_m", record.meters);
        command.AddParameter("cnt_race_starts", record.starts);
        command.AddParameter("cnt_race_finished", record.finishes);
        command.AddParameter("cnt_rounds", record.laps);
    }
}

// The configured edition and language and the active profile's login; empty without them.
struct Login {
    int edition = 0;
    String language;
    std::wstring nickname;
    String passwordHash;
    String legacyHash;
};

// A null game or a missing config or profile leaves the matching fields empty, and Connect gets
// them as they are.
Login ActiveLogin(Game* game)
{
    Login login;
    if (GameConfig* config = game ? game->GetGameConfig() : nullptr) {
        login.edition = config->GetEditionNumber();
        login.language = config->GetLanguage();
    }
    if (GameProfile* profile = game ? game->GetActiveProfile() : nullptr) {
        login.nickname = profile->GetNickname();
        // Fills both hashes at once; the menu login uses only the first, the TV download uses
        // both.
        profile->GetPassword(login.passwordHash, login.legacyHash);
    }
    return login;
}

} // namespace

// Taken from the build setting, so the developer hash is fixed at compile time rather than read at
// run time.
const char GameSession::kDeveloperVersionHash[] = SKIRACE_DEVELOPER_VERSION_HASH;

GameSession::~GameSession() = default;

ClientRequest* GameSession::CreateSessionRequest(ClientRequest* request)
{
    Game* game = Game::Get();
    // Without a game or an active profile, no statistics are added and the request goes on with
    // only the base session's commands.
    if (GameProfile* profile = game ? game->GetActiveProfile() : nullptr)
        AddStatistics(*request, *profile);
    // The statistics commands come first, then the base session adds its own to the same request.
    return Session::CreateSessionRequest(request);
}

void GameSession::HandleSessionResponse(ClientRequest* request)
{
    // Adds nothing of its own; answers are handled by the base session.
    Session::HandleSessionResponse(request);
}

void GameSession::ConnectForMenu()
{
    Game* game = Game::Get();
    const Login login = ActiveLogin(game);
    // No game gives an empty hash. A developer run always uses the compiled hash. Otherwise the
    // game's stored version hash is used.
    const String versionHash = !game ? String() : game->IsDeveloper() ? String(kDeveloperVersionHash) : game->GetVersionHash();
    // The menu login sends an empty legacy hash.
    Connect(login.edition, login.language, login.nickname, login.passwordHash, String(), versionHash);
}

void GameSession::ConnectForTvDownload()
{
    // Removed before Connect so that this login goes out without the "paidtrack" parameter.
    RemoveSessionParameter("paidtrack");
    const Login login = ActiveLogin(Game::Get());
    // Unlike the menu login, this one passes the developer hash whether or not the game runs as
    // developer.
    Connect(login.edition, login.language, login.nickname, login.passwordHash, login.legacyHash, kDeveloperVersionHash);
}

ClientCommand GameSession::MakeGetRegisterDataCommand()
{
    return ClientCommand("getregisterdata");
}

ClientCommand GameSession::MakeStartQualifyingCommand()
{
    return ClientCommand("startqualifyingmode");
}

ClientCommand GameSession::MakeStartTournamentCommand()
{
    return ClientCommand("starttournamentmode");
}

ClientCommand GameSession::MakeNewGameCommand(int track, int weather)
{
    return RaceCommand("newgame", track, weather);
}

ClientCommand GameSession::MakeNewGameCommand(int tournamentId)
{
    return TournamentCommand("newgame", tournamentId);
}

ClientCommand GameSession::MakeGetGhostCommand(int ghostMode, const std::wstring& ghostParameter, int track, int weather)
{
    // The race parameters are appended after mode and parameter, so the order is mode, parameter,
    // track, weather.
    ClientCommand command = GhostCommand(ghostMode, ghostParameter);
    command.AddParameter("track", track);
    command.AddParameter("weather", weather);
    return command;
}

ClientCommand GameSession::MakeGetGhostCommand(int ghostMode, const std::wstring& ghostParameter, int tournamentId)
{
    ClientCommand command = GhostCommand(ghostMode, ghostParameter);
    command.AddParameter("tournamentid", tournamentId);
    return command;
}

ClientCommand GameSession::MakeSendGameCommand(int credit, const String& data, int timeMs)
{
    ClientCommand command("sendgame");
    command.AddParameter("credit", credit);
    command.AddParameter("data", data);
    // A developer's test runs report an hour more, so that they rank behind the players' runs.
    Game* game = Game::Get();
    // A developer's 125000 ms becomes 3725000. The sum is formed in 64 bits, so a time near
    // INT_MAX clamps instead of wrapping negative.
    command.AddParameter("time", game && game->IsDeveloper() ? ClampToInt(int64_t(timeMs) + 3600000) : timeMs);
    return command;
}

ClientCommand GameSession::MakeRankingCommand(int track, int weather)
{
    ClientCommand command = RaceCommand("getranking", track, weather);
    // The ranking size is fixed at 8 here rather than taken from the caller.
    command.AddParameter("maxquantity", 8);
    return command;
}

ClientCommand GameSession::MakeRankingCommand(int tournamentId)
{
    ClientCommand command = TournamentCommand("getranking", tournamentId);
    command.AddParameter("maxquantity", 8);
    return command;
}

ClientCommand GameSession::MakeFriendsCommand(int track, int weather)
{
    return RaceCommand("getfriends", track, weather);
}

ClientCommand GameSession::MakeFriendsCommand(int tournamentId)
{
    return TournamentCommand("getfriends", tournamentId);
}

ClientCommand GameSession::MakeQueryPlayersCommand()
{
    ClientCommand command("queryplayers");
    // The pattern is the current FriendName, so it must be set before the command is built.
    command.AddParameter("pattern", FriendName);
    return command;
}

ClientCommand GameSession::MakeRemoveFriendCommand()
{
    ClientCommand command("setfriend");
    command.AddParameter("nick", FriendName);
    // The same "setfriend" command with active 0 serves as the removal of FriendName.
    command.AddParameter("active", 0);
    return command;
}

bool GameSession::ParseRegisterDataResponse(const ClientCommand& command, std::wstring& email, int& male,
                                            std::wstring& firstName, std::wstring& lastName, std::wstring& birthYear,
                                            int& countryId, std::wstring& zipCode, int& locationId)
{
    // Checked before any column is read; on false, every output keeps its earlier value.
    if (command.GetResponseColumnQuantity() < 8)
        return false;
    email = command.GetResponseColumnW(0);
    male = command.GetResponseColumnInt(1);
    firstName = command.GetResponseColumnW(2);
    lastName = command.GetResponseColumnW(3);
    // The server sends the whole birth date; the form shows the year.
    birthYear = command.GetResponseColumnW(4);
    // "YYYY-MM-DD" becomes "YYYY". Text without '-' stays whole, because npos as the length keeps
    // the rest of the string.
    birthYear = birthYear.substr(0, birthYear.find(L'-'));
    countryId = command.GetResponseColumnInt(5);
    zipCode = command.GetResponseColumnW(6);
    locationId = command.GetResponseColumnInt(7);
    return true;
}

bool GameSession::ParseStartQualifyingResponse(const ClientCommand& command, std::wstring& message)
{
    // Appends to message rather than replacing it. With no columns, message stays as it was and
    // the result is still true.
    const int columns = command.GetResponseColumnQuantity();
    if (columns > 0)
        message += command.GetResponseColumnW(0);
    if (columns > 1)
        message += L" " + command.GetResponseColumnW(1);
    return true;
}

namespace {

// A name from a server's list, no longer than the names runs bring (the panels show either).
std::wstring BoundedName(std::wstring name)
{
    if (name.size() > PlayerData::kMaxNameCharacters)
        name.resize(PlayerData::kMaxNameCharacters);
    return name;
}

} // namespace

bool GameSession::ParseStartTournamentResponse(const ClientCommand& command, std::wstring& status,
                                               TArray<TournamentInfo>& list)
{
    const int columns = command.GetResponseColumnQuantity();
    // An answer with no columns reads as status "ok" and no entries.
    status = columns > 0 ? command.GetResponseColumnW(0) : std::wstring(L"ok");
    int read = 0;
    // The count only switches the reading on; the entries are as many as the columns hold.
    if (columns >= 2 && command.GetResponseColumnInt(1) > 0) {
        // "k + 6 < columns" admits only complete seven-column entries. With 16 columns, the
        // entries start at 2 and 9, and k = 16 stops. With 15 columns, only the entry at 2 is
        // read, and the partial one at 9 is skipped.
        for (int k = 2; k + 6 < columns; k += 7) {
            TournamentInfo info;
            info.id = command.GetResponseColumn(k);
            info.first = command.GetResponseColumnInt(k + 1);
            info.second = command.GetResponseColumnInt(k + 2);
            info.name = BoundedName(command.GetResponseColumnW(k + 3));
            info.third = command.GetResponseColumnInt(k + 4);
            info.fourth = command.GetResponseColumnInt(k + 5);
            info.fifth = command.GetResponseColumnInt(k + 6);
            list.Append(std::move(info));
            ++read;
        }
    }
    // The status is set even when false is returned.
    return read > 0;
}

bool GameSession::ParseNewGameResponse(const ClientCommand& command, int& credit, double& timeLimitMs)
{
    if (command.GetResponseColumnQuantity() < 2)
        return false;
    credit = command.GetResponseColumnInt(0);
    // The time limit arrives as an int column and is widened to double.
    timeLimitMs = command.GetResponseColumnInt(1);
    return true;
}

bool GameSession::ParseGhostResponse(const ClientCommand& command, String& text, String& raceData, GhostEntryList& list)
{
    if (command.GetResponseColumnQuantity() < 3)
        return false;
    text = command.GetResponseColumn(0);
    raceData = command.GetResponseColumn(1);
    // The list text in column 2 is split into rank, name and time triples appended to list; a
    // malformed text adds fewer entries but still gives true.
    ParseGhostEntryList(command.GetResponseColumnW(2), list);
    return true;
}

bool GameSession::ParseSendGameResponse(const ClientCommand& command, std::wstring& code, TArray<std::wstring>& messages)
{
    const int columns = command.GetResponseColumnQuantity();
    if (columns <= 2)
        return false;
    code = command.GetResponseColumnW(0);
    // A one-character code is cleared, so callers see an empty code.
    if (code.size() == 1)
        code.clear();
    const int count = command.GetResponseColumnInt(1);
    if (count < 0)
        return false;
    // In 64 bits: a count near INT_MAX would overflow count + 2.
    const int64_t end = std::min<int64_t>(int64_t(count) + 2, columns);
    // With 5 columns and a count of 10, end is min(12, 5) = 5 and columns 2 to 4 are read. A count
    // of 1 reads only column 2. A count of 0 reads none and still returns true.
    for (int i = 2; i < end; ++i)
        messages.Append(command.GetResponseColumnW(i));
    return true;
}

bool GameSession::ParseRankingResponse(const ClientCommand& command, GhostEntryList& list)
{
    if (command.GetResponseColumnQuantity() < 1)
        return false;
    ParseGhostEntryList(command.GetResponseColumnW(0), list);
    return true;
}

bool GameSession::ParseFriendsResponse(const ClientCommand& command, std::wstring& list)
{
    if (command.GetResponseColumnQuantity() < 1)
        return false;
    list = command.GetResponseColumnW(0);
    return true;
}

bool GameSession::ParseQueryPlayersResponse(const ClientCommand& command, TArray<std::wstring>& names)
{
    const int columns = command.GetResponseColumnQuantity();
    if (columns < 1)
        return false;
    const int count = command.GetResponseColumnInt(0);
    // Both bounds hold: a count above the columns present reads only what exists, and a count of 0
    // or below reads nothing but still returns true.
    for (int i = 1; i < columns && i - 1 < count; ++i)
        names.Append(BoundedName(command.GetResponseColumnW(i)));
    return true;
}

void GameSession::ParseGhostEntryList(const std::wstring& text, GhostEntryList& list)
{
    TArray<std::wstring> parts;
    // Splits at commas while a double-quoted name keeps its commas; quantity is the number of
    // parts produced.
    const int quantity = Tokenize(parts, text, L',', false, L'"');
    // "i + 2 < quantity" takes only whole triples. With 7 parts, the triples start at 0 and 3, and
    // the lone part 6 is dropped.
    for (int i = 0; i + 2 < quantity; i += 3) {
        GhostEntry entry;
        entry.rank = ReadTruncatedNumber(parts[i]);
        entry.name = BoundedName(parts[i + 1]);
        entry.time = ReadTruncatedNumber(parts[i + 2]);
        list.Append(std::move(entry));
    }
}

bool GameSession::ShowNetworkError(String& dialogName, const std::wstring& message, int code)
{
    dialogName = "networkbox";
    // The GUI system is looked up at call time; without it the box text is not set, but dialogName
    // and the result are still given.
    GuiSystem* gui = KroSystem::mpSystem ? KroSystem::mpSystem->mpGuiSystem : nullptr;
    if (gui)
        gui->SetString("networkbox_message", NetworkErrorText(message, code));
    else
        LogError("network error box without a GUI system");
    // The result depends only on message and code, not on whether the GUI text could be set.
    return !message.empty() || ServerError::GetName(code) != nullptr;
}

std::wstring GameSession::NetworkErrorText(const std::wstring& message, int code)
{
    if (!message.empty())
        return message;
    if (const wchar_t* name = ServerError::GetName(code))
        return name;
    wchar_t buffer[64];
    // 64 wide characters hold "Error " plus any int of at most 11 characters. Code 99 gives "Error
    // 99".
    std::swprintf(buffer, 64, L"Error %d", code);
    return buffer;
}

int GameSession::ReadTruncatedNumber(std::wstring_view text)
{
    size_t at = 0;
    // Only spaces and tabs are skipped before the sign; other leading characters end the read with
    // 0.
    while (at < text.size() && (text[at] == L' ' || text[at] == L'\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'-' || text[at] == L'+'))
        negative = text[at++] == L'-';
    // The fraction is dropped (truncation towards zero), so only the whole digits count; they
    // saturate far beyond the int range before the final clamp.
    int64_t whole = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
        whole = std::min<int64_t>(whole * 10 + (text[at] - L'0'), int64_t(1) << 40);
    return ClampToInt(negative ? -whole : whole);
}
