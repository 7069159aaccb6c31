/*
 * Runs a scripted loopback game server on its own thread, serving one connection at a time. The
 * thread accepts a connection and reads one HTTP request, bounded by its Content-Length or a 10 s
 * deadline. It decodes the form body into fields, checks the trailing hash and groups the fields
 * into numbered commands. Under mLock it then takes the next queued behaviour, builds the answer,
 * records the request and wakes any WaitForRequests caller. It sends whatever that behaviour calls
 * for and closes the connection. The test thread's setters and getters share all queues and game
 * state with the server thread through the same mLock, while the atomic mStop ends every wait and
 * send loop.
 */
#include "tests/support/FakeGameServer.h"

#include "runtime/HexText.h"
#include "runtime/Md5.h"
#include "tests/support/LoopbackListener.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Gives 0 to 15 for a hex digit of either case, and -1 for any other character, which Decode
// treats as a bad escape.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Without a Content-Length the reader can only find the body's end when the connection closes,
// which the Oversized behaviour relies on; e.g. (503, "Service Unavailable", "busy", true) yields
// the status line, the content type, "Content-Length: 4", a blank line and "busy".
std::string HttpAnswer(int code, const char* text, const std::string& body, bool withLength)
{
    std::string answer = "HTTP/1.0 " + std::to_string(code) + " " + text + "\r\n";
    answer += "Content-Type: text/plain; charset=utf-8\r\n";
    if (withLength)
        answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return answer + "\r\n" + body;
}

} // namespace

// Returns the first matching parameter's value, so an absent parameter and an empty one both give
// an empty text.
std::string FakeGameServer::Command::Get(const std::string& parameter) const
{
    for (const auto& [name, value] : parameters) {
        if (name == parameter)
            return value;
    }
    return {};
}

// First match wins; an absent field reads as empty, which is why HasField exists for the checks
// that must tell them apart.
std::string FakeGameServer::Request::Field(const std::string& name) const
{
    for (const auto& [field, value] : fields) {
        if (field == name)
            return value;
    }
    return {};
}

bool FakeGameServer::Request::HasField(const std::string& name) const
{
    return std::any_of(fields.begin(), fields.end(), [&](const auto& field) { return field.first == name; });
}

// A '%' needs two hex digits after it: "%4" at the end fails, while "a%41+b" decodes to "aA b". On
// failure, output keeps what was decoded before the bad escape.
bool FakeGameServer::Decode(const std::string& text, std::string& output)
{
    output.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            output += ' ';
        } else if (text[i] != '%') {
            output += text[i];
        } else {
            if (i + 2 >= text.size())
                return false;
            int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
            if (high < 0 || low < 0)
                return false;
            output += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return true;
}

// Every byte other than letters, digits and "-._~" becomes %XX with uppercase hex, including the
// blank (no '+'): "a b" becomes "a%20b". Iterating as unsigned char keeps bytes of 0x80 and up
// valid for isalnum and the shifts.
std::string FakeGameServer::Encode(const std::string& text)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kDigits[c >> 4];
            encoded += kDigits[c & 15];
        }
    }
    return encoded;
}

FakeGameServer::FakeGameServer()
{
    // If listening fails, no thread is started, so no request is ever served and Stop only sets
    // the flag.
    mListener = ListenOnLoopback(16, &mPort);
    if (mListener < 0)
        return;
    mThread = std::thread(&FakeGameServer::Serve, this);
}

FakeGameServer::~FakeGameServer()
{
    Stop();
}

void FakeGameServer::Stop()
{
    // The flag is set before the join so Serve, and any Handle in progress, notice it within one
    // 10 ms poll. The listener is closed only after the join, so the thread never polls a closed
    // descriptor. A second call finds nothing to join or close.
    mStop = true;
    if (mThread.joinable())
        mThread.join();
    if (mListener >= 0)
        ::close(mListener);
    mListener = -1;
}

void FakeGameServer::QueueBehaviour(Behaviour behaviour)
{
    // Every setter takes mLock because the server thread reads the same members in BuildAnswer
    // while holding it.
    std::lock_guard<std::mutex> guard(mLock);
    mBehaviours.push_back(behaviour);
}

void FakeGameServer::QueueSessionStatus(int code, const std::string& sid, const std::string& message)
{
    std::lock_guard<std::mutex> guard(mLock);
    mStatuses.push_back({code, sid, message});
}

void FakeGameServer::QueueSessionParameter(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> guard(mLock);
    mParameterLines.emplace_back(name, value);
}

