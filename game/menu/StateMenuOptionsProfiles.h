#pragma once

#include "game/menu/StateMenuMode.h"

// The profiles ("profilesmenu", whose ProfileMenu lists them): the active profile named at the
// top, a new profile named in the box "profilenew" (a copy of the active one's settings without
// its identity), the active profile deleted after the box "profiledelete" asked (never the only
// one), and the ways to the player options and back to the options. Each change builds the dialog
// anew (deactivation, then activation).
class StateMenuOptionsProfiles : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuOptionsProfiles"
    // The longest profile name.
    static constexpr size_t kMaxNameLength = 32;

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyElementAction(GuiElement* element) override;
    void ForgetDialog() override;

    // The box naming a new profile while it is open; null otherwise.
    GuiDialog* GetSmallDialog() const { return mpSmallDialog; }

private:
    // Closes and opens the state's dialog again.
    void Refresh();
    // "okay" in the box "profilenew": the typed name becomes a new active profile.
    void AddNamedProfile();
    void DeleteActiveProfile();

    GuiDialog* mpSmallDialog = nullptr;
};
