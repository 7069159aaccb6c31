#pragma once

#include "platform/gui/GuiElement.h"

#include <memory>
#include <vector>

// An element holding further elements, drawn and hit in their order (later ones on top).
class GuiContainer : public GuiElement {
public:
    static const Du3::Rtti TYPE;
    using GuiElement::GuiElement;
    ~GuiContainer() override;
    const Du3::Rtti& GetType() const override { return TYPE; }
    void BroadcastLayoutComplete() override;
    GuiElement* HitTest(float x, float y) override;
    void Update(double time) override;
    void Draw(GuiPainter& painter, float alpha) override;

    // Takes the child over (appended last); false for null or for a child that already has a
    // parent (which keeps it).
    bool AddChild(GuiElement* child);
    // Deletes the child; false when it is not a child here.
    bool RemoveChild(GuiElement* child);
    int GetChildCount() const { return static_cast<int>(mChildren.size()); }
    GuiElement* GetChild(int index) const;
    // The first element with the id below this one (depth first, in order); null for none. With a
    // type, only elements derived from it count.
    GuiElement* GetElementByID(const String& id, const Du3::Rtti& type = GuiElement::TYPE);
    // Calls visit for every element below this one, depth first, in order.
    template <class Visit> void ForEach(Visit&& visit)
    {
        for (const std::unique_ptr<GuiElement>& child : mChildren) {
            visit(child.get());
            if (child->IsDerived(GuiContainer::TYPE))
                static_cast<GuiContainer*>(child.get())->ForEach(visit);
        }
    }

protected:
    std::vector<std::unique_ptr<GuiElement>> mChildren;
};
