#pragma once

#include "game/menu/StateMenuMode.h"

// The account data ("editdata"): so far the dialog and its way back to the player options.
class StateMenuEditData : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuEditData"

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyElementAction(GuiElement* element) override;
};
