/*
 * Keeps a login and a server-issued session id, writes both into every request body, and routes
 * the answers back. Send lets CreateSessionRequest extend the request, then SendBuilt builds the
 * body from mFields with the current time and hands it to the Network with this session as its
 * receiver. Network::Update later calls HandleEvent, which reads the session status of the answer
 * in delivery, stores the parameters and any new id, resends once on ERROR_NEWSESSIONID, and
 * otherwise delivers a SessionEvent to the named state or mode.
 */
#include "platform/network/Session.h"

#include "platform/network/Network.h"
#include "platform/engine/Mode.h"
#include "platform/engine/ModeState.h"
#include "platform/engine/SessionEvent.h"
#include "platform/network/NetworkAnswer.h"
#include "platform/utility/Utf16Conversion.h"
#include "runtime/Log.h"

#include <algorithm>
#include <ctime>

Session::Session(Network& network) : mNetwork(network) {}

Session::~Session()
{
    // Drops the unanswered requests that name this session, since their answers would carry a
    // pointer to it.
    mNetwork.ForgetSession(this);
}

void Session::Connect(int edition, const String& language, const std::wstring& nickname, const String& passwordHash,
                      const String& secondHash, const String& versionHash)
{
    String nick;
    Utf16ToUtf8(nick, nickname);
    // Any changed login field clears the sid: the same nickname with a new password hash sends the
    // next request with an empty sid. The parameters are kept.
    if (edition != mFields.edition || language != mFields.language || nick != mFields.nickname ||
        passwordHash != mFields.passwordHash || secondHash != mFields.secondHash ||
        versionHash != mFields.versionHash)
        mFields.sid = String();
    mFields.edition = edition;
    mFields.language = language;
    mFields.nickname = nick;
    mFields.passwordHash = passwordHash;
    mFields.secondHash = secondHash;
    mFields.versionHash = versionHash;
}

void Session::Send(const ClientRequestPtr& request, Mode* mode, ModeState* state)
{
    if (!request)
        return;
    CreateSessionRequest(request.get());
    // A null mode or state becomes serial 0, meaning no receiver of that kind.
    SendBuilt(request, mode ? mode->GetReceiverSerial() : 0, state ? state->GetReceiverSerial() : 0);
}

void Session::SendBuilt(const ClientRequestPtr& request, uint64_t modeSerial, uint64_t stateSerial)
{
    // The body is rebuilt on each call, so a resend after a renewal carries the new sid and a
    // fresh timestamp.
    String body = WireFormat::BuildRequestBody(&mFields, *request, static_cast<long long>(time(nullptr)));
    mNetwork.SendBody(request, body, modeSerial, stateSerial, this);
}

ClientRequest* Session::CreateSessionRequest(ClientRequest* request)
{
    return request;
}

void Session::HandleSessionResponse(ClientRequest*) {}

bool Session::HandleEvent(const Event& event)
{
    // Only the answer in delivery counts; any other event, or an answer of another session, is
    // left to other handlers.
    const NetworkAnswer* delivered = mNetwork.GetAnswerInDelivery(event);
    if (!delivered || delivered->GetSession() != this)
        return false;
    const NetworkAnswer& answer = *delivered;
    const ClientRequestPtr& request = answer.GetRequestPtr();
    auto renewed = std::find(mRenewed.begin(), mRenewed.end(), request.get());
    bool wasRenewed = renewed != mRenewed.end();
    if (wasRenewed)
        mRenewed.erase(renewed);

    int code = 0;
    std::wstring message;
    if (answer.HasSessionStatus()) {
        // Parameters are stored before the code is looked at, so they take effect even with an
        // error code.
        for (const auto& [name, value] : answer.GetSessionParameters())
            SetSessionParameter(String(name), String(value));
        code = answer.GetSessionCode();
        message = answer.GetSessionMessage();
        // A success code with an empty id keeps the current sid.
        if (code == 0 && !answer.GetSessionId().empty())
            mFields.sid = String(answer.GetSessionId());
        if (code == ERROR_NEWSESSIONID) {
            mFields.sid = String(answer.GetSessionId());
            // The request already carries what CreateSessionRequest added (statistics taken
            // from the profile), so it is sent again as built, once.
            if (!wasRenewed) {
                LogInfo("game server session renewed");
                mRenewed.push_back(request.get());
                // This answer is swallowed, with no HandleSessionResponse and no SessionEvent. A
                // second ERROR_NEWSESSIONID for the same request falls through and is delivered
                // with that code.
                SendBuilt(request, answer.GetModeSerial(), answer.GetStateSerial());
                return true;
            }
        }
    }
    HandleSessionResponse(request.get());
    // Without a session status, for example a failed transfer, code and message stay 0 and empty.
    SessionEvent sessionEvent(request.get(), code, message);
    Network::DeliverToReceiver(sessionEvent, answer.GetModeSerial(), answer.GetStateSerial());
    return true;
}

void Session::SetSessionParameter(const String& name, const String& value)
{
    // try_emplace records the next position only for a new name; an existing name keeps its place
    // and takes the new value.
    auto [entry, added] = mParameterIndex.try_emplace(name, mFields.parameters.size());
    if (added)
        mFields.parameters.emplace_back(name, value);
    else
        mFields.parameters[entry->second].second = value;
}

bool Session::RemoveSessionParameter(const String& name)
{
    auto entry = mParameterIndex.find(name);
    if (entry == mParameterIndex.end())
        return false;
    size_t position = entry->second;
    mParameterIndex.erase(entry);
    auto& parameters = mFields.parameters;
    parameters.erase(parameters.begin() + static_cast<std::ptrdiff_t>(position));
    // Erasing shifted later entries one to the left, so each index above the removed one drops by
    // one: removing b from [a, b, c] moves c from 2 to 1.
    for (auto& [existing, index] : mParameterIndex) {
        if (index > position)
            --index;
    }
    return true;
}

String Session::GetSessionParameter(const String& name) const
{
    auto entry = mParameterIndex.find(name);
    return entry == mParameterIndex.end() ? String() : mFields.parameters[entry->second].second;
}
