#pragma once

#include "platform/engine/Event.h"
#include "platform/network/ClientRequest.h"
#include "platform/network/WireFormat.h"
#include "runtime/String.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class Mode;
class ModeState;
class Network;

// The engine's session with the game server: the login sent with every request, the session id
// the server hands out, and the session parameters it sets. Answers come back through
// HandleEvent and go to the sending state as SessionEvents.
class Session {
public:
    // The server's session code that hands out a new session id.
    static constexpr int ERROR_NEWSESSIONID = 2;

    // The session sends over network, which must outlive it.
    explicit Session(Network& network);
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The login for the following requests. A login that differs from the last one forgets the
    // session id, which belonged to it; the session parameters stay.
    void Connect(int edition, const String& language, const std::wstring& nickname, const String& passwordHash,
                 const String& secondHash, const String& versionHash);
    // Builds the request (CreateSessionRequest first) and sends it; the answer goes to state as a
    // SessionEvent (to mode when state is null). A receiver destroyed before then gets nothing.
    void Send(const ClientRequestPtr& request, Mode* mode, ModeState* state);
    // Takes a NetworkEvent of one of this session's requests (true) and delivers its answer;
    // false for every other event. Network::Update calls it for the session's answers.
    virtual bool HandleEvent(const Event& event);

    // Called for every request before it is sent, once; returns the request to send (a derived
    // session adds commands and then calls this one).
    virtual ClientRequest* CreateSessionRequest(ClientRequest* request);
    // Called on every answer of a session request before it is delivered.
    virtual void HandleSessionResponse(ClientRequest* request);

    void SetSessionParameter(const String& name, const String& value);
    // Removes a session parameter; false when there was none.
    bool RemoveSessionParameter(const String& name);
    // The parameter's value, or the empty text.
    String GetSessionParameter(const String& name) const;
    const String& GetSessionId() const { return mFields.sid; }

    Network& GetNetwork() { return mNetwork; }

private:
    void SendBuilt(const ClientRequestPtr& request, uint64_t modeSerial, uint64_t stateSerial);

    Network& mNetwork;
    WireFormat::SessionFields mFields;
    // Position of each parameter in mFields.parameters, which keeps the order they are sent in.
    std::map<String, size_t> mParameterIndex;
    // Requests resent once after a new session id, by address of the shared request; an entry
    // lives only until that resend is answered.
    std::vector<const ClientRequest*> mRenewed;
};
