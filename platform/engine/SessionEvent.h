#pragma once

#include "platform/engine/Event.h"

#include <string>

class ClientRequest;

// The answer of a request sent on the server session, delivered to the state that sent it, with
// the session's status code (0: the session is fine).
class SessionEvent : public Event {
public:
    static const Du3::Rtti TYPE;  // "SessionEvent", base "Event"

    // The request stays owned by the session.
    SessionEvent(ClientRequest* request, int sessionCode) : mpRequest(request), mSessionCode(sessionCode) {}
    // With the server's message for the session code.
    SessionEvent(ClientRequest* request, int sessionCode, const std::wstring& message)
        : mpRequest(request), mSessionCode(sessionCode), mMessage(message) {}

    const Du3::Rtti& GetType() const override;
    ClientRequest* GetRequest() const { return mpRequest; }
    int GetSessionCode() const { return mSessionCode; }
    const std::wstring& GetMessage() const { return mMessage; }

private:
    ClientRequest* mpRequest;
    int mSessionCode;
    std::wstring mMessage;
};
