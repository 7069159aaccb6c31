#pragma once

#include "game/menu/StateMenuMode.h"

// The update check before an online race (the box "networkbox"): so far the box and its way
// back to the state it was entered from. It keeps the result of the run's last check (an
// UpdateQuery state; 0 while none has ended), which lets the play menu skip the check once the
// client was found up to date.
class StateMenuUpdater : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuUpdater"

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyElementAction(GuiElement* element) override;

    int GetLastCheck() const { return mLastCheck; }
    void SetLastCheck(int state) { mLastCheck = state; }

private:
    int mLastCheck = 0;
    ModeState* mpCameFrom = nullptr;
};
