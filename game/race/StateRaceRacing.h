#pragma once

#include "game/race/StateRaceWatcher.h"

// The base of a race's running state: the viewed skier's run with its split times, the second
// skier (a ghost) beside it. Its activation hands the keys to the race (the engine's racing
// switch is cleared, so the GUI takes no keys); the derived racing state sets the switch again
// when it is left.
class StateRaceRacing : public StateRaceWatcher {
public:
    static const Du3::Rtti TYPE; // "StateRaceRacing", base "StateRaceWatcher"

    // The developer's track-position panel.
    static constexpr const char* kTrackPositionPanel = "trackpos";

    explicit StateRaceRacing(RaceMode* mode);
    const Du3::Rtti& GetType() const override;
    // The race panels for the viewed skier at its race time, then the jump panel.
    void Update(double dt) override;
    // Racing switch off, split times from the start, the jump watch reset, the viewed skier
    // watched; under the developer switch the track-position panel opens.
    void NotifyActivation(ModeState* previous) override;

    Avatar* GetSecondSkier() const { return mpSecondSkier; }
    void SetSecondSkier(Avatar* skier) { mpSecondSkier = skier; }
    int GetSplitCounter() const { return mSplitCounter; }
    int GetSplitStart() const { return mSplitStart; }
    GuiDialog* GetTrackPositionPanel() const { return mpTrackPositionPanel; }

protected:
    int mPositionShown = 0;
    // Race time (ms) at which the split display began.
    int mSplitStart = 0;
    // The last checkpoint whose split display is over; -1 before the first.
    int mSplitCounter = -1;
    Avatar* mpSecondSkier = nullptr;
    GuiDialog* mpTrackPositionPanel = nullptr;
};
