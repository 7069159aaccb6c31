#pragma once

#include "platform/foundation/object/Rtti.h"
#include "platform/gui/GuiTypes.h"
#include "runtime/String.h"

#include <tinyxml.h>

#include <string>

class GuiContainer;
class GuiDialog;
class GuiPainter;
class GuiSystem;

// The base of every GUI element: an id, a rectangle relative to its parent (GUI screen space,
// see GuiRect), the flags the game sets (invisible, ghosted, selected, focus, held), a colour and
// the parent it belongs to. Elements belong to their parent container; dialogs to the system.
class GuiElement {
public:
    static const Du3::Rtti TYPE;

    GuiElement(GuiSystem* system, const String& id, float x, float y, float width, float height);
    GuiElement(const GuiElement&) = delete;
    GuiElement& operator=(const GuiElement&) = delete;

    // The virtual operations keep the engine's slot order: the type record, Created, the
    // destructor, BroadcastLayoutComplete, NotifyElementAction, then the rest (a dialog adds
    // GetText after them).
    // The element's type record; IsDerived walks its bases.
    virtual const Du3::Rtti& GetType() const { return TYPE; }
    bool IsDerived(const Du3::Rtti& type) const { return GetType().IsDerived(type); }
    // Called once, after the element and everything below it has been built.
    virtual void Created() {}
    virtual ~GuiElement();
    // Called after the dialog holding the element has been placed; containers pass it on.
    virtual void BroadcastLayoutComplete() {}
    // Receives the action of the element itself or of an element below it; the default passes
    // it to the parent, and a dialog without parent to the GUI system.
    virtual void NotifyElementAction(GuiElement* element);
    // The element below the point (screen space) that takes the pointer; null for none.
    virtual GuiElement* HitTest(float x, float y);
    // Whether the element takes the keyboard focus and pointer clicks.
    virtual bool IsInteractive() const { return false; }
    // What a click (or Return on the focused element) does; the default does nothing.
    virtual void Click() {}
    // A key pressed while the element has the focus; true when it was used.
    virtual bool HandleKey(const GuiEvent&) { return false; }
    // Typed characters while the element has the focus; true when they were used.
    virtual bool HandleText(const std::wstring&) { return false; }
    // The pointer moved while the element is held (a slider follows it).
    virtual void Drag(float /*x*/, float /*y*/) {}
    // Advances time-dependent content (application time, seconds).
    virtual void Update(double /*time*/) {}
    // Draws the element (and its children) with the dialog's opacity.
    virtual void Draw(GuiPainter& painter, float alpha);

    bool HasID(const String& id) const;
    const String& GetID() const { return mID; }
    GuiSystem* GetSystem() const { return mpSystem; }
    GuiContainer* GetParent() const { return mpParent; }
    void SetParent(GuiContainer* parent) { mpParent = parent; }
    // The nearest dialog holding the element (itself for a dialog); null for a free element.
    GuiDialog* GetDialog();

    float GetX() const { return mX; }
    float GetY() const { return mY; }
    float GetWidth() const { return mWidth; }
    float GetHeight() const { return mHeight; }
    void SetPosition(float x, float y) { mX = x; mY = y; }
    void SetSize(float width, float height) { mWidth = width; mHeight = height; }
    // The rectangle in screen space (the parents' positions added).
    GuiRect GetScreenRect() const;

    bool IsInvisible() const { return mInvisible; }
    void SetInvisible(bool invisible) { mInvisible = invisible; }
    // Visible itself and every parent visible.
    bool IsShown() const;
    bool IsGhosted() const { return mGhosted; }
    void SetGhosted(bool ghosted) { mGhosted = ghosted; }
    bool IsSelected() const { return mSelected; }
    virtual void SetSelected(bool selected) { mSelected = selected; }
    bool HasFocus() const { return mFocus; }
    void SetFocusFlag(bool focus) { mFocus = focus; }
    bool IsHovered() const { return mHover; }
    void SetHoverFlag(bool hover) { mHover = hover; }
    // True while the pointer button holds the element down.
    bool IsPressed() const { return mHeld; }
    void SetHeldFlag(bool held) { mHeld = held; }
    const ColorRGBA& GetColor() const { return mColor; }
    void SetColor(const ColorRGBA& color) { mColor = color; }
    bool IsCreated() const { return mCreated; }
    void MarkCreated() { mCreated = true; }

protected:
    GuiSystem* mpSystem;
    GuiContainer* mpParent = nullptr;
    String mID;
    float mX, mY, mWidth, mHeight;
    ColorRGBA mColor = ColorRGBA::White();
    bool mInvisible = false;
    bool mGhosted = false;
    bool mSelected = false;
    bool mFocus = false;
    bool mHover = false;
    bool mHeld = false;
    bool mCreated = false;
};
