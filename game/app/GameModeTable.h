#pragma once

class Mode;
class RaceMode;

// The modes Game makes whose classes belong to other parts of the game: the live race, the TV
// race and the developer modes. Each entry is filled by the part that builds the class, from a
// static initialiser in that class's file (the game library is linked whole), for example
//   const bool gRegistered = (GameModeTable::Get().makeLiveRace = &MakeLiveRace, true);
// An entry left empty means the program has no such mode: Game logs one error, starts nothing
// and keeps its current mode. Tests put their own entries in and restore the table afterwards.
struct GameModeTable {
    // A new live race mode opened with (tournament id, track, weather, race kind); null when it
    // could not be opened, the entry having deleted what it made. The caller owns the mode.
    RaceMode* (*makeLiveRace)(int tournamentId, int track, int weather, int raceKind) = nullptr;
    // A new TV race mode for the tournament, opened on the track with weather 3 and race kind 1;
    // null when it could not be opened. The caller owns the mode.
    RaceMode* (*makeTvRace)(int tournamentId, int track) = nullptr;
    // New developer modes for the "initialmode" values "physicstestmode", "bonetestmode",
    // "ecotestmode" and "shadertestmode"; the caller owns them.
    Mode* (*makePhysicsTestMode)() = nullptr;
    Mode* (*makeBoneTestMode)() = nullptr;
    Mode* (*makeEcoTestMode)() = nullptr;
    Mode* (*makeShaderTestMode)() = nullptr;

    // The program's table. Its entries start empty before any static initialiser runs, so filling
    // them from one is safe in any order.
    static GameModeTable& Get()
    {
        static GameModeTable table;
        return table;
    }
};
