#pragma once

#include "platform/engine/ModeState.h"

class RaceLiveMode;

// The live race's state of the friends list's request (searching or removing a friend). This program does not
// talk to the game server from the race yet: entering the state logs it and returns to the start
// menu.
class StateRaceLiveFriend : public ModeState {
public:
    static const Du3::Rtti TYPE; // "StateRaceLiveFriend", base "ModeState"

    explicit StateRaceLiveFriend(RaceLiveMode* mode);
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;

    RaceLiveMode* GetLiveMode() const;
};
