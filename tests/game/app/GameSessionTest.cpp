/*
 * Tests GameSession's command builders and response parsers, and how an answer from the server
 * becomes a dialog name and a message, against a fake server. Builders are checked by the names,
 * order and values of the parameters the server receives. Parsers are fed column answers queued
 * per command name, then run on the request's command at the same index. Most tests are tables of
 * rows, and SCOPED_TRACE labels the row that fails.
 */
#include "game/app/ClassRegistration.h"
#include "game/physics/PlayerData.h"
#include "platform/gui/GuiButton.h"
#include "platform/gui/GuiText.h"
#include "platform/gui/StringTable.h"
#include "tests/game/app/SessionTestFixture.h"

#include <climits>
#include <string>

namespace {

using Fields = FakeGameServer::Fields;

// Converts a wide string the way a ClientCommand parameter does, by adding it to a throwaway
// command and reading back the stored value, so expected values use the same UTF-8 encoding.
std::string Utf8(const std::wstring& text)
{
    ClientCommand probe("x");
    probe.AddParameter("x", text);
    return probe.GetParameters()[0].value.Std();
}

// An answer of columns for a command the fake server is told to expect.
FakeGameServer::CommandAnswer Columns(std::vector<std::string> columns)
{
    // Status 0 and an empty message make an answered command with these columns. A non-zero
    // status, as used elsewhere (13, 17), makes the command fail.
    return {0, "", std::move(columns)};
}

} // namespace

TEST_F(SessionTest, BuildersSendTheirParametersInOrder)
{
    // FriendName is read by the query-players and remove-friend builders. The value holds &, =,
    // quotes, a comma and non-ASCII characters, to show they reach the server unchanged as UTF-8.
    FriendName = L"Jo&Al=\"x\", \u00e9l\u00e8ve \u65e5";
    const std::string friendUtf8 = Utf8(FriendName);
    struct Row {
        ClientCommand command;
        std::string name;
        Fields parameters;
    };
    const std::vector<Row> rows = {
        {GameSession::MakeGetRegisterDataCommand(), "getregisterdata", {}},
        {GameSession::MakeStartQualifyingCommand(), "startqualifyingmode", {}},
        {GameSession::MakeStartTournamentCommand(), "starttournamentmode", {}},
        {GameSession::MakeNewGameCommand(3, 2), "newgame", {{"track", "3"}, {"weather", "2"}}},
        {GameSession::MakeNewGameCommand(-12), "newgame", {{"tournamentid", "-12"}}},
        {GameSession::MakeGetGhostCommand(0, L"7", 3, 2), "getghost", {{"mode", "0"}, {"track", "3"}, {"weather", "2"}}},
        {GameSession::MakeGetGhostCommand(2, L"7", 12), "getghost", {{"mode", "2"}, {"tournamentid", "12"}}},
        {GameSession::MakeGetGhostCommand(3, L"1:30", 3, 2), "getghost",
         {{"mode", "3"}, {"parameter", "1:30"}, {"track", "3"}, {"weather", "2"}}},
        {GameSession::MakeGetGhostCommand(4, L"Z\u00fcri", 12), "getghost",
         {{"mode", "4"}, {"parameter", "Z\xc3\xbcri"}, {"tournamentid", "12"}}},
        {GameSession::MakeGetGhostCommand(5, L"1:30", 12), "getghost",
         {{"mode", "5"}, {"parameter", "90000"}, {"tournamentid", "12"}}},
        {GameSession::MakeSendGameCommand(77, "QUJD+/=", 61234), "sendgame",
         {{"credit", "77"}, {"data", "QUJD+/="}, {"time", "61234"}}},
        {GameSession::MakeRankingCommand(3, 2), "getranking", {{"track", "3"}, {"weather", "2"}, {"maxquantity", "8"}}},
        {GameSession::MakeRankingCommand(12), "getranking", {{"tournamentid", "12"}, {"maxquantity", "8"}}},
        {GameSession::MakeFriendsCommand(3, 2), "getfriends", {{"track", "3"}, {"weather", "2"}}},
        {GameSession::MakeFriendsCommand(12), "getfriends", {{"tournamentid", "12"}}},
        {GameSession::MakeQueryPlayersCommand(), "queryplayers", {{"pattern", friendUtf8}}},
        {GameSession::MakeRemoveFriendCommand(), "setfriend", {{"nick", friendUtf8}, {"active", "0"}}},
    };
    std::vector<ClientCommand> commands;
    for (const Row& row : rows)
        commands.push_back(row.command);
    SendAndWait(commands);
    // FriendName is a global, so it is cleared to keep later tests from seeing it.
    FriendName.clear();

    ASSERT_EQ(server.Requests().size(), 1u);
    const auto sent = server.Requests()[0];
    // The fake server reports whether the request's hash matched its contents.
    EXPECT_TRUE(sent.hashValid);
    ASSERT_EQ(sent.commands.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("command " + std::to_string(i) + " " + rows[i].name);
        EXPECT_EQ(sent.commands[i].name, rows[i].name);
        EXPECT_EQ(sent.commands[i].parameters, rows[i].parameters);
    }
}

