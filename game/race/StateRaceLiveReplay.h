#pragma once

#include "game/race/StateRaceReplay.h"

class RaceLiveMode;

// The live race's replay: the run just raced beside its ghost, or the run handed on in
// ReplayRaceData (from the start menu or a download), with the dialog "replay" to restart, pause
// and leave.
class StateRaceLiveReplay : public StateRaceReplay {
public:
    static const Du3::Rtti TYPE; // "StateRaceLiveReplay", base "StateRaceReplay"

    explicit StateRaceLiveReplay(RaceLiveMode* mode);
    const Du3::Rtti& GetType() const override;
    // The shared replay, then the radar.
    void Update(double dt) override;
    bool HandleEvent(const Event& event) override;
    void NotifyElementAction(GuiElement* element) override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyDeactivation(ModeState* next) override;

    RaceLiveMode* GetLiveMode() const;
    GuiDialog* GetDialog() const { return mpDialog; }

private:
    void Pause();
    void Resume();
};
