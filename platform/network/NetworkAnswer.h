#pragma once

#include "platform/engine/NetworkEvent.h"
#include "platform/network/ClientRequest.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Session;

// The NetworkEvent that Network::Update delivers: to the receiving state for a request sent
// without a session, to the session for a session request. Its type record is NetworkEvent's;
// beyond it, it carries the receivers and the answer's session status, which only the session
// reads (Network::GetAnswerInDelivery).
class NetworkAnswer : public NetworkEvent {
public:
    NetworkAnswer(ClientRequestPtr request, uint64_t modeSerial, uint64_t stateSerial, Session* session)
        : NetworkEvent(request.get()), mRequest(std::move(request)), mModeSerial(modeSerial),
          mStateSerial(stateSerial), mSession(session) {}

    const ClientRequestPtr& GetRequestPtr() const { return mRequest; }
    // The receivers named when sending (EventReceiver serials, 0 for none).
    uint64_t GetModeSerial() const { return mModeSerial; }
    uint64_t GetStateSerial() const { return mStateSerial; }
    // The session that sent the request, or null.
    Session* GetSession() const { return mSession; }

    // The session status of a parsed answer (only when HasSessionStatus).
    bool HasSessionStatus() const { return mHasSessionStatus; }
    int GetSessionCode() const { return mSessionCode; }
    const std::string& GetSessionId() const { return mSessionId; }
    const std::wstring& GetSessionMessage() const { return mSessionMessage; }
    const std::vector<std::pair<std::string, std::string>>& GetSessionParameters() const { return mParameters; }
    void SetSessionStatus(int code, std::string sid, std::wstring message,
                          std::vector<std::pair<std::string, std::string>> parameters)
    {
        mHasSessionStatus = true;
        mSessionCode = code;
        mSessionId = std::move(sid);
        mSessionMessage = std::move(message);
        mParameters = std::move(parameters);
    }

private:
    ClientRequestPtr mRequest;
    uint64_t mModeSerial;
    uint64_t mStateSerial;
    Session* mSession;
    bool mHasSessionStatus = false;
    int mSessionCode = 0;
    std::string mSessionId;
    std::wstring mSessionMessage;
    std::vector<std::pair<std::string, std::string>> mParameters;
};
