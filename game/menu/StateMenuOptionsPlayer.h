#pragma once

#include "game/menu/StateMenuWithSkier.h"

// The player options ("optionsplayer", with the advert HUD "ad_optionsplayer"): gender, suit and
// ski (stepped with wrap-around through the edition's choices), the suit's and its details' hues,
// each written into the active profile at once and shown on the skier preview; the ways to the
// registration and to the account data (through the update check unless the developer switch is
// set or the client was found up to date; "edit" is shown only where the edition lets the player
// change the account data), and back, to the track selection when entered from it, else to the
// options.
class StateMenuOptionsPlayer : public StateMenuWithSkier {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuOptionsPlayer"
    static constexpr const char* kHud = "ad_optionsplayer";

    using StateMenuWithSkier::StateMenuWithSkier;
    const Du3::Rtti& GetType() const override;
    void NotifyElementAction(GuiElement* element) override;
    void NotifyActivation(ModeState* previous) override;

    bool IsFromTrackSelection() const { return mFromTrackSelection; }

private:
    // Steps a style through its choices, stores it and builds the skier anew.
    void StepStyle(int& style, int step, int choices, bool (GameProfile::*store)(int));

    bool mFromTrackSelection = false;
};
