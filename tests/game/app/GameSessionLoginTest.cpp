/*
 * Tests how a running game's session sends the active profile's login and its pending statistics
 * records to a fake game server. The fixture starts a Game from a command line with the user
 * folder redirected to a temporary directory. It then adds and activates "Player1", gives the
 * profile a nickname and both password hashes, and sets a stored version hash. Each test queues
 * server behaviour, sends commands through SendAndWait, then checks the recorded requests, the
 * answers the state received and the profile file as saved.
 */
#include "game/app/Game.h"
#include "game/app/GameProfile.h"
#include "game/app/GameProfileConfig.h"
#include "platform/engine/FileIO.h"
#include "platform/engine/WritableFile.h"
#include "runtime/Command.h"
#include "tests/game/app/SessionTestFixture.h"
#include "tests/support/TempDir.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The version hash the game holds. Tests that accept only the developer hash use it to show that a
// normal run sends this value and is refused.
constexpr const char* kStoredHash = "00112233445566778899aabbccddeeff";

// Uses weather 2 and time 61000+track, so the track of each sent record can be seen in its time:
// track 4 gives "61004".
StatRecord Record(int track, int tournament)
{
    StatRecord record;
    record.trackId = track;
    record.tournamentId = tournament;
    record.weatherId = 2;
    record.time = 61000 + track;
    record.meters = 1200;
    record.starts = 3;
    record.finishes = 2;
    record.laps = 1;
    return record;
}

// Counts the stats_player commands in one request. Each matching name adds 1 through the
// bool-to-size_t conversion.
size_t CountStats(const FakeGameServer::Request& request)
{
    size_t count = 0;
    for (const auto& command : request.commands)
        count += command.name == "stats_player";
    return count;
}

} // namespace

// The session of a started game: its configuration (edition 1, "en") and an active profile with a
// login, in a profile file of a temporary folder.
class GameSessionTest : public SessionTest {
protected:
    // The user folder variable is set before FileIO and PreStartup run, so the profile file is
    // created in the temporary folder.
    void StartGame(const char* commandLine)
    {
        setenv(WritableFile::UserDirectoryVariable, folder.Path().c_str(), 1);
        FileIO files(SKIRACE_DATA_DIR, FileIO::DataFiles::Plain);
        Command command(commandLine);
        game = std::make_unique<Game>();
        ASSERT_TRUE(game->PreStartup(files, command));
        // Lets code that reaches the application through the fixture's system find this game.
        system.mpApplication = game.get();
        game->GetProfileConfig()->AddProfile("Player1");
        game->GetProfileConfig()->SetActive("Player1");
        profile = game->GetActiveProfile();
        ASSERT_NE(profile, nullptr);
        profile->SetNickname(L"J\u00fcrg");
        // The modified hash goes in as the stored hash and plain MD5 as the legacy one, matching
        // the "pass" and "pass2" fields checked below.
        profile->SetPassword(GameProfile::HashPasswordModified(L"secret"), GameProfile::HashPassword(L"secret"));
        game->SetVersionHash(kStoredHash);
    }
    // The base TearDown runs first, then the application pointer is cleared before the game is
    // destroyed, so the system never points at a freed game. The variable is unset so later tests
    // see the normal folder.
    void TearDown() override
    {
        SessionTest::TearDown();
        system.mpApplication = nullptr;
        game.reset();
        unsetenv(WritableFile::UserDirectoryVariable);
    }
    // The pending records of the profile file as saved now.
    int SavedStatCount()
    {
        // Saves, then reads the file back into a separate collection. This shows what is on disk,
        // not what is in memory. It returns -1 when the file or profile is missing, so that case
        // is not confused with 0 records.
        EXPECT_TRUE(game->GetProfileConfig()->Save());
        std::unique_ptr<TiXmlDocument> document(KroSystem::LoadWritableXmlDocument("ProfileConfig.xml"));
        if (!document)
            return -1;
        GameProfileConfig reread;
        // release() gives up the unique_ptr's ownership, so the document is not deleted when this
        // function returns.
        reread.Init(document.release());
        GameProfile* saved = reread.GetGameProfile("Player1");
        return saved ? saved->GetStatCount() : -1;
    }

    TempDir folder;
    std::unique_ptr<Game> game;
    GameProfile* profile = nullptr;
};

