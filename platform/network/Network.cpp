/*
 * Sends game server requests on one worker thread and hands their answers back on the main thread.
 * Send and SendBody record a Pending entry and queue a Job under mLock. WorkerMain runs jobs one
 * at a time through a Transfer in RunJob and queues an Outcome. Update turns outcomes and
 * cancellations into NetworkAnswer events and delivers each one to its session, or to the mode or
 * mode state that sent it. mCancelledIds is shared by both threads under mLock; it lets a
 * cancelled job be skipped, or its outcome thrown away.
 */
#include "platform/network/Network.h"

#include "platform/engine/KroApplication.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/Mode.h"
#include "platform/engine/ModeState.h"
#include "platform/network/NetworkAnswer.h"
#include "platform/network/Session.h"
#include "runtime/HTTPConnection.h"
#include "runtime/Log.h"
#include "runtime/Transfer.h"

#include <algorithm>
#include <chrono>

namespace {

// How often the thread polls a running transfer.
constexpr auto kPollStep = std::chrono::milliseconds(5);

} // namespace

Network::Network()
{
    // The HTTP client is started only when nobody has started it yet. mStartedClient makes the
    // destructor shut down only what this object started.
    if (!HTTPConnection::isStartedUp()) {
        HTTPConnection::startup(kLogFileName);
        mStartedClient = true;
    }
    mThread = std::thread(&Network::WorkerMain, this);
}

Network::~Network()
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        // mStop is set under the lock before the wake, so the worker cannot miss it between its
        // check and its wait. A job in progress sees mStop at its next poll and gives up, so the
        // join does not wait for its answer.
        mStop = true;
    }
    mWake.notify_all();
    mThread.join();
    if (mStartedClient) {
        Transfer::ReleaseConnection();
        HTTPConnection::shutdown();
    }
}

void Network::SetServer(const String& host, int port, const String& path)
{
    // Host, port and path are copied into each Job when it is queued, so a change affects later
    // sends only.
    mHost = host;
    mPort = port;
    mPath = path;
}

void Network::Send(const ClientRequestPtr& request, Mode* mode, ModeState* state)
{
    if (!request)
        return;
    String body = WireFormat::BuildRequestBody(nullptr, *request, static_cast<long long>(time(nullptr)));
    // Mode and state are kept only by serial, so a receiver that is destroyed before the answer
    // arrives is simply not found.
    Enqueue(request, body, mode ? mode->GetReceiverSerial() : 0, state ? state->GetReceiverSerial() : 0, nullptr);
}

void Network::SendBody(const ClientRequestPtr& request, const String& body, uint64_t modeSerial,
                       uint64_t stateSerial, Session* session)
{
    if (request)
        Enqueue(request, body, modeSerial, stateSerial, session);
}

void Network::Enqueue(const ClientRequestPtr& request, const String& body, uint64_t modeSerial,
                      uint64_t stateSerial, Session* session)
{
    // Earlier results are cleared first, so a request that is sent again starts at RESULT_OK.
    request->ClearResponse();
    uint64_t id = mNextId++;
    // In the code shown, the worker thread never reads mPending; it works only on its own Job
    // copy.
    mPending.push_back({id, request, modeSerial, stateSerial, session, false});

    Job job{id, mHost, mPort, mPath, body, {}};
    // The command names are copied into the job, so ParseAnswer on the worker never touches the
    // shared request.
    for (int i = 0; i < request->GetCommandQuantity(); ++i)
        job.commandNames.push_back(request->GetCommand(i)->GetName().Std());
    std::lock_guard<std::mutex> guard(mLock);
    // A request with too many commands never reaches the worker. Its failed outcome is queued
    // directly, and the next Update delivers it as RESULT_NETWORK_FAILED.
    if (request->GetCommandQuantity() > WireFormat::kMaxCommands) {
        LogError("game server request not sent: too many commands");
        mOutcomes.push_back({id, ClientRequest::RESULT_NETWORK_FAILED, {}});
        return;
    }
    mJobs.push_back(std::move(job));
    mWake.notify_all();
}