// Mode 5 reads whole minutes before the colon and whole seconds after it, dropping fractions.
// "1.7:05" gives 1*60000+5000=65000, and "-2:30" gives -120000+30000=-90000. Text that is not a
// number counts as 0 ("x:7" gives 7000), oversized values give INT_MAX, and "1e3" reads only its
// leading 1.
TEST_F(SessionTest, GhostTimeParameterIsMillisecondsOfWholeMinutesAndSeconds)
{
    struct Row {
        std::wstring text;
        int expected;
    };
    const std::vector<Row> rows = {
        {L"1:30.9", 90000},  {L"45", 45000},     {L"1.7:05", 65000},
        {L":", 0},           {L"abc", 0},        {L"x:7", 7000},
        {L"99999999999:0", INT_MAX}, {L"-2:30", -90000}, {L"0:99999999999", INT_MAX},
        {L"1e3", 1000},      {L"inf", 0},        {L"", 0},
    };
    std::vector<ClientCommand> commands;
    for (const Row& row : rows)
        commands.push_back(GameSession::MakeGetGhostCommand(5, row.text, 3, 2));
    SendAndWait(commands);

    const auto sent = server.Requests().at(0);
    ASSERT_EQ(sent.commands.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(Utf8(rows[i].text));
        EXPECT_EQ(sent.commands[i].Get("parameter"), std::to_string(rows[i].expected));
    }
}

// A ranking list is read as rank,name,time triples. An incomplete trailing triple is dropped. A
// quoted name may contain a comma, an empty name is kept, fractions are cut off, overflow gives
// INT_MAX, text that is not a number gives 0, and an empty list still parses with no entries.
TEST_F(SessionTest, GhostListsKeepTheirTriplesAligned)
{
    struct Row {
        std::string list;
        std::vector<GhostEntry> expected;
    };
    const std::vector<Row> rows = {
        {"1,Anna,61000,2,Bert,62500", {{1, L"Anna", 61000}, {2, L"Bert", 62500}}},
        {"1,Anna,61000,2,Bert,62500,3", {{1, L"Anna", 61000}, {2, L"Bert", 62500}}},
        {"1,Anna,61000,2,Bert,62500,3,Carla", {{1, L"Anna", 61000}, {2, L"Bert", 62500}}},
        {"4,\"Doe, Jane\",70000", {{4, L"Doe, Jane", 70000}}},
        {"1,,61000,2,Bert,62500", {{1, L"", 61000}, {2, L"Bert", 62500}}},
        {"-3,Anna,61000.9", {{-3, L"Anna", 61000}}},
        {"1,Anna,1234567890123456789012345678901234567890", {{1, L"Anna", INT_MAX}}},
        {"x,J\xc3\xbcrg,-", {{0, L"J\u00fcrg", 0}}},
        {"", {}},
    };
    for (const Row& row : rows)
        server.QueueCommandAnswer("getranking", Columns({row.list}));
    // Every command has the same name, so the queued answers are used up in order, one per
    // command.
    std::vector<ClientCommand> commands(rows.size(), GameSession::MakeRankingCommand(12));
    ClientRequestPtr request = SendAndWait(commands);
    ASSERT_EQ(request->GetError(), ClientRequest::RESULT_OK);

    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].list);
        GhostEntryList list;
        ASSERT_TRUE(GameSession::ParseRankingResponse(*request->GetCommand(static_cast<int>(i)), list));
        ASSERT_EQ(list.GetQuantity(), static_cast<int>(rows[i].expected.size()));
        for (int k = 0; k < list.GetQuantity(); ++k) {
            EXPECT_EQ(list[k].rank, rows[i].expected[k].rank);
            EXPECT_EQ(list[k].name, rows[i].expected[k].name);
            EXPECT_EQ(list[k].time, rows[i].expected[k].time);
        }
    }
}