// Pending records are sent on the next request after its own commands, and once only: the second
// request carries none and the profile is left empty.
TEST_F(GameSessionTest, PendingStatisticsFollowTheStatesCommandsOnce)
{
    StartGame("-edition 1 -language en");
    profile->AddStat(Record(3, -1));
    profile->AddStat(Record(4, 12));
    SendAndWait({GameSession::MakeNewGameCommand(3, 2)});
    SendAndWait({GameSession::MakeNewGameCommand(3, 2)});

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    ASSERT_EQ(requests[0].commands.size(), 3u);
    EXPECT_EQ(requests[0].commands[0].name, "newgame");
    EXPECT_EQ(requests[0].commands[1].name, "stats_player");
    // A record with tournament -1 sends no tournamentid field. Its time 61003 identifies track 3.
    EXPECT_EQ(requests[0].commands[1].parameters,
              (FakeGameServer::Fields{{"track", "3"}, {"weather", "2"}, {"overalltime_ms", "61003"}, {"cnt_m", "1200"},
                                      {"cnt_race_starts", "3"}, {"cnt_race_finished", "2"}, {"cnt_rounds", "1"}}));
    EXPECT_EQ(requests[0].commands[2].parameters,
              (FakeGameServer::Fields{{"tournamentid", "12"}, {"track", "4"}, {"weather", "2"}, {"overalltime_ms", "61004"},
                                      {"cnt_m", "1200"}, {"cnt_race_starts", "3"}, {"cnt_race_finished", "2"},
                                      {"cnt_rounds", "1"}}));
    EXPECT_EQ(CountStats(requests[1]), 0u);
    EXPECT_EQ(profile->GetStatCount(), 0);
}

// For both a busy server and an unreadable answer, the request fails. The two records were still
// in that request, and the saved file keeps none of them.
TEST_F(GameSessionTest, StatisticsOfAFailedRequestAreGoneFromTheProfileFile)
{
    StartGame("-edition 1 -language en");
    for (FakeGameServer::Behaviour behaviour : {FakeGameServer::Behaviour::Busy, FakeGameServer::Behaviour::Garbage}) {
        profile->AddStat(Record(3, -1));
        profile->AddStat(Record(4, 12));
        ASSERT_EQ(SavedStatCount(), 2);
        server.QueueBehaviour(behaviour);
        ClientRequestPtr request = SendAndWait({GameSession::MakeStartQualifyingCommand()});
        EXPECT_NE(request->GetError(), ClientRequest::RESULT_OK);
        EXPECT_EQ(CountStats(server.Requests().back()), 2u);
        EXPECT_EQ(SavedStatCount(), 0);
    }
}