void FakeGameServer::QueueCommandAnswer(const std::string& command, CommandAnswer answer)
{
    std::lock_guard<std::mutex> guard(mLock);
    // Scripts are kept per command name and consumed one per matching command, not one per
    // request.
    mScripts[command].push_back(std::move(answer));
}

void FakeGameServer::RequireSession(bool on)
{
    std::lock_guard<std::mutex> guard(mLock);
    mRequireSession = on;
}

void FakeGameServer::AcceptOnlyClient(const std::string& clientHash)
{
    std::lock_guard<std::mutex> guard(mLock);
    mOnlyClient = clientHash;
}

void FakeGameServer::CheckLogins(bool on)
{
    std::lock_guard<std::mutex> guard(mLock);
    mCheckLogins = on;
}

void FakeGameServer::AddAccount(const std::string& nick, const Account& account)
{
    std::lock_guard<std::mutex> guard(mLock);
    mPlayers[nick] = account;
}

bool FakeGameServer::GetAccount(const std::string& nick, Account& account) const
{
    std::lock_guard<std::mutex> guard(mLock);
    auto found = mPlayers.find(nick);
    if (found == mPlayers.end())
        return false;
    account = found->second;
    return true;
}

void FakeGameServer::AddTournament(const Tournament& tournament)
{
    std::lock_guard<std::mutex> guard(mLock);
    mTournaments.push_back(tournament);
}

void FakeGameServer::SetCreditTimeLimit(int ms)
{
    std::lock_guard<std::mutex> guard(mLock);
    mCreditTimeLimitMs = ms;
}

void FakeGameServer::CheckCredits(bool on)
{
    std::lock_guard<std::mutex> guard(mLock);
    mCheckCredits = on;
}

void FakeGameServer::ExpireCredits()
{
    std::lock_guard<std::mutex> guard(mLock);
    // Setting time_point::min makes Carry's now() < expires test fail; credits handed out later
    // still get the full time limit.
    for (auto& [number, credit] : mCredits)
        credit.expires = std::chrono::steady_clock::time_point::min();
}

void FakeGameServer::SetSendGameAnswer(const std::string& code, const std::vector<std::string>& messages)
{
    std::lock_guard<std::mutex> guard(mLock);
    mSendGameCode = code;
    mSendGameMessages = messages;
}

void FakeGameServer::AddRun(const Race& race, const std::string& nick, const std::string& data, int timeMs)
{
    std::lock_guard<std::mutex> guard(mLock);
    // Runs added here have credit 0 and always have a race.
    mRuns.push_back({nick, 0, data, timeMs, true, race});
}

std::vector<FakeGameServer::StoredRun> FakeGameServer::Runs(const Race& race) const
{
    std::lock_guard<std::mutex> guard(mLock);
    std::vector<StoredRun> runs;
    for (const StoredRun& run : mRuns) {
        // Runs sent with a credit the server never handed out have no race and so appear only in
        // AllRuns.
        if (run.hasRace && run.race == race)
            runs.push_back(run);
    }
    return runs;
}

std::vector<FakeGameServer::StoredRun> FakeGameServer::AllRuns() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mRuns;
}

std::vector<FakeGameServer::Request> FakeGameServer::Requests() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mRequests;
}

bool FakeGameServer::WaitForRequests(size_t count, int ms) const
{
    std::unique_lock<std::mutex> lock(mLock);
    // The predicate is checked under mLock before waiting, so the call returns true at once when
    // enough requests already came; count is a total since start, not a number of new requests.
    return mRequestArrived.wait_for(lock, std::chrono::milliseconds(ms), [&] { return mRequests.size() >= count; });
}

void FakeGameServer::Serve()
{
    while (!mStop) {
        // Polling in 10 ms steps keeps Stop's wait short; accept failures are simply retried.
        if (!WaitForSocket(mListener, POLLIN, 10))
            continue;
        int client = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Each connection carries exactly one request and one answer before it is closed.
        Handle(client);
        ::close(client);
    }
}

