#include "game/app/GameSession.h"

GameSession::GameSession(Network& network) : Session(network) {}

GameSession::~GameSession() = default;
