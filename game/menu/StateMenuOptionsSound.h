#pragma once

#include "game/menu/StateMenuMode.h"

// The sound options ("optionssound", whose OptionsSoundMenu edits the volumes): the menu music
// follows the music volume, and back to the options. Every action goes on to the default handling.
class StateMenuOptionsSound : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuOptionsSound"

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyElementAction(GuiElement* element) override;
};