void Network::Cancel()
{
    std::lock_guard<std::mutex> guard(mLock);
    for (Pending& pending : mPending) {
        // The cancelled flag makes the next Update deliver RESULT_CANCELLED. The id in
        // mCancelledIds makes the worker skip the job or drop its outcome.
        pending.cancelled = true;
        mCancelledIds.insert(pending.id);
    }
}

void Network::ForgetSession(Session* session)
{
    std::lock_guard<std::mutex> guard(mLock);
    for (Pending& pending : mPending) {
        if (pending.session == session) {
            // The session pointer and serials are cleared, so nothing reaches the forgotten
            // session. Its id makes the worker skip the job or drop the outcome.
            pending.session = nullptr;
            pending.modeSerial = pending.stateSerial = 0;
            mCancelledIds.insert(pending.id);
        }
    }
}

void Network::Update()
{
    std::vector<Outcome> outcomes;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Outcomes are swapped out under the lock, so the worker can keep adding new ones while
        // these are handled.
        outcomes.swap(mOutcomes);
    }
    // Collect the events first: a receiver may send or cancel while it handles one.
    std::vector<NetworkAnswer> events;
    // Cancelled requests leave mPending here, so an outcome that still arrives for the same id is
    // skipped at the find below.
    for (auto it = mPending.begin(); it != mPending.end();) {
        if (!it->cancelled) {
            ++it;
            continue;
        }
        it->request->SetError(ClientRequest::RESULT_CANCELLED);
        events.emplace_back(it->request, it->modeSerial, it->stateSerial, it->session);
        it = mPending.erase(it);
    }
    for (Outcome& outcome : outcomes) {
        auto it = std::find_if(mPending.begin(), mPending.end(),
                               [&](const Pending& pending) { return pending.id == outcome.id; });
        if (it == mPending.end())
            continue; // cancelled and delivered already
        ClientRequestPtr request = it->request;
        NetworkAnswer event(request, it->modeSerial, it->stateSerial, it->session);
        mPending.erase(it);
        request->SetError(outcome.result);
        if (outcome.result == ClientRequest::RESULT_OK) {
            WireFormat::Answer& answer = outcome.answer;
            for (size_t i = 0; i < answer.commands.size(); ++i) {
                WireFormat::AnswerCommand& command = answer.commands[i];
                // Only the first failing command is recorded, because the result is no longer
                // RESULT_OK after it. Every command still gets its own code, message and columns.
                if (command.code != 0 && request->GetError() == ClientRequest::RESULT_OK) {
                    request->SetError(ClientRequest::RESULT_COMMAND_FAILED);
                    request->SetErrorCommand(command.code, command.message);
                }
                request->GetCommand(static_cast<int>(i))
                    ->SetResponse(command.code, command.message, std::move(command.columns));
            }
            // Session status is passed on only for a parsed answer; failed, busy and cancelled
            // events carry none.
            event.SetSessionStatus(answer.sessionCode, std::move(answer.sid), std::move(answer.sessionMessage),
                                   std::move(answer.parameters));
        }
        events.push_back(std::move(event));
    }
    for (NetworkAnswer& event : events)
        Deliver(event);
}

void Network::Deliver(NetworkAnswer& answer)
{
    // mDelivering is saved and restored, so a delivery started from inside a handler puts the
    // outer answer back when it ends.
    const NetworkAnswer* outer = mDelivering;
    mDelivering = &answer;
    if (Session* session = answer.GetSession())
        session->HandleEvent(answer);
    else
        DeliverToReceiver(answer, answer.GetModeSerial(), answer.GetStateSerial());
    mDelivering = outer;
}

const NetworkAnswer* Network::GetAnswerInDelivery(const Event& event) const
{
    // Compared by address, so only the very event being delivered is returned as a NetworkAnswer.
    return mDelivering == &event ? mDelivering : nullptr;
}

bool Network::IsModeCurrent(const Mode* mode)
{
    const KroSystem* system = KroSystem::mpSystem;
    // With no system or application there is no current mode to compare, so the answer is let
    // through.
    if (!system || !system->mpApplication)
        return true;
    return system->mpApplication->GetCurrentMode() == mode;
}

