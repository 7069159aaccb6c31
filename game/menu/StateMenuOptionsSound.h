#pragma once

#include "game/menu/StateMenuMode.h"

// The sound options ("optionssound"): so far the dialog and its way back to the options.
class StateMenuOptionsSound : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuOptionsSound"

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyElementAction(GuiElement* element) override;
};
