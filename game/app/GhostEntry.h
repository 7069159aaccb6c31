#pragma once

#include "runtime/TArray.h"

#include <string>

// One line of a ghost, ranking or friends list from the game server: a rank below 1 and a time
// below 1 mean none.
struct GhostEntry {
    int rank = 0;
    std::wstring name;
    int time = 0; // the run's race time, milliseconds
};

// A growable list of entries (room for one at first, then growing by the larger of one entry and
// a tenth); access is clamped to the entries there are.
class GhostEntryList : public TArray<GhostEntry> {
public:
    GhostEntryList() : TArray<GhostEntry>(1, 1) {}
};