// A send-game answer is a code, a count and then messages. Messages are read up to the count but
// only as far as they exist: a count of 5 with one message gives one. A negative count, or a
// missing first message, makes the parse fail.
TEST_F(SessionTest, SendGameAnswerReadsOnlyTheMessagesThatAreThere)
{
    struct Row {
        std::vector<std::string> columns;
        bool parses;
        std::wstring code;
        std::vector<std::wstring> messages;
    };
    const std::vector<Row> rows = {
        {{"A", "1", "first"}, true, L"", {L"first"}},
        {{"AB", "2", "first", "second", "third"}, true, L"AB", {L"first", L"second"}},
        {{"AB", "-1", "first"}, false, L"AB", {}},
        {{"AB", "5", "first"}, true, L"AB", {L"first"}},
        {{"AB", "2147483647", "first", "second"}, true, L"AB", {L"first", L"second"}},
        {{"AB", "0", "first"}, true, L"AB", {}},
        {{"AB", "1"}, false, L"", {}},
    };
    for (const Row& row : rows)
        server.QueueCommandAnswer("sendgame", Columns(row.columns));
    std::vector<ClientCommand> commands(rows.size(), GameSession::MakeSendGameCommand(1, "data", 1000));
    ClientRequestPtr request = SendAndWait(commands);

    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        std::wstring code;
        TArray<std::wstring> messages;
        EXPECT_EQ(GameSession::ParseSendGameResponse(*request->GetCommand(static_cast<int>(i)), code, messages),
                  rows[i].parses);
        EXPECT_EQ(code, rows[i].code);
        ASSERT_EQ(messages.GetQuantity(), static_cast<int>(rows[i].messages.size()));
        for (int k = 0; k < messages.GetQuantity(); ++k)
            EXPECT_EQ(messages[k], rows[i].messages[k]);
    }
}

TEST_F(SessionTest, TournamentListReadsWholeEntriesOnlyWhileSwitchedOn)
{
    const std::vector<std::string> entry = {"12", "1", "0", "Lauberhorn \xe2\x80\x93 Finale", "3", "2", "4"};
    // Builds the status, the switch column and then seven columns per entry. With cut set, the
    // last column is removed, so one entry becomes 8 columns instead of 9.
    auto answer = [&](std::string status, std::string count, int entries, bool cut) {
        std::vector<std::string> columns = {status, count};
        for (int i = 0; i < entries; ++i)
            columns.insert(columns.end(), entry.begin(), entry.end());
        if (cut)
            columns.pop_back();
        return Columns(columns);
    };
    server.QueueCommandAnswer("starttournamentmode", answer("ready", "1", 1, true)); // 8 columns
    server.QueueCommandAnswer("starttournamentmode", answer("ready", "1", 1, false)); // 9 columns
    server.QueueCommandAnswer("starttournamentmode", answer("ready", "0", 1, false));
    server.QueueCommandAnswer("starttournamentmode", answer("ready", "1", 2, false)); // 16 columns
    server.QueueCommandAnswer("starttournamentmode", Columns({}));
    std::vector<ClientCommand> commands(5, GameSession::MakeStartTournamentCommand());
    ClientRequestPtr request = SendAndWait(commands);

    struct Row {
        bool parses;
        std::wstring status;
        int entries;
    };
    // An incomplete entry, a switch of "0" or an empty answer all fail with no entries. The full
    // answers give one or two entries. Every entry in these rows has the same seven fields.
    const std::vector<Row> rows = {{false, L"ready", 0}, {true, L"ready", 1}, {false, L"ready", 0},
                                   {true, L"ready", 2}, {false, L"ok", 0}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        std::wstring status;
        TArray<TournamentInfo> list;
        EXPECT_EQ(GameSession::ParseStartTournamentResponse(*request->GetCommand(static_cast<int>(i)), status, list),
                  rows[i].parses);
        EXPECT_EQ(status, rows[i].status);
        ASSERT_EQ(list.GetQuantity(), rows[i].entries);
        for (int k = 0; k < list.GetQuantity(); ++k) {
            EXPECT_EQ(list[k].id, String("12"));
            EXPECT_EQ(list[k].first, 1);
            EXPECT_EQ(list[k].second, 0);
            EXPECT_EQ(list[k].name, L"Lauberhorn \u2013 Finale");
            EXPECT_EQ(list[k].third, 3);
            EXPECT_EQ(list[k].fourth, 2);
            EXPECT_EQ(list[k].fifth, 4);
        }
    }
}

