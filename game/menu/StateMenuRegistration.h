#pragma once

#include "game/menu/StateMenuMode.h"

// The registration ("agb", then "registration"): so far the terms and the way back, to the login when
// entered from it, else to the player options.
class StateMenuRegistration : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuRegistration"

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyElementAction(GuiElement* element) override;

private:
    bool mFromLogin = false;
};
