#pragma once

#include "platform/engine/ModeState.h"

class RaceLiveMode;

// The live race's state of the download of a run to watch. This program does not
// talk to the game server from the race yet: entering the state logs it and returns to the start
// menu.
class StateRaceLiveGetReplay : public ModeState {
public:
    static const Du3::Rtti TYPE; // "StateRaceLiveGetReplay", base "ModeState"

    explicit StateRaceLiveGetReplay(RaceLiveMode* mode);
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;

    RaceLiveMode* GetLiveMode() const;
};
