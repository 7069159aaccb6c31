#pragma once

#include "platform/gui/GuiDialog.h"

// A message the player confirms: "okay" closes the box (faded out) and goes no further; every
// other action of its elements is passed on to the menu state.
class MessageBox : public GuiDialog {
public:
    static const Du3::Rtti TYPE; // "MessageBox", base "GuiDialog"

    using GuiDialog::GuiDialog;
    const Du3::Rtti& GetType() const override { return TYPE; }
    void NotifyElementAction(GuiElement* element) override;
};
