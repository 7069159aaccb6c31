#pragma once

#include "platform/network/Session.h"

// The game's session with the game server, which Game owns. It adds the game's own handling to
// the engine's session: the server commands' builders and answer parsers and the statistics that
// ride along with each request.
class GameSession : public Session {
public:
    // Sends over the network, which must outlive the session.
    explicit GameSession(Network& network);
    ~GameSession() override;
};
