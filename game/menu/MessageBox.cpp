/*
 * Closes itself through its GUI system when the "okay" element acts; other element actions go to
 * the base dialog.
 */
#include "game/menu/MessageBox.h"

#include "platform/gui/GuiSystem.h"

const Du3::Rtti MessageBox::TYPE("MessageBox", &GuiDialog::TYPE);

void MessageBox::NotifyElementAction(GuiElement* element)
{
    if (element && element->HasID("okay")) {
        if (mpSystem)
            mpSystem->CloseDialog(this);
        return;
    }
    GuiDialog::NotifyElementAction(element);
}
