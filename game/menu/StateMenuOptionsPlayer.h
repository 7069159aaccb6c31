#pragma once

#include "game/menu/StateMenuMode.h"

// The player options ("optionsplayer"): so far the dialog, the ways to the registration and to the
// account data (through the update check unless the developer switch is set or the client was
// found up to date), and back, to the track selection when entered from it, else to the options.
class StateMenuOptionsPlayer : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuOptionsPlayer"

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyElementAction(GuiElement* element) override;

private:
    bool mFromTrackSelection = false;
};