// Each parser refuses an answer with too few columns and leaves its outputs as they were ("kept",
// -1). The register-data answer needs 8 columns, new game needs 2 and a ghost needs 3.
TEST_F(SessionTest, ShortAnswersAreRefusedAndFullOnesRead)
{
    server.QueueCommandAnswer("getregisterdata", Columns({"a@b.ch", "1", "Anna", "Muster", "1980-05-01", "41", "8000"}));
    server.QueueCommandAnswer("getregisterdata",
                              Columns({"a@b.ch", "1", "Anna", "M\xc3\xbcller", "1980-05-01", "41", "8000", "7"}));
    server.QueueCommandAnswer("newgame", Columns({"55"}));
    server.QueueCommandAnswer("newgame", Columns({"55", "180000"}));
    server.QueueCommandAnswer("getghost", Columns({"", "QUJD"}));
    server.QueueCommandAnswer("getghost", Columns({"info", "QUJD", "1,Anna,61000"}));
    server.QueueCommandAnswer("getranking", Columns({}));
    server.QueueCommandAnswer("getfriends", Columns({}));
    server.QueueCommandAnswer("getfriends", Columns({"0,Bert,0"}));
    ClientRequestPtr request = SendAndWait({GameSession::MakeGetRegisterDataCommand(), GameSession::MakeGetRegisterDataCommand(),
                                            GameSession::MakeNewGameCommand(1), GameSession::MakeNewGameCommand(1),
                                            GameSession::MakeGetGhostCommand(1, L"", 1), GameSession::MakeGetGhostCommand(1, L"", 1),
                                            GameSession::MakeRankingCommand(1), GameSession::MakeFriendsCommand(1),
                                            GameSession::MakeFriendsCommand(1)});
    ASSERT_EQ(request->GetError(), ClientRequest::RESULT_OK);

    std::wstring email = L"kept", first, last, year, zip;
    int male = -1, country = -1, location = -1;
    EXPECT_FALSE(GameSession::ParseRegisterDataResponse(*request->GetCommand(0), email, male, first, last, year, country,
                                                        zip, location));
    EXPECT_EQ(email, L"kept");
    ASSERT_TRUE(GameSession::ParseRegisterDataResponse(*request->GetCommand(1), email, male, first, last, year, country,
                                                       zip, location));
    EXPECT_EQ(email, L"a@b.ch");
    EXPECT_EQ(male, 1);
    EXPECT_EQ(first, L"Anna");
    EXPECT_EQ(last, L"M\u00fcller");
    // Only the year is taken from the date column "1980-05-01".
    EXPECT_EQ(year, L"1980");
    EXPECT_EQ(country, 41);
    EXPECT_EQ(zip, L"8000");
    EXPECT_EQ(location, 7);

    int credit = -1;
    double limit = -1;
    EXPECT_FALSE(GameSession::ParseNewGameResponse(*request->GetCommand(2), credit, limit));
    EXPECT_EQ(credit, -1);
    ASSERT_TRUE(GameSession::ParseNewGameResponse(*request->GetCommand(3), credit, limit));
    EXPECT_EQ(credit, 55);
    EXPECT_EQ(limit, 180000.0);

    String text, data;
    GhostEntryList ghosts;
    EXPECT_FALSE(GameSession::ParseGhostResponse(*request->GetCommand(4), text, data, ghosts));
    ASSERT_TRUE(GameSession::ParseGhostResponse(*request->GetCommand(5), text, data, ghosts));
    EXPECT_EQ(text, String("info"));
    EXPECT_EQ(data, String("QUJD"));
    ASSERT_EQ(ghosts.GetQuantity(), 1);
    EXPECT_EQ(ghosts[0].name, L"Anna");

    GhostEntryList ranking;
    // An answer with no columns fails, unlike the single empty column that parsed as an empty list
    // earlier.
    EXPECT_FALSE(GameSession::ParseRankingResponse(*request->GetCommand(6), ranking));
    std::wstring friends = L"kept";
    EXPECT_FALSE(GameSession::ParseFriendsResponse(*request->GetCommand(7), friends));
    EXPECT_EQ(friends, L"kept");
    ASSERT_TRUE(GameSession::ParseFriendsResponse(*request->GetCommand(8), friends));
    EXPECT_EQ(friends, L"0,Bert,0");
}

