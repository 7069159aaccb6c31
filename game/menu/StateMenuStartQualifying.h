#pragma once

#include "game/menu/StateMenuMode.h"

// The qualifying start (the box "networkbox"): asks the game server to open qualifying
// ("startqualifyingmode") and shows its answer; "okay" leads to the track selection, where the
// qualifying race starts. A login the server refuses (a wrong nickname or password) sends
// "cancel" to the login instead of the play menu.
class StateMenuStartQualifying : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuStartQualifying"

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    bool HandleEvent(const Event& event) override;
    void NotifyElementAction(GuiElement* element) override;
    void NotifyActivation(ModeState* previous) override;

    // True when the last answer refused the login.
    bool HasWrongLogin() const { return mWrongLogin; }

private:
    // The activation's work: the waiting box and the request.
    void Request();

    bool mWrongLogin = false;
};
