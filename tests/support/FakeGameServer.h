#pragma once

#include <atomic>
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
// without one, from its own small state (players, friends, runs), and can misbehave on request
// (503, other statuses, garbage, silence, an oversized answer, an answer in tiny TCP segments).
// Connections are served one after another by the server's thread; Stop or the destructor end it.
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

    std::vector<Request> Requests() const;
    // Waits up to ms for at least count requests; true when they came.
    bool WaitForRequests(size_t count, int ms) const;

    // Decodes a percent-encoded text ('+' is a blank, as in any form); false for a bad escape.
    static bool Decode(const std::string& text, std::string& output);
    static std::string Encode(const std::string& text);

private:
    struct Run {
        std::string nick;
        int credit = 0;
        std::string data;
        int time = 0;
    };

    void Serve();
    void Handle(int client);
    std::string BuildAnswer(Request& request);
    CommandAnswer Carry(const std::string& nick, const Command& command);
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
    std::map<std::string, std::string> mPlayers;               // nick -> password hash
    std::map<std::string, std::vector<std::string>> mFriends;  // nick -> friends in order
    std::vector<Run> mRuns;
};
