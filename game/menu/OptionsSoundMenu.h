#pragma once

#include "platform/gui/GuiDialog.h"

#include <array>

class GameProfile;
class GuiSlider;

// The sound options' dialog: five sliders over the active profile's volumes ("global", which is
// also the sound renderer's master volume, "avatar", "effects", "interface", "music") and "reset",
// which puts all five back to 0.8. Every action is passed on to the menu state after it has been
// stored (the sound state then sets the menu music's volume).
class OptionsSoundMenu : public GuiDialog {
public:
    static const Du3::Rtti TYPE; // "OptionsSoundMenu", base "GuiDialog"
    // The sliders in the order they are kept.
    static constexpr const char* kSliders[] = {"global", "avatar", "effects", "interface", "music"};

    using GuiDialog::GuiDialog;
    const Du3::Rtti& GetType() const override { return TYPE; }
    // Finds the sliders, sets them from the profile and gives "global" the focus.
    void Created() override;
    void NotifyElementAction(GuiElement* element) override;

private:
    // The sliders take the profile's volumes.
    void ShowVolumes(const GameProfile& profile);

    std::array<GuiSlider*, 5> mSliders{};
};
