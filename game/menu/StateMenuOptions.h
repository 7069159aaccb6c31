#pragma once

#include "game/menu/StateMenuMode.h"

// The options menu ("optionsmenu"): profiles, player, sound and controls; "back" saves the
// profile file.
class StateMenuOptions : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuOptions"

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyElementAction(GuiElement* element) override;
};
