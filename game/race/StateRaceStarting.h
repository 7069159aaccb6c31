#pragma once

#include "platform/engine/ModeState.h"

class RaceMode;

// The base of a race's start state: a run about to start. The derived starting state notes the
// race time at which it was entered.
class StateRaceStarting : public ModeState {
public:
    static const Du3::Rtti TYPE; // "StateRaceStarting", base "ModeState"

    explicit StateRaceStarting(RaceMode* mode);
    const Du3::Rtti& GetType() const override;

    virtual RaceMode* GetMode() const;
    double GetStartTime() const { return mStartTime; }

protected:
    // Race time (seconds) when the start state was entered.
    double mStartTime = 0.0;
};
