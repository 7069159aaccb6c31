#pragma once

#include "platform/gui/GuiDialog.h"
#include "runtime/String.h"

#include <tinyxml.h>

class GuiSystem;

// The attributes the game's own dialog kinds carry in the GUI description: "id" (required),
// "width" (required) and "height" (optional, 0), floats within the float range. False, after the
// checker has logged every problem (an unexpected attribute included), when any is wrong.
bool ReadDialogAttributes(const TiXmlElement* element, String& id, float& width, float& height);

// The element factory the game's dialog classes share (GuiSystem::RegisterElementFactory): the
// dialog of the class at 0, 0 with the description's id and size; null when the attributes are
// not acceptable.
template <class Dialog> GuiElement* MakeGameDialog(GuiSystem* system, TiXmlElement* element)
{
    String id;
    float width = 0, height = 0;
    if (!element || !ReadDialogAttributes(element, id, width, height))
        return nullptr;
    return new Dialog(system, id, 0.0f, 0.0f, width, height);
}
