#pragma once

#include "game/menu/StateMenuMode.h"

// The qualifying start (the box "networkbox"): so far the box and its way back to the play menu.
class StateMenuStartQualifying : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuStartQualifying"

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyElementAction(GuiElement* element) override;
};