// Every list of names a server hands out arrives cut to the longest name a panel shows.
TEST_F(SessionTest, NamesInTheServersListsArriveCutToWhatAPanelShows)
{
    // A name of 20000 characters comes back cut to PlayerData::kMaxNameCharacters. The fields and
    // entries after it are still read at their places, for example time 61000 and the entry
    // "Bert".
    const std::string huge(20000, 'W');
    const std::wstring cut(PlayerData::kMaxNameCharacters, L'W');
    server.QueueCommandAnswer("getghost", Columns({"", "QUJD", "1," + huge + ",61000,2,Bert,62000"}));
    server.QueueCommandAnswer("getranking", Columns({"1," + huge + ",61000"}));
    server.QueueCommandAnswer("queryplayers", Columns({"2", huge, "Bert"}));
    server.QueueCommandAnswer("starttournamentmode", Columns({"ready", "1", "12", "1", "0", huge, "3", "2", "4"}));
    ClientRequestPtr request =
        SendAndWait({GameSession::MakeGetGhostCommand(1, L"", 1), GameSession::MakeRankingCommand(1),
                     GameSession::MakeQueryPlayersCommand(), GameSession::MakeStartTournamentCommand()});
    ASSERT_EQ(request->GetError(), ClientRequest::RESULT_OK);
    String text, data;
    GhostEntryList ghosts, ranking;
    ASSERT_TRUE(GameSession::ParseGhostResponse(*request->GetCommand(0), text, data, ghosts));
    ASSERT_EQ(ghosts.GetQuantity(), 2);
    EXPECT_EQ(ghosts[0].name, cut);
    EXPECT_EQ(ghosts[0].time, 61000);
    EXPECT_EQ(ghosts[1].name, L"Bert");
    ASSERT_TRUE(GameSession::ParseRankingResponse(*request->GetCommand(1), ranking));
    ASSERT_EQ(ranking.GetQuantity(), 1);
    EXPECT_EQ(ranking[0].name, cut);
    TArray<std::wstring> names;
    ASSERT_TRUE(GameSession::ParseQueryPlayersResponse(*request->GetCommand(2), names));
    ASSERT_EQ(names.GetQuantity(), 2);
    EXPECT_EQ(names[0], cut);
    std::wstring status;
    TArray<TournamentInfo> tournaments;
    ASSERT_TRUE(GameSession::ParseStartTournamentResponse(*request->GetCommand(3), status, tournaments));
    ASSERT_EQ(tournaments.GetQuantity(), 1);
    EXPECT_EQ(tournaments[0].name, cut);
}

// The player search reads a count and then names, limited to the names present: a count of 5 gives
// 2, a count of -1 gives 0 yet succeeds, and no columns at all fails.
TEST_F(SessionTest, PlayerSearchAndQualifyingMessageTakeOnlyColumnsThatExist)
{
    server.QueueCommandAnswer("queryplayers", Columns({"5", "Anna", "Bert"}));
    server.QueueCommandAnswer("queryplayers", Columns({"1", "Anna", "Bert"}));
    server.QueueCommandAnswer("queryplayers", Columns({"-1", "Anna"}));
    server.QueueCommandAnswer("queryplayers", Columns({}));
    server.QueueCommandAnswer("startqualifyingmode", Columns({}));
    server.QueueCommandAnswer("startqualifyingmode", Columns({"Qualifying open"}));
    server.QueueCommandAnswer("startqualifyingmode", Columns({"Qualifying open", "until Sunday"}));
    ClientRequestPtr request = SendAndWait(
        {GameSession::MakeQueryPlayersCommand(), GameSession::MakeQueryPlayersCommand(), GameSession::MakeQueryPlayersCommand(),
         GameSession::MakeQueryPlayersCommand(), GameSession::MakeStartQualifyingCommand(),
         GameSession::MakeStartQualifyingCommand(), GameSession::MakeStartQualifyingCommand()});

    const std::vector<std::pair<bool, int>> players = {{true, 2}, {true, 1}, {true, 0}, {false, 0}};
    for (size_t i = 0; i < players.size(); ++i) {
        TArray<std::wstring> names;
        EXPECT_EQ(GameSession::ParseQueryPlayersResponse(*request->GetCommand(static_cast<int>(i)), names), players[i].first);
        EXPECT_EQ(names.GetQuantity(), players[i].second);
        if (names.GetQuantity() > 0) {
            EXPECT_EQ(names[0], L"Anna");
        }
    }
    // The qualifying message is added to the text passed in, with the columns joined by spaces. An
    // answer with no columns still succeeds and leaves "Hello " unchanged.
    const std::vector<std::wstring> messages = {L"Hello ", L"Hello Qualifying open", L"Hello Qualifying open until Sunday"};
    for (size_t i = 0; i < messages.size(); ++i) {
        std::wstring message = L"Hello ";
        EXPECT_TRUE(GameSession::ParseStartQualifyingResponse(*request->GetCommand(static_cast<int>(4 + i)), message));
        EXPECT_EQ(message, messages[i]);
    }
}

