#pragma once

#include "platform/engine/Event.h"

class ClientRequest;

// The answer (or failure) of a request sent with the network transport.
class NetworkEvent : public Event {
public:
    static const Du3::Rtti TYPE;  // "NetworkEvent", base "Event"

    // The request stays owned by whoever sent it.
    explicit NetworkEvent(ClientRequest* request) : mpRequest(request) {}

    const Du3::Rtti& GetType() const override;
    ClientRequest* GetRequest() const { return mpRequest; }

private:
    ClientRequest* mpRequest;
};
