#pragma once

#include "game/menu/SkierPreview.h"
#include "game/menu/StateMenuMode.h"

// The base of the menu states that show the player's skier (the player options and the track
// selection): the skier preview in the dialog's model "skier", the look it shows and the advert
// HUD the state opens beside its dialog. The state's type record names StateMenuMode as its base.
class StateMenuWithSkier : public StateMenuMode {
public:
    using StateMenuMode::StateMenuMode;
    // The preview's swap, turn and update.
    void Update(double dt) override;
    // The preview goes, then the HUD and the dialog.
    void NotifyDeactivation(ModeState* next) override;
    // The menu closed every dialog: the HUD handle and the preview go too.
    void ForgetDialog() override;

    const SkierLook& GetLook() const { return mLook; }
    const SkierPreview& GetPreview() const { return mPreview; }
    GuiDialog* GetHud() const { return mpHud; }

protected:
    // Opens the state's advert HUD (centred, 0.02 from the edges); the menu's background advert
    // is hidden while it shows.
    void OpenHud(const String& name);
    // Shows or hides the menu's background advert (when it is open).
    void ShowBackgroundAdvert(bool shown);
    // Reads the active profile's look and shows it in the state's dialog; false without a game or
    // profile.
    bool ShowProfileLook();

    SkierPreview mPreview;
    SkierLook mLook;
    GuiDialog* mpHud = nullptr;
};
