#pragma once

#include "platform/engine/ModeState.h"

class Avatar;
class RaceMode;

// The base of the states that watch one skier and show its jumps: the take-off and landing
// events of the watched skier feed the jump panel.
class StateRaceWatcher : public ModeState {
public:
    static const Du3::Rtti TYPE; // "StateRaceWatcher", base "ModeState"

    explicit StateRaceWatcher(RaceMode* mode);
    const Du3::Rtti& GetType() const override;
    // A jump event of the watched skier: the landing time (race time in ms), whether it landed,
    // and the length (0 when negative). Every other event goes to the engine's handling.
    bool HandleEvent(const Event& event) override;

    virtual RaceMode* GetMode() const;
    Avatar* GetWatchedSkier() const { return mpWatchedSkier; }
    bool IsLanded() const { return mLanded; }
    double GetJumpLength() const { return mJumpLength; }
    int GetLandingTime() const { return mLandingTime; }
    GuiDialog* GetJumpPanel() const { return mpJumpPanel; }

protected:
    // The jump watch as a new run or replay starts it: no panel, on the ground, no jump.
    void ResetJumpWatch();

    GuiDialog* mpJumpPanel = nullptr;
    bool mLanded = true;
    double mJumpLength = 0.0;
    int mLandingTime = 0;
    Avatar* mpWatchedSkier = nullptr;
};
