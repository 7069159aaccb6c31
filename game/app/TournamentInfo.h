#pragma once

#include "runtime/String.h"

#include <string>

// One entry of the tournament list the game server hands out with "starttournamentmode". The
// server fills the numbers as docs/game-server-protocol.md tells; the game reads the first two
// and the name.
struct TournamentInfo {
    String id;       // the tournament id in decimal
    int first = 0;   // 1 while the tournament is open
    int second = 0;  // 1 when it is locked for this player
    std::wstring name;
    int third = 0;   // the track id
    int fourth = 0;  // the weather
    int fifth = 0;   // the runs this player has sent
};
