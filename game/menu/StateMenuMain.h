#pragma once

#include "game/menu/StateMenuMode.h"

// The main menu ("mainmenu"): play, options, help, credits, the website and exit.
class StateMenuMain : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuMain"
    // The shutdown reasons.
    static constexpr const char* kExitReason = "MenuMode Exit";
    static constexpr const char* kWebsiteReason = "MenuMode Website";

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyElementAction(GuiElement* element) override;

private:
    void OpenWebsite(GuiElement* element);
};
