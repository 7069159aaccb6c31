#pragma once

#include "game/menu/StateMenuMode.h"

// The play menu ("playmenu") of an edition with online modes: training, qualifying and the
// tournament ("challenge"). Online races go through the update check unless the developer switch
// is set or this run found the client up to date, and through the login when the profile is not
// registered.
class StateMenuPlay : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuPlay"

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyElementAction(GuiElement* element) override;

private:
    void StartOnline(int raceKind);
};
