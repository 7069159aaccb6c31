#pragma once

#include "game/menu/StateMenuMode.h"

// The profiles ("profilesmenu"): so far the dialog, the way to the player options and back to
// the options.
class StateMenuOptionsProfiles : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuOptionsProfiles"

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyElementAction(GuiElement* element) override;
};
