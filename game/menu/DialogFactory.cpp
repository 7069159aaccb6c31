/*
 * Reads and checks a game dialog's id, width and height from its XML element through
 * AttributeChecker.
 */
#include "game/menu/DialogFactory.h"

#include "platform/engine/AttributeChecker.h"

namespace {

// The float range the sizes may take.
constexpr float kLargest = 3.4028235e38f;

}

bool ReadDialogAttributes(const TiXmlElement* element, String& id, float& width, float& height)
{
    AttributeChecker check(element);
    // The outputs are reset first, so a missing optional height stays 0.
    id = String();
    width = 0.0f;
    height = 0.0f;
    check.ReadString("id", id, true);
    check.ReadFloat("height", height, false, -kLargest, kLargest);
    check.ReadFloat("width", width, true, -kLargest, kLargest);
    return !check.CheckForErrors();
}
