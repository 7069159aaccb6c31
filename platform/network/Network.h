#pragma once

#include "platform/engine/Event.h"
#include "platform/engine/FrameService.h"
#include "platform/network/ClientRequest.h"
#include "platform/network/EventReceiver.h"
#include "platform/network/WireFormat.h"
#include "runtime/String.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class Mode;
class ModeState;
class NetworkAnswer;
class Session;

// The engine's transport to the game server. Requests go out one at a time over the runtime's
// HTTP client, driven by a thread of the network's own, which also parses the answers and deletes
// the transfers (their disconnect may wait). Update, called on the main thread once per frame,
// delivers the answers as events; nothing else of it waits.
class Network : public FrameService {
public:
    // The HTTP client's log when the network starts the client (the updater's is "logNet.txt").
    static constexpr const char* kLogFileName = "netGame.txt";
    static constexpr const char* kDefaultHost = "game.skirace.invalid";

    // Starts the HTTP client unless it runs already, and the network's thread.
    Network();
    // Abandons unanswered requests (no events) and stops the thread; shuts the HTTP client down
    // when the network started it.
    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    // The game server's address for requests sent from now on.
    void SetServer(const String& host, int port, const String& path);
    const String& GetHost() const { return mHost; }
    int GetPort() const { return mPort; }
    const String& GetPath() const { return mPath; }

    // Sends a request without a session; its answer arrives as a NetworkEvent at state (at mode
    // when state is null). A receiver destroyed before then gets nothing.
    void Send(const ClientRequestPtr& request, Mode* mode, ModeState* state);
    // Cancels every request not yet answered; each delivers RESULT_CANCELLED once, at the next
    // Update.
    void Cancel();
    // Delivers the answers that have arrived (main thread).
    void Update() override;
    // Requests sent and not yet delivered.
    int GetPendingQuantity() const { return static_cast<int>(mPending.size()); }

    // Sends a body that a session built for the request; the answer goes to the session.
    void SendBody(const ClientRequestPtr& request, const String& body, uint64_t modeSerial, uint64_t stateSerial,
                  Session* session);
    // Drops the unanswered requests of a session that ends.
    void ForgetSession(Session* session);
    // The answer whose event is being delivered right now, when event is it; else null.
    const NetworkAnswer* GetAnswerInDelivery(const Event& event) const;
    // Hands an event to the receiver named by its serials: the state, or the mode when no state
    // was named. Only a current receiver gets it: a state while it is its mode's current state
    // and that mode the application's current mode, a mode while it is the current mode. An
    // answer for a receiver that is gone or not current is dropped (a debug line). A state
    // without a mode, and any receiver while no application runs (KroSystem::mpSystem or its
    // mpApplication null: tools and tests that drive a receiver by hand), counts as current.
    static void DeliverToReceiver(const Event& event, uint64_t modeSerial, uint64_t stateSerial);
    // True while mode is the running application's current mode, or when no application runs.
    static bool IsModeCurrent(const Mode* mode);

private:
    struct Job {
        uint64_t id;
        String host;
        int port;
        String path;
        String body;
        std::vector<std::string> commandNames;
    };
    struct Outcome {
        uint64_t id;
        int result;
        WireFormat::Answer answer;
    };
    struct Pending {
        uint64_t id;
        ClientRequestPtr request;
        uint64_t modeSerial;
        uint64_t stateSerial;
        Session* session;
        bool cancelled;
    };

    void Enqueue(const ClientRequestPtr& request, const String& body, uint64_t modeSerial, uint64_t stateSerial,
                 Session* session);
    void Deliver(NetworkAnswer& answer);
    void WorkerMain();
    Outcome RunJob(const Job& job);
    bool IsCancelledLocked(uint64_t id) const;

    String mHost = kDefaultHost;
    int mPort = WireFormat::kDefaultPort;
    String mPath = WireFormat::kDefaultPath;
    bool mStartedClient = false;
    uint64_t mNextId = 1;
    std::vector<Pending> mPending; // main thread only, in sending order
    const NetworkAnswer* mDelivering = nullptr;

    std::mutex mLock; // guards the fields below, shared with the thread
    std::condition_variable mWake;
    std::deque<Job> mJobs;
    std::vector<Outcome> mOutcomes;
    std::set<uint64_t> mCancelledIds;
    bool mStop = false;
    std::thread mThread;
};