// The network box shows the server's message when there is one. Otherwise it shows the name of a
// known code (0, 13, 16), or "Error " followed by the number. The result is false only when there
// is no message and the code is unknown. INT_MIN is printed in full.
TEST_F(SessionTest, NetworkErrorBoxShowsMessageElseErrorName)
{
    struct Row {
        std::wstring message;
        int code;
        std::wstring shown;
        bool known;
    };
    const std::vector<Row> rows = {
        {L"", 13, L"ERROR_INVALIDCREDIT", true},  {L"", 0, L"ERROR_OK", true},
        {L"", 16, L"ERROR_WRONGPACKETHASH", true}, {L"", 17, L"Error 17", false},
        {L"", -1, L"Error -1", false},             {L"", INT_MIN, L"Error -2147483648", false},
        {L"Saison vorbei", 11, L"Saison vorbei", true}, {L"Unknown trouble", 99, L"Unknown trouble", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        String dialog = "messagebox";
        EXPECT_EQ(GameSession::ShowNetworkError(dialog, row.message, row.code), row.known);
        EXPECT_EQ(dialog, String("networkbox"));
        EXPECT_EQ(Shown("networkbox_message"), row.shown);
    }
}

// Each cause of an answer maps to an outcome, a dialog name and the text put in that dialog's
// label. The handling fills the label but opens no dialog.
TEST_F(SessionTest, SharedAnswerHandlingNamesTheBoxAndFillsIt)
{
    enum class Cause { Answered, SessionError, Busy, CommandFailed, Garbage, Cancelled };
    struct Row {
        Cause cause;
        ServerAnswer::Outcome outcome;
        const char* dialog;
        const char* element;
        std::wstring shown;
    };
    const std::vector<Row> rows = {
        {Cause::Answered, ServerAnswer::Succeeded, "messagebox", nullptr, L""},
        {Cause::SessionError, ServerAnswer::Failed, "networkbox", "networkbox_message", L"ERROR_WRONGPASSWORD"},
        {Cause::Busy, ServerAnswer::Failed, "networkbox_retry", "networkbox_retry_message", L"message_network_retry"},
        {Cause::CommandFailed, ServerAnswer::Failed, "networkbox", "networkbox_message", L"Kein Guthaben"},
        {Cause::Garbage, ServerAnswer::Failed, "networkbox", "networkbox_message", L"message_network_error"},
        {Cause::Cancelled, ServerAnswer::Cancelled, "messagebox", nullptr, L""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.cause));
        // A new GUI system for each row keeps one row's labels from showing up in the next. The
        // fixture's GUI is put back at the end of the row.
        GuiSystem fresh;
        system.mpGuiSystem = &fresh;
        switch (row.cause) {
        case Cause::SessionError: server.QueueSessionStatus(5, "", ""); break;
        case Cause::Busy: server.QueueBehaviour(FakeGameServer::Behaviour::Busy); break;
        case Cause::CommandFailed: server.QueueCommandAnswer("newgame", {13, "Kein Guthaben", {}}); break;
        case Cause::Garbage: server.QueueBehaviour(FakeGameServer::Behaviour::Garbage); break;
        case Cause::Cancelled: server.QueueBehaviour(FakeGameServer::Behaviour::Silence); break;
        case Cause::Answered: break;
        }
        auto request = std::make_shared<ClientRequest>();
        request->AddCommand(GameSession::MakeNewGameCommand(12));
        const size_t before = state.answers.size();
        const size_t sent = server.Requests().size();
        session->Send(request, nullptr, &state);
        // A silent server never answers, so the test waits until the request has arrived, then
        // cancels the network, which gives the Cancelled outcome with no error text.
        if (row.cause == Cause::Cancelled) {
            ASSERT_TRUE(server.WaitForRequests(sent + 1, 5000));
            network->Cancel();
        }
        ASSERT_TRUE(PumpUntil(state, before + 1));

        const ServerAnswer& answer = state.answers.back();
        EXPECT_EQ(answer.outcome, row.outcome);
        EXPECT_EQ(answer.dialog, String(row.dialog));
        EXPECT_EQ(answer.request, request.get());
        // Only the session error carries its code (5) into the answer. Every other cause reports
        // 0.
        EXPECT_EQ(answer.sessionCode, row.cause == Cause::SessionError ? 5 : 0);
        for (const char* element : {"networkbox_message", "networkbox_retry_message"})
            EXPECT_EQ(fresh.ResolveLabel(element, ""), row.element && String(element) == row.element ? row.shown : L"")
                << element;
        EXPECT_EQ(fresh.GetDialogCount(), 0); // the state opens the box
        system.mpGuiSystem = &gui;
    }
}