void Network::DeliverToReceiver(const Event& event, uint64_t modeSerial, uint64_t stateSerial)
{
    // A receiver may be gone by now; its serial, never reused, tells. One that exists gets the
    // answer only while it is current: an answer that comes after the player moved on (a list
    // asked for by a menu page that was left, a new game for a race that went back to the menu)
    // must not close a dialog or start something in the screen shown now.
    if (stateSerial) {
        // A state serial takes precedence, and the mode serial is then not consulted.
        ModeState* state = EventReceiver::Find<ModeState>(stateSerial);
        if (!state) {
            LogDebug("game server answer dropped: its receiving state is gone");
        } else if (Mode* mode = state->GetMode(); mode && (mode->GetState() != state || !IsModeCurrent(mode))) {
            LogDebug("game server answer dropped: its receiving state is no longer current");
        } else {
            state->HandleEvent(event);
        }
    } else if (Mode* mode = EventReceiver::Find<Mode>(modeSerial)) {
        if (IsModeCurrent(mode))
            mode->HandleEvent(event);
        else
            LogDebug("game server answer dropped: its receiving mode is no longer current");
    } else {
        LogDebug("game server answer dropped: its receiving mode is gone");
    }
}

bool Network::IsCancelledLocked(uint64_t id) const
{
    // Stopping counts as cancelling every job.
    return mStop || mCancelledIds.count(id) != 0;
}

void Network::WorkerMain()
{
    std::unique_lock<std::mutex> lock(mLock);
    while (true) {
        // The predicate also covers jobs queued before the wait began and spurious wakeups.
        mWake.wait(lock, [this] { return mStop || !mJobs.empty(); });
        if (mStop)
            break;
        Job job = std::move(mJobs.front());
        mJobs.pop_front();
        // A job cancelled while it was queued is dropped, and its id is removed, so the set does
        // not keep it.
        if (IsCancelledLocked(job.id)) {
            mCancelledIds.erase(job.id);
            continue;
        }
        // The lock is released during the exchange, so the main thread can queue, cancel and
        // collect in the meantime.
        lock.unlock();
        Outcome outcome = RunJob(job);
        lock.lock();
        // erase gives 1 when the job was cancelled during the exchange, and its outcome is then
        // thrown away. Either way the id leaves the set.
        if (mCancelledIds.erase(job.id) == 0 && !mStop)
            mOutcomes.push_back(std::move(outcome));
    }
}

Network::Outcome Network::RunJob(const Job& job)
{
    // The outcome starts as a network failure, so an early return and every failing branch below
    // give RESULT_NETWORK_FAILED.
    Outcome outcome{job.id, ClientRequest::RESULT_NETWORK_FAILED, {}};
    auto transfer = std::make_unique<Transfer>(job.host, job.port, job.path, job.body, "", 0,
                                               WireFormat::kMaxAnswerBytes);
    // Polled until Update reports done; the lock is held only for the cancel check between polls.
    while (!transfer->Update()) {
        {
            std::lock_guard<std::mutex> guard(mLock);
            if (IsCancelledLocked(job.id))
                return outcome; // the destructor below aborts the exchange
        }
        std::this_thread::sleep_for(kPollStep);
    }
    int status = transfer->GetStatusCode();
    // 503 is tested first, so only a busy server gives RESULT_RETRY. A status of 0 is handled like
    // a failed transfer.
    if (status == 503) {
        LogWarning("game server busy (503)");
        outcome.result = ClientRequest::RESULT_RETRY;
    } else if (transfer->IsFailed() || status == 0) {
        LogError("game server request failed: no answer");
    } else if (status != 200) {
        LogError("game server request failed: status %d", status);
    } else if (!transfer->GetBody() ||
               !WireFormat::ParseAnswer(std::string_view(transfer->GetBody(),
                                                         static_cast<size_t>(transfer->GetContentLength())),
                                        job.commandNames, outcome.answer)) {
        LogError("game server request failed: answer does not parse");
    } else {
        outcome.result = ClientRequest::RESULT_OK;
    }
    return outcome;
}
