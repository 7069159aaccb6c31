#pragma once

#include "platform/engine/ModeState.h"

class RaceLiveMode;

// The live race's state of the sending of a finished online run and its ranking. This program does not
// talk to the game server from the race yet: entering the state logs it and returns to the start
// menu.
class StateRaceLiveSendGame : public ModeState {
public:
    static const Du3::Rtti TYPE; // "StateRaceLiveSendGame", base "ModeState"

    explicit StateRaceLiveSendGame(RaceLiveMode* mode);
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;

    RaceLiveMode* GetLiveMode() const;
};
