#pragma once

#include "game/physics/RaceData.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/object/Rtti.h"
#include "runtime/LogCategory.h"

#include <string>

// What the game makes before its entry runs and destroys at exit: its log categories, its
// program-wide objects, the type records of the classes it never instantiates, and the requests
// for the stream factories of its streamable classes (entered into the factory table when
// Du3::Main::Initialize runs the foundation's initializers). The file is reached by nothing but
// its static initialisers, so the game library is linked whole.

// The log category "avatar" (threshold 2): the avatar builder's messages. The category "physics"
// is PhysicsLog() (game/physics/PhysicsLog.h); both are made before the program's entry runs.
LogCategory& AvatarLog();

// Type records of classes that are never instantiated; states and events are told apart by them.
extern const Du3::Rtti StateRaceLiveGetGhostType; // "StateRaceLiveGetGhost", base "ModeState"
extern const Du3::Rtti RaceStartEventType;        // "Du3.RaceStartEvent", base "Event"

// The player name the live race's friends states and the "queryplayers" and "setfriend"
// commands share; empty at start.
extern std::wstring FriendName;
// What the live race's friend state does with FriendName: 2 search players to add, 1 remove the
// friend, 0 once a player was chosen.
extern int FriendAction;
// The run the live race states hand on for a replay; empty at start, released at exit.
extern Du3::Pointer<RaceData> ReplayRaceData;
