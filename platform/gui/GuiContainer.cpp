/*
 * Owns its child elements through unique_ptr and passes layout, update, hit testing and drawing on
 * to them. Drawing runs from first to last, so later children cover earlier ones, and hit testing
 * runs from last to first, so the topmost child that answers wins. An invisible container neither
 * draws nor hits, but Update still reaches every child.
 */
#include "platform/gui/GuiContainer.h"

#include "runtime/Log.h"

const Du3::Rtti GuiContainer::TYPE("GuiContainer", &GuiElement::TYPE);

GuiContainer::~GuiContainer() = default;

void GuiContainer::BroadcastLayoutComplete()
{
    for (const std::unique_ptr<GuiElement>& child : mChildren)
        child->BroadcastLayoutComplete();
}

GuiElement* GuiContainer::HitTest(float x, float y)
{
    if (mInvisible)
        return nullptr;
    for (auto child = mChildren.rbegin(); child != mChildren.rend(); ++child)
        if (GuiElement* hit = (*child)->HitTest(x, y))
            return hit;
    return nullptr;
}

void GuiContainer::Update(double time)
{
    for (const std::unique_ptr<GuiElement>& child : mChildren)
        child->Update(time);
}

void GuiContainer::Draw(GuiPainter& painter, float alpha)
{
    if (mInvisible)
        return;
    for (const std::unique_ptr<GuiElement>& child : mChildren)
        if (!child->IsInvisible())
            child->Draw(painter, alpha);
}

bool GuiContainer::AddChild(GuiElement* child)
{
    if (!child)
        return false;
    // Adding the container to itself is refused, and a child that already has a parent stays with
    // that parent.
    if (child->GetParent() || child == this) {
        LogError("GuiContainer: element '%s' already has a parent", child->GetID().c_str());
        return false;
    }
    child->SetParent(this);
    // The vector takes ownership, so destroying the container deletes its children.
    mChildren.emplace_back(child);
    return true;
}

bool GuiContainer::RemoveChild(GuiElement* child)
{
    for (auto it = mChildren.begin(); it != mChildren.end(); ++it) {
        if (it->get() == child) {
            // Erasing destroys the unique_ptr and deletes the child, so the caller's pointer
            // dangles after a true result.
            mChildren.erase(it);
            return true;
        }
    }
    return false;
}

GuiElement* GuiContainer::GetChild(int index) const
{
    return (index >= 0 && index < GetChildCount()) ? mChildren[size_t(index)].get() : nullptr;
}

GuiElement* GuiContainer::GetElementByID(const String& id, const Du3::Rtti& type)
{
    GuiElement* found = nullptr;
    ForEach([&](GuiElement* element) {
        // ForEach cannot stop early, so the !found test keeps the first match in depth-first
        // order.
        if (!found && element->HasID(id) && element->IsDerived(type))
            found = element;
    });
    return found;
}
