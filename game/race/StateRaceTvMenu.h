#pragma once

#include "game/race/StateRaceTvMode.h"

// The TV race's menu "tvmenu": "batch" starts a job for the best run, "exit" ends the program.
// Entering it stops any recording.
class StateRaceTvMenu : public StateRaceTvMode {
public:
    static const Du3::Rtti TYPE; // "StateRaceTvMenu", base "StateRaceTvMode"

    explicit StateRaceTvMenu(RaceTvMode* mode);
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyDeactivation(ModeState* next) override;
    void NotifyElementAction(GuiElement* element) override;

    GuiDialog* GetDialog() const { return mpDialog; }
};
