#pragma once

#include "game/menu/StateMenuMode.h"

// The track selection ("trackselection"): so far the dialog, the way to the player options and back, to
// the play menu in an edition with online modes, else to the main menu.
class StateMenuTrackSelection : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuTrackSelection"

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyElementAction(GuiElement* element) override;
};
