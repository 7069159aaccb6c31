#pragma once

#include "platform/engine/ModeState.h"

class RaceLiveMode;

// The live race's start menu, where every race begins and returns between runs: no skier, no
// HUD, the race running, and the dialog "race_startmenu" with its two buttons. "race" saves the
// profile file and starts a run; "menu" leaves the race.
class StateRaceLiveStartMenu : public ModeState {
public:
    static const Du3::Rtti TYPE; // "StateRaceLiveStartMenu", base "ModeState"

    static constexpr const char* kDialog = "race_startmenu";

    explicit StateRaceLiveStartMenu(RaceLiveMode* mode);
    const Du3::Rtti& GetType() const override;
    void NotifyElementAction(GuiElement* element) override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyDeactivation(ModeState* next) override;

    RaceLiveMode* GetLiveMode() const;
    GuiDialog* GetDialog() const { return mpDialog; }
};