// A request sent straight through the network, with no session, is still turned into an answer.
// Its failure status 17 shows the server's message.
TEST_F(SessionTest, RequestWithoutSessionIsReadAsWell)
{
    auto request = std::make_shared<ClientRequest>();
    request->AddCommand("register").AddParameter("nick", std::wstring(L"Anna"));
    server.QueueCommandAnswer("register", {17, "nickname taken", {}});
    network->Send(request, nullptr, &state);
    ASSERT_TRUE(PumpUntil(state, 1));
    EXPECT_EQ(state.answers[0].outcome, ServerAnswer::Failed);
    EXPECT_EQ(state.answers[0].dialog, String("networkbox"));
    EXPECT_EQ(state.answers[0].request, request.get());
    EXPECT_EQ(Shown("networkbox_message"), L"nickname taken");
}

TEST_F(SessionTest, TheGamesBoxesShowWhatTheAnswerHandlingSets)
{
    // The game's real GUI and string files, with English as the default language, so the labels
    // resolve to the texts a player reads.
    TiXmlDocument guiDocument(SKIRACE_DATA_DIR "/gui/gui.xml"), stringsDocument(SKIRACE_DATA_DIR "/strings.xml");
    ASSERT_TRUE(guiDocument.LoadFile(TIXML_ENCODING_UTF8));
    ASSERT_TRUE(stringsDocument.LoadFile(TIXML_ENCODING_UTF8));
    StringTable strings(stringsDocument.RootElement());
    strings.SetDefaultLanguage("en");
    GuiSystem game;
    game.SetStringTable(&strings);
    ASSERT_TRUE(game.Init(guiDocument.RootElement()));
    system.mpGuiSystem = &game;

    struct Row {
        FakeGameServer::Behaviour behaviour;
        const char* dialog;
        const char* element;
        std::wstring shown;
        std::vector<const char*> buttons;
    };
    const std::vector<Row> rows = {
        {FakeGameServer::Behaviour::Answer, "messagebox", "messagebox_message", L"", {"okay"}},
        {FakeGameServer::Behaviour::Busy, "networkbox_retry", "networkbox_retry_message",
         L"The game server is busy. Please try again in a moment.", {"retry", "cancel"}},
        {FakeGameServer::Behaviour::Garbage, "networkbox", "networkbox_message",
         L"The game server cannot be reached. Please check your Internet connection.", {"cancel"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dialog);
        server.QueueBehaviour(row.behaviour);
        SendAndWait({GameSession::MakeStartQualifyingCommand()});
        const ServerAnswer& answer = state.answers.back();
        ASSERT_EQ(answer.dialog, String(row.dialog));
        GuiDialog* dialog = game.OpenDialog(answer.dialog, true);
        ASSERT_NE(dialog, nullptr);
        auto* text = static_cast<GuiText*>(dialog->GetElementByID(row.element, GuiText::TYPE));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetText(), row.shown);
        // The busy box must offer both retry and cancel, while the unreachable box offers only
        // cancel.
        for (const char* button : row.buttons)
            EXPECT_NE(dialog->GetElementByID(button, GuiButton::TYPE), nullptr) << button;
        game.CloseDialog();
    }
    system.mpGuiSystem = &gui;
}
