#pragma once

#include "platform/engine/Event.h"

class ClientRequest;

// The answer of a request sent on the server session, delivered to the state that sent it, with
// the session's status code (0: the session is fine).
class SessionEvent : public Event {
public:
    static const Du3::Rtti TYPE;  // "SessionEvent", base "Event"

    // The request stays owned by the session.
    SessionEvent(ClientRequest* request, int sessionCode) : mpRequest(request), mSessionCode(sessionCode) {}

    const Du3::Rtti& GetType() const override;
    ClientRequest* GetRequest() const { return mpRequest; }
    int GetSessionCode() const { return mSessionCode; }

private:
    ClientRequest* mpRequest;
    int mSessionCode;
};
