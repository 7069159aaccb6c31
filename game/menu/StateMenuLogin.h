#pragma once

#include "game/menu/StateMenuMode.h"

// The login ("login"): the nickname and the password of an account, stored in the active
// profile as the two hashes of the password (never the typed text), then on to the race start
// of the chosen kind, where the server judges the login. "register" leads to the registration.
class StateMenuLogin : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuLogin"

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyElementAction(GuiElement* element) override;

private:
    void LogIn();
};
