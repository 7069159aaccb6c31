#pragma once

#include "game/menu/SkierPreview.h"
#include "game/menu/StateMenuMode.h"

// The player options ("optionsplayer", with the advert HUD "ad_optionsplayer"): gender, suit and
// ski (stepped with wrap-around through the edition's choices), the suit's and its details' hues,
// each written into the active profile at once and shown on the skier preview; the ways to the
// registration and to the account data (through the update check unless the developer switch is
// set or the client was found up to date; "edit" is shown only where the edition lets the player
// change the account data), and back, to the track selection when entered from it, else to the
// options.
class StateMenuOptionsPlayer : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuOptionsPlayer"
    static constexpr const char* kHud = "ad_optionsplayer";

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    // The preview's swap, turn and update.
    void Update(double dt) override;
    void NotifyElementAction(GuiElement* element) override;
    void NotifyActivation(ModeState* previous) override;
    // The preview goes, then the HUD and the dialog.
    void NotifyDeactivation(ModeState* next) override;
    // The menu closed every dialog: the HUD handle and the preview go too.
    void ForgetDialog() override;

    const SkierLook& GetLook() const { return mLook; }
    const SkierPreview& GetPreview() const { return mPreview; }
    GuiDialog* GetHud() const { return mpHud; }
    bool IsFromTrackSelection() const { return mFromTrackSelection; }

private:
    // Steps a style through its choices, stores it and builds the skier anew.
    void StepStyle(int& style, int step, int choices, bool (GameProfile::*store)(int));

    SkierPreview mPreview;
    SkierLook mLook;
    bool mFromTrackSelection = false;
    GuiDialog* mpHud = nullptr;
};
