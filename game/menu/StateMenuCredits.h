#pragma once

#include "game/menu/StateMenuMode.h"

// The credits ("credits"): the dialog runs its animation up the screen; its end, "back" or a key
// release (not of input device 1, the mouse) returns to the main menu.
class StateMenuCredits : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuCredits"

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    void Update(double dt) override;
    bool HandleEvent(const Event& event) override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyElementAction(GuiElement* element) override;
};
