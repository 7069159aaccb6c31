#pragma once

#include "platform/engine/ModeState.h"

class RaceLiveMode;

// A run that ended without a finish: the dialog "race_disqualified"; the player steers on for
// three seconds, then the race pauses. Replay, restart or back to the start menu.
class StateRaceLiveDisqualified : public ModeState {
public:
    static const Du3::Rtti TYPE; // "StateRaceLiveDisqualified", base "ModeState"

    // How long the player steers on (race seconds).
    static constexpr double kSteerOnTime = 3.0;

    explicit StateRaceLiveDisqualified(RaceLiveMode* mode);
    const Du3::Rtti& GetType() const override;
    void Update(double dt) override;
    void NotifyElementAction(GuiElement* element) override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyDeactivation(ModeState* next) override;

    RaceLiveMode* GetLiveMode() const;
    GuiDialog* GetDialog() const { return mpDialog; }
    double GetEndTime() const { return mEndTime; }

private:
    double mEndTime = 0.0;
};
