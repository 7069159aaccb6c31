#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A game server for tests: HTTP/1.0 on 127.0.0.1 with an ephemeral port, speaking the game-server
// wire format. It records every request (decoded), answers each command from a queued script or,
// without one, from its own small state (accounts, friends, runs, tournaments, credits), and can
// misbehave on request (503, other statuses, garbage, silence, an oversized answer, an answer in
// tiny TCP segments).
// Connections are served one after another by the server's thread; Stop or the destructor end it.
//
// The race vocabulary, as the server's own state answers it (a queued script answers first):
// - "newgame" (track, weather or tournamentid): a new credit (numbers from kFirstCredit up) for
//   that race, valid for the credit time limit (SetCreditTimeLimit, default
//   kDefaultCreditTimeLimitMs); columns: credit, time limit in ms.
// - "sendgame" (credit, data, time): the run is stored for the credit's race under the request's
//   nick, the credit is used up, and the answer is SetSendGameAnswer's (default: result code "-",
//   which counts as none, and the messages kSendGameMessage). With CheckCredits on, a credit the
//   server did not hand out, one already used and one past its time limit (or ExpireCredits)
//   fail with 13 (ERROR_INVALIDCREDIT) and store nothing. With it off (the default) a credit the
//   server does not know stores the run under no race (see below).
// - "getranking" (race, maxquantity): each player's best run of that race, by time (earlier sent
//   first on equal times), ranked from 1, at most maxquantity entries; column 0 is the list.
// - "getghost" (mode, [parameter], race): the ghost of the asked race: for mode 4 the best run of
//   the player the parameter names, when there is one, else the best run of the race; columns: an
//   empty text, the ghost's race data (empty without runs), the race's ranking (every player).
//   A "getghost" that names no race (no track and no tournamentid) answers from every run stored,
//   whatever its race.
// - "getfriends" answers the request nick's friends ("setfriend") as a list of rank 0, name, time
//   0; "queryplayers" the accounts whose nickname holds the pattern.
// Lists are rank, name, time triples joined by commas; a name holding a comma or a double quote
// is quoted (a doubled quote inside stands for one). Tests may add runs of their own (AddRun) and
// read what was sent (Runs).
class FakeGameServer {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    struct Command {
        std::string name;
        Fields parameters; // in order, decoded
        std::string Get(const std::string& parameter) const;
    };
    struct Request {
        std::string head; // request line and header
        std::string body; // as received
        Fields fields;    // decoded, in order
        std::vector<Command> commands;
        bool hashValid = false;
        std::string Field(const std::string& name) const;
        bool HasField(const std::string& name) const;
    };
    struct CommandAnswer {
        int code = 0;
        std::string message;
        std::vector<std::string> columns; // sent percent-encoded
    };
    // A player's account: the "password" hash it logs in with and the data of its registration
    // (as "register" and "setregisterdata" send them, and "getregisterdata" answers them).
    struct Account {
        std::string pass;
        std::string email, male = "1", firstName, lastName, birthDate, country = "0", zip, location = "0";
    };
    // One entry of the "starttournamentmode" answer: id, open (1), locked for this player (1),
    // name, track id, weather, runs this player has sent.
    struct Tournament {
        std::string id;
        int open = 1;
        int locked = 0;
        std::string name;
        int track = 3;
        int weather = 2;
        int runs = 0;
    };
    // The race of a run: a track and weather, or (a non-empty id) a tournament.
    struct Race {
        int track = -1;
        int weather = -1;
        std::string tournament;
        static Race Track(int track, int weather) { return {track, weather, {}}; }
        static Race Tournament(const std::string& id) { return {-1, -1, id}; }
        bool operator==(const Race& other) const
        {
            return track == other.track && weather == other.weather && tournament == other.tournament;
        }
    };
    // A stored run: who sent it, with which credit (0 for one added by AddRun), its race-data
    // text and its time in ms.
    struct StoredRun {
        std::string nick;
        int credit = 0;
        std::string data;
        int time = 0;
        bool hasRace = true; // false for a run sent with a credit the server did not hand out
        Race race;
    };
    static constexpr int kFirstCredit = 1001;
    static constexpr int kDefaultCreditTimeLimitMs = 900000;
    static constexpr const char* kSendGameMessage = "Your run is in.";
    // The messages of "startqualifyingmode" when no script answers it.
    static constexpr const char* kQualifyingMessage = "Qualifying is open.";
    static constexpr const char* kQualifyingGreeting = "Good luck!";

    enum class Behaviour {
        Answer,    // a proper answer
        Busy,      // status 503
        Status500, // status 500
        Garbage,   // status 200 with a body that is no answer
        Silence,   // reads the request, then sends nothing
        Oversized, // status 200 and more than 4 MiB without a Content-Length
        Split,     // a proper answer, sent a few bytes per TCP segment
    };