// 130 records are sent as 100, then 30, then 0. Index 0 of each request holds the state's own
// command, so commands[100] is the hundredth record (track 99), and the second request starts at
// track 100.
TEST_F(GameSessionTest, AtMostAHundredRecordsRideOnOneRequest)
{
    StartGame("-edition 1 -language en");
    for (int track = 0; track < 130; ++track)
        profile->AddStat(Record(track, -1));
    for (int i = 0; i < 3; ++i) {
        ClientRequestPtr request = SendAndWait({GameSession::MakeStartTournamentCommand()});
        EXPECT_EQ(request->GetError(), ClientRequest::RESULT_OK);
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    ASSERT_EQ(CountStats(requests[0]), 100u);
    ASSERT_EQ(CountStats(requests[1]), 30u);
    EXPECT_EQ(CountStats(requests[2]), 0u);
    EXPECT_EQ(requests[0].commands[100].Get("track"), "99");
    EXPECT_EQ(requests[1].commands[1].Get("track"), "100");
    EXPECT_EQ(requests[1].commands[30].Get("track"), "129");
}

// The server requires a session, so the first request gets a new session id and is sent once more
// with its records. That gives three requests but only two answers, and the third request carries
// no records.
TEST_F(GameSessionTest, NewSessionIdResendsTheRecordsOnce)
{
    StartGame("-edition 1 -language en");
    server.RequireSession(true);
    profile->AddStat(Record(3, -1));
    session->ConnectForMenu();
    ClientRequestPtr request = SendAndWait({GameSession::MakeStartQualifyingCommand()});
    EXPECT_EQ(request->GetError(), ClientRequest::RESULT_OK);
    EXPECT_EQ(state.answers.back().sessionCode, 0);
    SendAndWait({GameSession::MakeStartQualifyingCommand()});

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(CountStats(requests[0]), 1u);
    EXPECT_EQ(requests[1].commands.size(), requests[0].commands.size()); // the same request again
    EXPECT_EQ(CountStats(requests[1]), 1u);
    EXPECT_EQ(CountStats(requests[2]), 0u);
    EXPECT_EQ(state.answers.size(), 2u);
}

// The menu login sends edition, language, the nickname as UTF-8, the modified hash as "pass", an
// empty "pass2" and the stored client hash.
TEST_F(GameSessionTest, MenuLoginSendsTheStoredHashAndTheProfilesLogin)
{
    StartGame("-edition 1 -language en");
    server.AcceptOnlyClient(GameSession::kDeveloperVersionHash);
    session->ConnectForMenu();
    ClientRequestPtr request = SendAndWait({GameSession::MakeSendGameCommand(5, "run", 61234)});

    const auto sent = server.Requests().at(0);
    EXPECT_EQ(sent.Field("edition"), "1");
    EXPECT_EQ(sent.Field("language"), "en");
    EXPECT_EQ(sent.Field("nick"), "J\xc3\xbcrg");
    EXPECT_EQ(sent.Field("pass"), GameProfile::HashPasswordModified(L"secret").Std());
    EXPECT_EQ(sent.Field("pass2"), "");
    EXPECT_EQ(sent.Field("client"), kStoredHash);
    EXPECT_EQ(sent.commands.at(0).Get("time"), "61234");
    // The server refuses the stored hash; the player sees why.
    const ServerAnswer& answer = state.answers.back();
    // Session code 3 is the server's refusal of the version. It opens the network box with the
    // ERROR_INVALIDVERSION text.
    EXPECT_EQ(answer.sessionCode, 3);
    EXPECT_EQ(answer.dialog, String("networkbox"));
    EXPECT_EQ(Shown("networkbox_message"), L"ERROR_INVALIDVERSION");
}

// With -developer, the developer hash is sent and an hour (3600000 ms) is added to the time: 61234
// becomes 3661234.
TEST_F(GameSessionTest, DeveloperRunSendsTheDeveloperHashAndAnHourMore)
{
    StartGame("-edition 1 -language en -developer");
    server.AcceptOnlyClient(GameSession::kDeveloperVersionHash);
    session->ConnectForMenu();
    ClientRequestPtr request = SendAndWait(
        {GameSession::MakeSendGameCommand(5, "run", 61234), GameSession::MakeSendGameCommand(5, "run", INT_MAX - 5)});

    const auto sent = server.Requests().at(0);
    EXPECT_EQ(sent.Field("client"), GameSession::kDeveloperVersionHash);
    EXPECT_EQ(sent.commands.at(0).Get("time"), "3661234");
    // INT_MAX-5 plus an hour would overflow, so the time is held at INT_MAX.
    EXPECT_EQ(sent.commands.at(1).Get("time"), std::to_string(INT_MAX)); // clamped, not wrapped
    EXPECT_EQ(state.answers.back().sessionCode, 0);
    EXPECT_EQ(state.answers.back().outcome, ServerAnswer::Succeeded);
}

// The first request leaves the session parameter paidtrack=3. A TV download then omits it and
// sends both password hashes together with the developer hash.
TEST_F(GameSessionTest, TvDownloadDropsPaidTrackAndSendsBothHashes)
{
    StartGame("-edition 1 -language en");
    server.QueueSessionParameter("paidtrack", "3");
    SendAndWait({GameSession::MakeStartTournamentCommand()});
    ASSERT_EQ(session->GetSessionParameter("paidtrack"), String("3"));
    server.AcceptOnlyClient(GameSession::kDeveloperVersionHash);
    session->ConnectForTvDownload();
    SendAndWait({GameSession::MakeGetGhostCommand(3, L"1", 12)});

    const auto sent = server.Requests().at(1);
    EXPECT_FALSE(sent.HasField("p.paidtrack"));
    EXPECT_EQ(sent.Field("nick"), "J\xc3\xbcrg");
    EXPECT_EQ(sent.Field("pass"), GameProfile::HashPasswordModified(L"secret").Std());
    EXPECT_EQ(sent.Field("pass2"), GameProfile::HashPassword(L"secret").Std());
    EXPECT_EQ(sent.Field("client"), GameSession::kDeveloperVersionHash);
    EXPECT_EQ(state.answers.back().sessionCode, 0);
}