bool FakeGameServer::SendAll(int client, const char* data, size_t size)
{
    while (size > 0 && !mStop) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. The loop
        // also ends early on Stop, which makes the call return false.
        ssize_t sent = ::send(client, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return size == 0;
}

void FakeGameServer::Handle(int client)
{
    std::string raw;
    // wanted stays npos until the header's end is seen; a header ending at offset 100 with
    // "Content-Length: 20" gives 100 + 4 + 20 = 124 bytes.
    size_t wanted = std::string::npos;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!mStop && raw.size() < wanted && std::chrono::steady_clock::now() < deadline) {
        if (!WaitForSocket(client, POLLIN, 10))
            continue;
        char buffer[8192];
        ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        // A closed or failing connection is dropped without recording a request.
        if (got <= 0)
            return;
        raw.append(buffer, static_cast<size_t>(got));
        size_t end = raw.find("\r\n\r\n");
        if (end != std::string::npos && wanted == std::string::npos) {
            size_t length = 0;
            // The header name is matched case-sensitively and only before the blank line; without
            // it the body is whatever arrived with the header.
            size_t at = raw.find("Content-Length: ");
            if (at != std::string::npos && at < end)
                length = std::stoul(raw.substr(at + 16));
            wanted = end + 4 + length;
        }
    }
    size_t end = raw.find("\r\n\r\n");
    // A header never completed before the deadline or Stop leaves nothing recorded and nothing
    // sent.
    if (end == std::string::npos)
        return;

    Request request;
    request.head = raw.substr(0, end);
    // After the deadline the body may be shorter than Content-Length announced.
    request.body = raw.substr(end + 4);
    size_t start = 0;
    // The "<=" makes an empty body yield one empty field. "a=1&b" gives ("a","1") and ("b","").
    // Decode failures are ignored, so a name or value keeps its partly decoded text.
    while (start <= request.body.size()) {
        size_t amp = request.body.find('&', start);
        std::string pair = request.body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t equals = pair.find('=');
        std::string name, value;
        Decode(pair.substr(0, equals), name);
        if (equals != std::string::npos)
            Decode(pair.substr(equals + 1), value);
        request.fields.emplace_back(name, value);
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
    // The last "&hash=" splits the body: the hash is taken over everything before it and compared
    // as text with everything after. Without it, hashValid stays false, and BuildAnswer answers 16
    // unless a status is queued.
    size_t hashAt = request.body.rfind("&hash=");
    if (hashAt != std::string::npos) {
        uint8_t digest[16];
        ModifiedMD5(digest, request.body.data(), hashAt);
        request.hashValid = BinToHex(digest, sizeof digest).Std() == request.body.substr(hashAt + 6);
    }
    // A missing or non-numeric "n" gives 0 commands. With n=2, fields c0=login and c0.nick=bob
    // make command 0 "login" with parameter nick=bob. The dot in the prefix keeps "c10.x" out of
    // command 1.
    int count = std::atoi(request.Field("n").c_str());
    for (int k = 0; k < count; ++k) {
        std::string prefix = "c" + std::to_string(k);
        Command command;
        command.name = request.Field(prefix);
        for (const auto& [name, value] : request.fields) {
            if (name.compare(0, prefix.size() + 1, prefix + ".") == 0)
                command.parameters.emplace_back(name.substr(prefix.size() + 1), value);
        }
        request.commands.push_back(std::move(command));
    }

    // Dequeuing the behaviour, building the answer and recording the request happen under one
    // lock. A Busy, Garbage, Silence or Oversized request therefore consumes no queued status,
    // parameter line or script.
    Behaviour behaviour = Behaviour::Answer;
    std::string body;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (!mBehaviours.empty()) {
            behaviour = mBehaviours.front();
            mBehaviours.pop_front();
        }
        if (behaviour == Behaviour::Answer || behaviour == Behaviour::Split)
            body = BuildAnswer(request);
        mRequests.push_back(request);
    }
    // Notified after the lock is released so woken waiters can take it at once.
    mRequestArrived.notify_all();

    switch (behaviour) {
    case Behaviour::Answer: {
        std::string answer = HttpAnswer(200, "OK", body, true);
        SendAll(client, answer.data(), answer.size());
        break;
    }
    case Behaviour::Split: {
        // TCP_NODELAY and the 1 ms pause make each 3-byte write its own segment; a 50-byte answer
        // goes out in 17 writes.
        int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::string answer = HttpAnswer(200, "OK", body, true);
        for (size_t at = 0; at < answer.size() && !mStop; at += 3) {
            if (!SendAll(client, answer.data() + at, std::min<size_t>(3, answer.size() - at)))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        break;
    }
    case Behaviour::Busy: {
        std::string answer = HttpAnswer(503, "Service Unavailable", "busy", true);
        SendAll(client, answer.data(), answer.size());
        break;
    }
    case Behaviour::Status500: {
        std::string answer = HttpAnswer(500, "Internal Server Error", "oops", true);
        SendAll(client, answer.data(), answer.size());
        break;
    }
    case Behaviour::Garbage: {
        std::string answer = HttpAnswer(200, "OK", "<html>not an answer</html>\n", true);
        SendAll(client, answer.data(), answer.size());
        break;
    }
    case Behaviour::Silence:
        // Reads and discards until the peer closes or Stop, so the client sees no byte at all.
        while (!mStop) {
            if (WaitForSocket(client, POLLIN, 10)) {
                char buffer[256];
                if (::recv(client, buffer, sizeof buffer, 0) <= 0)
                    break;
            }
        }
        break;
    case Behaviour::Oversized: {
        // The body starts with a valid status line. The loop then sends 65 chunks of 64 KiB (sent
        // runs 0, 65536, ... 4194304), 4 MiB + 64 KiB of 'x' in all.
        std::string answer = HttpAnswer(200, "OK", "S\t0\tsid\t\n", false);
        std::string filler(64 * 1024, 'x');
        if (SendAll(client, answer.data(), answer.size())) {
            for (size_t sent = 0; sent <= 4u * 1024 * 1024 && !mStop; sent += filler.size()) {
                if (!SendAll(client, filler.data(), filler.size()))
                    break;
            }
        }
        break;
    }
    }
}

// Called with mLock held. A queued status wins and still lets commands be carried out. Otherwise
// the checks go in order: bad hash 16, other client 3, unknown sid 2, then login 4 or 5. The
// client, sid and login checks apply only when the request has that field.
std::string FakeGameServer::BuildAnswer(Request& request)
{
    // The default echoes the request's sid, empty when it sends none.
    Status status{0, request.Field("sid"), ""};
    bool carryOut = true;
    if (!mStatuses.empty()) {
        status = mStatuses.front();
        mStatuses.pop_front();
    } else if (!request.hashValid) {
        status = {16, request.Field("sid"), "ERROR_WRONGPACKETHASH"};
        carryOut = false;
    } else if (!mOnlyClient.empty() && request.HasField("client") && request.Field("client") != mOnlyClient) {
        status = {3, request.Field("sid"), "ERROR_INVALIDVERSION"};
        carryOut = false;
    } else if (mRequireSession && request.HasField("sid") &&
               std::find(mIssuedSids.begin(), mIssuedSids.end(), request.Field("sid")) == mIssuedSids.end()) {
        // Fresh sids run "sid-1", "sid-2"...; recording them lets the client's next request with
        // that sid pass.
        status = {2, "sid-" + std::to_string(mNextSid++), "ERROR_NEWSESSIONID"};
        mIssuedSids.push_back(status.sid);
        carryOut = false;
    } else if (mCheckLogins && request.HasField("nick")) {
        auto account = mPlayers.find(request.Field("nick"));
        if (account == mPlayers.end()) {
            status = {4, request.Field("sid"), "ERROR_WRONGNICKNAME"};
            carryOut = false;
        } else if (account->second.pass != request.Field("pass")) {
            status = {5, request.Field("sid"), "ERROR_WRONGPASSWORD"};
            carryOut = false;
        }
    }
    // A status {0, "a b", ""} gives "S\t0\ta%20b\t\n". Every queued P line goes into this answer
    // only, since the list is cleared right after.
    std::string body = "S\t" + std::to_string(status.code) + "\t" + Encode(status.sid) + "\t" + Encode(status.message) + "\n";
    for (const auto& [name, value] : mParameterLines)
        body += "P\t" + Encode(name) + "\t" + Encode(value) + "\n";
    mParameterLines.clear();
    // Runs and friends belong to the request's nick, not to any command parameter.
    std::string nick = request.Field("nick");
    for (const Command& command : request.commands) {
        CommandAnswer answer;
        auto script = mScripts.find(command.name);
        // A script answers even when carryOut is false; without either, the command gets code 0,
        // an empty message and no columns.
        if (script != mScripts.end() && !script->second.empty()) {
            answer = std::move(script->second.front());
            script->second.pop_front();
        } else if (carryOut) {
            answer = Carry(nick, command);
        }
        // E.g. a carried-out "newgame" with credit 1001 and the default limit gives
        // "C\tnewgame\t0\t\t1001\t900000\n".
        body += "C\t" + Encode(command.name) + "\t" + std::to_string(answer.code) + "\t" + Encode(answer.message);
        for (const std::string& column : answer.columns)
            body += "\t" + Encode(column);
        body += "\n";
    }
    return body;
}

FakeGameServer::CommandAnswer FakeGameServer::Carry(const std::string& nick, const Command& command)
{
    // Unknown command names fall through every branch and get code 0 with no columns.
    CommandAnswer answer;
    // The form's fields of "register" and "setregisterdata".
    auto readForm = [&](Account& account) {
        account.email = command.Get("email");
        account.firstName = command.Get("firstname");
        account.lastName = command.Get("lastname");
        account.birthDate = command.Get("birthyear");
        account.country = command.Get("fk_country");
        account.zip = command.Get("zipcode");
        account.male = command.Get("male");
        account.location = command.Get("location");
        account.pass = command.Get("pass");
    };
    if (command.name == "register") {
        std::string name = command.Get("nick");
        // The new account is keyed by the command's nick parameter; an existing one is left
        // untouched and answered with 17.
        if (mPlayers.count(name)) {
            answer.code = 17;
            answer.message = "nickname taken";
        } else {
            readForm(mPlayers[name]);
        }
    } else if (command.name == "getregisterdata" || command.name == "setregisterdata") {
        // Without an account (logins unchecked) there is nothing to answer.
        auto account = mPlayers.find(nick);
        // With no account for the request's nick, both commands get an empty answer of code 0.
        if (account == mPlayers.end()) {
        } else if (command.name == "setregisterdata") {
            readForm(account->second);
        } else {
            const Account& data = account->second;
            // The column order (email, male, names, ...) differs from the order readForm stores
            // them in.
            answer.columns = {data.email, data.male, data.firstName, data.lastName,
                              data.birthDate, data.country, data.zip, data.location};
        }
    } else if (command.name == "startqualifyingmode") {
        answer.columns = {kQualifyingMessage, kQualifyingGreeting};
    } else if (command.name == "starttournamentmode") {
        // Each tournament adds seven columns after "ok" and the count, so one tournament gives
        // nine columns.
        answer.columns = {"ok", std::to_string(mTournaments.size())};
        for (const Tournament& entry : mTournaments) {
            for (const std::string& column :
                 {entry.id, std::to_string(entry.open), std::to_string(entry.locked), entry.name,
                  std::to_string(entry.track), std::to_string(entry.weather), std::to_string(entry.runs)})
                answer.columns.push_back(column);
        }
    } else if (command.name == "newgame") {
        Race race;
        NamedRace(command, race);
        // Credit numbers rise across every race. A "newgame" naming no race still gets one, tied
        // to a default Race (track and weather -1, no tournament).
        const int number = mNextCredit++;
        mCredits[number] = {race, std::chrono::steady_clock::now() + std::chrono::milliseconds(mCreditTimeLimitMs), false};
        answer.columns = {std::to_string(number), std::to_string(mCreditTimeLimitMs)};
    } else if (command.name == "sendgame") {
        // A missing credit reads as 0, which is never handed out since numbering starts at
        // kFirstCredit. With checks off, a known but used or expired credit still stores the run
        // under its race.
        const int number = std::atoi(command.Get("credit").c_str());
        auto credit = mCredits.find(number);
        const bool valid = credit != mCredits.end() && !credit->second.used &&
                           std::chrono::steady_clock::now() < credit->second.expires;
        if (mCheckCredits && !valid) {
            answer.code = 13;
            answer.message = "ERROR_INVALIDCREDIT";
        } else {
            // hasRace starts false and becomes true only for a credit the server knows.
            StoredRun run{nick, number, command.Get("data"), std::atoi(command.Get("time").c_str()), false, {}};
            if (credit != mCredits.end()) {
                run.hasRace = true;
                run.race = credit->second.race;
                credit->second.used = true;
            }
            mRuns.push_back(run);
            answer.columns = {mSendGameCode, std::to_string(mSendGameMessages.size())};
            answer.columns.insert(answer.columns.end(), mSendGameMessages.begin(), mSendGameMessages.end());
        }
    } else if (command.name == "getranking" || command.name == "getghost") {
        Race race;
        // A command naming no race collects every run, including those without a race.
        const bool named = NamedRace(command, race);
        std::vector<StoredRun> runs;
        for (const StoredRun& run : mRuns) {
            if (!named || (run.hasRace && run.race == race))
                runs.push_back(run);
        }
        const std::vector<StoredRun> ranking = BestPerPlayer(runs);
        if (command.name == "getranking") {
            const int most = std::atoi(command.Get("maxquantity").c_str());
            // A missing or non-positive maxquantity gives limit 0 and an empty list; "2" with
            // three players gives "1,a,100,2,b,200".
            answer.columns = {ListText(ranking, most > 0 ? static_cast<size_t>(most) : 0)};
        } else {
            // ranking.front() is the fastest run. Since BestPerPlayer keeps one run per nick, mode
            // 4 can match at most one entry.
            const StoredRun* ghost = ranking.empty() ? nullptr : &ranking.front();
            if (command.Get("mode") == "4") {
                for (const StoredRun& run : ranking) {
                    if (run.nick == command.Get("parameter"))
                        ghost = &run;
                }
            }
            answer.columns = {"", ghost ? ghost->data : "", ListText(ranking, ranking.size())};
        }
    } else if (command.name == "setfriend") {
        // operator[] creates an empty list for the request's nick. Erasing first keeps names
        // unique, and re-adding moves a name to the end; any "active" other than "1" only removes.
        std::vector<std::string>& friends = mFriends[nick];
        std::string name = command.Get("nick");
        friends.erase(std::remove(friends.begin(), friends.end(), name), friends.end());
        if (command.Get("active") == "1")
            friends.push_back(name);
    } else if (command.name == "getfriends") {
        std::string list;
        for (const std::string& name : mFriends[nick])
            list += (list.empty() ? "" : ",") + ListEntry(0, name, 0);
        answer.columns = {list};
    } else if (command.name == "queryplayers") {
        std::vector<std::string> found;
        for (const auto& [name, account] : mPlayers) {
            // An empty pattern matches every account; names come out in the map's sorted order.
            if (name.find(command.Get("pattern")) != std::string::npos)
                found.push_back(name);
        }
        answer.columns.push_back(std::to_string(found.size()));
        answer.columns.insert(answer.columns.end(), found.begin(), found.end());
    }
    return answer;
}

bool FakeGameServer::NamedRace(const Command& command, Race& race)
{
    // Only the presence of tournamentid is checked, and it takes precedence over track; a track
    // without weather gets weather 0 from atoi("").
    const bool hasTournament = std::any_of(command.parameters.begin(), command.parameters.end(),
                                           [](const auto& parameter) { return parameter.first == "tournamentid"; });
    if (hasTournament) {
        race = Race::Tournament(command.Get("tournamentid"));
        return true;
    }
    const bool hasTrack = std::any_of(command.parameters.begin(), command.parameters.end(),
                                      [](const auto& parameter) { return parameter.first == "track"; });
    if (!hasTrack)
        return false;
    race = Race::Track(std::atoi(command.Get("track").c_str()), std::atoi(command.Get("weather").c_str()));
    return true;
}

std::vector<FakeGameServer::StoredRun> FakeGameServer::BestPerPlayer(const std::vector<StoredRun>& runs)
{
    std::vector<StoredRun> sorted = runs;
    // stable_sort keeps arrival order on equal times, so the first run kept per nick is its best.
    // Runs bob 300, amy 250, bob 200 give bob 200, then amy 250.
    std::stable_sort(sorted.begin(), sorted.end(), [](const StoredRun& a, const StoredRun& b) { return a.time < b.time; });
    std::vector<StoredRun> best;
    for (const StoredRun& run : sorted) {
        if (std::none_of(best.begin(), best.end(), [&](const StoredRun& seen) { return seen.nick == run.nick; }))
            best.push_back(run);
    }
    return best;
}

std::string FakeGameServer::ListEntry(int rank, const std::string& name, int time)
{
    std::string shown = name;
    // A name holding a comma or quote is wrapped in quotes with inner quotes doubled: a"b at rank
    // 1, time 300 gives 1,"a""b",300.
    if (name.find_first_of(",\"") != std::string::npos) {
        shown = "\"";
        for (char c : name)
            shown += c == '"' ? std::string("\"\"") : std::string(1, c);
        shown += "\"";
    }
    return std::to_string(rank) + "," + shown + "," + std::to_string(time);
}

std::string FakeGameServer::ListText(const std::vector<StoredRun>& ranking, size_t limit)
{
    std::string list;
    // Ranks count from 1; the limit caps entries without changing the ranks.
    for (size_t i = 0; i < ranking.size() && i < limit; ++i)
        list += (i ? "," : "") + ListEntry(static_cast<int>(i + 1), ranking[i].nick, ranking[i].time);
    return list;
}