    FakeGameServer();
    ~FakeGameServer();
    FakeGameServer(const FakeGameServer&) = delete;
    FakeGameServer& operator=(const FakeGameServer&) = delete;

    int Port() const { return mPort; }
    void Stop();

    // Scripts for the coming requests, first in first out; without one a request is answered
    // properly with the session status below.
    void QueueBehaviour(Behaviour behaviour);
    // The session status line of the next answer (default: code 0 and the request's sid).
    void QueueSessionStatus(int code, const std::string& sid, const std::string& message);
    // A "P" line added to the next answer.
    void QueueSessionParameter(const std::string& name, const std::string& value);
    // The answer to the next command of that name; without one the server's own state answers.
    void QueueCommandAnswer(const std::string& command, CommandAnswer answer);
    // With this on, a request whose sid the server did not hand out gets ERROR_NEWSESSIONID (2)
    // with a fresh sid, and its commands are not carried out.
    void RequireSession(bool on);
    // With a hash set, a session request whose client version hash is any other gets
    // ERROR_INVALIDVERSION (3), and its commands are not carried out; empty accepts every hash.
    void AcceptOnlyClient(const std::string& clientHash);
    // With this on, a session request must log in with an account the server knows: an unknown
    // nickname gets ERROR_WRONGNICKNAME (4), a "pass" other than the account's ERROR_WRONGPASSWORD
    // (5), and its commands are not carried out.
    void CheckLogins(bool on);
    // Adds or replaces an account.
    void AddAccount(const std::string& nick, const Account& account);
    // The account of that nickname; false when there is none.
    bool GetAccount(const std::string& nick, Account& account) const;
    // Appends a tournament to the "starttournamentmode" answer (none at first: status "ok",
    // count 0).
    void AddTournament(const Tournament& tournament);

    // The time limit the next "newgame" credits get (ms; also the answer's second column).
    void SetCreditTimeLimit(int ms);
    // With this on, "sendgame" accepts only a credit handed out, unused and within its time limit.
    void CheckCredits(bool on);
    // Every credit handed out so far counts as past its time limit.
    void ExpireCredits();
    // The "sendgame" answer of the server's own state from now on: the result code (column 0)
    // and the messages (a count, then the texts).
    void SetSendGameAnswer(const std::string& code, const std::vector<std::string>& messages);
    // Stores a run as if nick had sent it for race.
    void AddRun(const Race& race, const std::string& nick, const std::string& data, int timeMs);
    // The runs stored for race, in the order they came.
    std::vector<StoredRun> Runs(const Race& race) const;
    // Every run stored, in the order they came.
    std::vector<StoredRun> AllRuns() const;

    std::vector<Request> Requests() const;
    // Waits up to ms for at least count requests; true when they came.
    bool WaitForRequests(size_t count, int ms) const;

    // Decodes a percent-encoded text ('+' is a blank, as in any form); false for a bad escape.
    static bool Decode(const std::string& text, std::string& output);
    static std::string Encode(const std::string& text);

private:
    struct Credit {
        Race race;
        std::chrono::steady_clock::time_point expires;
        bool used = false;
    };

    void Serve();
    void Handle(int client);
    std::string BuildAnswer(Request& request);
    CommandAnswer Carry(const std::string& nick, const Command& command);
    // The race a command names (track and weather, or tournamentid); false when it names none.
    static bool NamedRace(const Command& command, Race& race);
    // Each player's best run among runs, by time.
    static std::vector<StoredRun> BestPerPlayer(const std::vector<StoredRun>& runs);
    static std::string ListEntry(int rank, const std::string& name, int time);
    static std::string ListText(const std::vector<StoredRun>& ranking, size_t limit);
    bool SendAll(int client, const char* data, size_t size);

    int mListener = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::thread mThread;

    mutable std::mutex mLock;
    mutable std::condition_variable mRequestArrived;
    std::vector<Request> mRequests;
    std::deque<Behaviour> mBehaviours;
    struct Status {
        int code;
        std::string sid;
        std::string message;
    };
    std::deque<Status> mStatuses;
    Fields mParameterLines;
    std::map<std::string, std::deque<CommandAnswer>> mScripts;
    bool mRequireSession = false;
    std::string mOnlyClient;
    int mNextSid = 1;
    std::vector<std::string> mIssuedSids;
    bool mCheckLogins = false;
    std::map<std::string, Account> mPlayers;                   // nick -> account
    std::vector<Tournament> mTournaments;
    std::map<std::string, std::vector<std::string>> mFriends;  // nick -> friends in order
    std::vector<StoredRun> mRuns;
    std::map<int, Credit> mCredits;
    int mNextCredit = kFirstCredit;
    int mCreditTimeLimitMs = kDefaultCreditTimeLimitMs;
    bool mCheckCredits = false;
    std::string mSendGameCode = "-";
    std::vector<std::string> mSendGameMessages{kSendGameMessage};
};
