#pragma once

#include "game/race/StateRaceStarting.h"

class RaceLiveMode;

// The live race's start: the player's skier (and the ghost's) stand at the start with the HUD's
// names until the player presses the start key (the accelerate binding); the online time counts
// down meanwhile. The pause key (released) goes back to the start menu.
class StateRaceLiveStarting : public StateRaceStarting {
public:
    static const Du3::Rtti TYPE; // "StateRaceLiveStarting", base "StateRaceStarting"

    explicit StateRaceLiveStarting(RaceLiveMode* mode);
    const Du3::Rtti& GetType() const override;
    // The online time; then the start key, which starts the run and sets the racing state.
    void Update(double dt) override;
    // The release of the pause key: the start menu. With the developer switch the release of a
    // digit key sets that HUD layout.
    bool HandleEvent(const Event& event) override;
    // Builds the player skier from the profile, the ghost skier from the ghost run, the HUD, the
    // start signal; the online deadline 660 s from now.
    void NotifyActivation(ModeState* previous) override;
    void NotifyDeactivation(ModeState* next) override;

    RaceLiveMode* GetLiveMode() const;
    // Whole seconds of application time until which the run may be raced.
    int GetOnlineDeadline() const { return mOnlineDeadline; }
    // The key (scan code) that starts the run.
    int GetStartKey() const { return mStartKey; }

private:
    int mOnlineDeadline = 0;
    int mStartKey = 0;
};
