#pragma once

#include "game/race/StateRaceRacing.h"

class RaceLiveMode;

// The live race's run: the shared racing state with the ghost skier beside the player, the
// online time, the radar and the player's keys each frame. The player's checkpoints start their
// split display; the player's stop stores or counts the run and leads to the result (or to the
// disqualification); the pause key pauses.
class StateRaceLiveRacing : public StateRaceRacing {
public:
    static const Du3::Rtti TYPE; // "StateRaceLiveRacing", base "StateRaceRacing"

    explicit StateRaceLiveRacing(RaceLiveMode* mode);
    const Du3::Rtti& GetType() const override;
    void Update(double dt) override;
    bool HandleEvent(const Event& event) override;
    // The shared racing activation, except that a run continued from the pause keeps its split
    // display and position; the online deadline taken over from the start (or the pause).
    void NotifyActivation(ModeState* previous) override;
    // The keys go back to the GUI; the developer's track position and the jump panel close.
    void NotifyDeactivation(ModeState* next) override;

    RaceLiveMode* GetLiveMode() const;
    int GetOnlineDeadline() const { return mOnlineDeadline; }
    void SetOnlineDeadline(int deadline) { mOnlineDeadline = deadline; }

private:
    int mOnlineDeadline = 0;
};
