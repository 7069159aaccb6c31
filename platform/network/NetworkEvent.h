#pragma once

#include "platform/network/ClientRequest.h"
#include "platform/network/Event.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Session;

// The answer to a request, delivered on the main thread by Network::Update. For a request sent
// without a session (Network::Send) it goes to the receiving state; for a session request it goes
// to the session (Session::HandleEvent), which turns it into a SessionEvent.
class NetworkEvent : public Event {
public:
    static const Du3::Rtti TYPE; // "NetworkEvent", base "Event"
    const Du3::Rtti& GetType() const override { return TYPE; }

    NetworkEvent(ClientRequestPtr request, uint64_t modeSerial, uint64_t stateSerial, Session* session)
        : mRequest(std::move(request)), mModeSerial(modeSerial), mStateSerial(stateSerial), mSession(session) {}

    // The request answered; its result is GetRequest()->GetError().
    ClientRequest* GetRequest() const { return mRequest.get(); }
    const ClientRequestPtr& GetRequestPtr() const { return mRequest; }
    // The receivers named when sending (serials of EventReceiver; 0 for none).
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
                          std::vector<std::pair<std::string, std::string>> parameters);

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

// The answer to a session request, delivered to the state that sent it. A session error code
// other than 0 is one of the server's error codes (ERROR_NOTAUTHORIZED = 1 and so on); the
// request's own result is GetRequest()->GetError().
class SessionEvent : public Event {
public:
    static const Du3::Rtti TYPE; // "SessionEvent", base "Event"
    const Du3::Rtti& GetType() const override { return TYPE; }

    SessionEvent(ClientRequestPtr request, int errorCode, std::wstring message)
        : mRequest(std::move(request)), mErrorCode(errorCode), mMessage(std::move(message)) {}

    ClientRequest* GetRequest() const { return mRequest.get(); }
    const ClientRequestPtr& GetRequestPtr() const { return mRequest; }
    int GetErrorCode() const { return mErrorCode; }
    const std::wstring& GetMessage() const { return mMessage; }

private:
    ClientRequestPtr mRequest;
    int mErrorCode;
    std::wstring mMessage;
};
