#pragma once

#include "platform/engine/ModeState.h"

class RaceMode;

// The notice that the machine draws the race too slowly: the race pauses under the dialog
// "race_badperformance", whose "menu" leads back to the menu.
class StateRaceBadPerformance : public ModeState {
public:
    static const Du3::Rtti TYPE; // "StateRaceBadPerformance", base "ModeState"

    explicit StateRaceBadPerformance(RaceMode* mode);
    const Du3::Rtti& GetType() const override;
    void NotifyElementAction(GuiElement* element) override;
    // No HUD, the race paused, the dialog open.
    void NotifyActivation(ModeState* previous) override;
    // Closes the dialog.
    void NotifyDeactivation(ModeState* next) override;

    virtual RaceMode* GetMode() const;
    GuiDialog* GetDialog() const { return mpDialog; }
};
