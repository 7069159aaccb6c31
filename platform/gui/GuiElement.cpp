/*
 * Implements the element behaviour that does not depend on the kind: actions are passed up the
 * parent chain to the GUI system, hit testing uses the screen rectangle, and ids are compared. The
 * dialog lookup, the screen position and the shown state are each found by following mpParent
 * until it is null, so every level must have its parent set.
 */
#include "platform/gui/GuiElement.h"

#include "platform/gui/GuiContainer.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiSystem.h"

#include <strings.h>

const Du3::Rtti GuiElement::TYPE("GuiElement", nullptr);

GuiElement::GuiElement(GuiSystem* system, const String& id, float x, float y, float width, float height)
    : mpSystem(system), mID(id), mX(x), mY(y), mWidth(width), mHeight(height)
{
}

GuiElement::~GuiElement() = default;

void GuiElement::NotifyElementAction(GuiElement* element)
{
    // Only the root of a tree, which has no parent, hands the action to mpSystem. A root without a
    // system drops the action silently.
    if (mpParent)
        mpParent->NotifyElementAction(element);
    else if (mpSystem)
        mpSystem->NotifyElementAction(element);
}

GuiElement* GuiElement::HitTest(float x, float y)
{
    if (mInvisible || !IsInteractive())
        return nullptr;
    return GetScreenRect().Contains(x, y) ? this : nullptr;
}

void GuiElement::Draw(GuiPainter&, float) {}

// Ids of the description are compared without regard to ASCII letter case.
bool GuiElement::HasID(const String& id) const
{
    return strcasecmp(mID.c_str(), id.c_str()) == 0;
}

GuiDialog* GuiElement::GetDialog()
{
    for (GuiElement* element = this; element; element = element->mpParent)
        if (element->IsDerived(GuiDialog::TYPE))
            return static_cast<GuiDialog*>(element);
    return nullptr;
}

GuiRect GuiElement::GetScreenRect() const
{
    GuiRect rect{mX, mY, mWidth, mHeight};
    // Only positions add up, not sizes. An element at (0.1, 0.2) in a container at (0.3, 0.05) in
    // a dialog at (0, 0.4) ends at (0.4, 0.65) and keeps its own width and height.
    for (const GuiElement* parent = mpParent; parent; parent = parent->mpParent) {
        rect.x += parent->mX;
        rect.y += parent->mY;
    }
    return rect;
}

bool GuiElement::IsShown() const
{
    for (const GuiElement* element = this; element; element = element->mpParent)
        if (element->mInvisible)
            return false;
    return true;
}
