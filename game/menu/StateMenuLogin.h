#pragma once

#include "game/menu/StateMenuMode.h"

// The login ("login"): so far the dialog, the way to the registration and back to the
// play menu.
class StateMenuLogin : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuLogin"

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyElementAction(GuiElement* element) override;
};
