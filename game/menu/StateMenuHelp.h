#pragma once

#include "game/menu/StateMenuMode.h"

// The help ("help"): four pages of texts from the string table ("help_page%d_msg%d", up to five
// messages a page), chosen with the buttons "page0" to "page3".
class StateMenuHelp : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuHelp"
    static constexpr int kPageCount = 4;
    static constexpr int kMessagesPerPage = 5;

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    void NotifyActivation(ModeState* previous) override;
    void NotifyElementAction(GuiElement* element) override;

    // Shows page n: its button selected, its text in "message", the focus on the next page's
    // button (on "back" from page 3).
    void ShowPage(int page);
    int GetPage() const { return mPage; }

private:
    int mPage = 0;
};
