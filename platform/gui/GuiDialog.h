#pragma once

#include "platform/gui/GuiContainer.h"

#include <string>

// A dialog: a container opened by name from the GUI description, with the operations the game
// uses on its elements by id. The element operations take the type the element must have (any
// element by default) and answer false when the dialog holds no such element.
class GuiDialog : public GuiContainer {
public:
    static const Du3::Rtti TYPE;
    using GuiContainer::GuiContainer;
    const Du3::Rtti& GetType() const override { return TYPE; }
    void NotifyElementAction(GuiElement* element) override;
    void Draw(GuiPainter& painter, float alpha) override;

    // The label an element gets while it is built inside this dialog, from its id and the text
    // of its description (a string-table key or a literal): the GUI system's persistent texts
    // first, then the key's translation, else the text itself. Derived dialogs answer their own.
    virtual std::wstring GetText(const String& id, const String& text);

    bool SetText(const String& id, const std::wstring& text, const Du3::Rtti& type = GuiElement::TYPE);
    // A number with at least digits digits and a suffix ("25 m").
    bool SetText(const String& id, int number, int digits, const std::wstring& suffix,
                 const Du3::Rtti& type = GuiElement::TYPE);
    // The current text of a text element; empty when there is none.
    std::wstring GetElementText(const String& id);
    bool SetColor(const String& id, const ColorRGBA& color, const Du3::Rtti& type = GuiElement::TYPE);
    bool SetImage(const String& id, const String& graphic, const Du3::Rtti& type = GuiElement::TYPE);
    bool SetInvisible(const String& id, bool invisible, const Du3::Rtti& type = GuiElement::TYPE);
    bool SetGhosted(const String& id, bool ghosted, const Du3::Rtti& type = GuiElement::TYPE);
    bool SetSelected(const String& id, bool selected, const Du3::Rtti& type = GuiElement::TYPE);
    bool IsSelected(const String& id);
    bool SetChecked(const String& id, bool checked);
    bool IsChecked(const String& id);
    // The slider's value, clamped to its range.
    bool SetValue(const String& id, float value);
    float GetValue(const String& id);
    // Gives the keyboard focus to the element (the system's own spelling); false when it cannot
    // take it.
    bool SetFokus(const String& id);
    // The element with the focus; null for none.
    GuiElement* GetFokus();
    // Moves the focus to the next (or previous) element that takes it, wrapping around.
    void MoveFocus(bool backwards);

    // Places the dialog on the screen: horizontal 0 left, 1 centre, 2 right; vertical 0 top,
    // 1 centre, 2 bottom; margin (screen space) kept from the edges it is aligned to. Other values
    // keep the position of the description on that axis.
    void SetPosition(int horizontal, int vertical, float margin);
    // The element forms still apply to the dialog itself.
    using GuiElement::SetPosition;
    using GuiElement::SetColor;
    using GuiElement::SetInvisible;
    using GuiElement::SetGhosted;
    using GuiElement::SetSelected;
    using GuiElement::IsSelected;

    // True while the dialog runs its animation (opened in the animated mode).
    bool IsAnimating() const { return mAnimated; }
    // True once the animation has run to its end at the application time.
    bool IsAnimatorDone(double time) const { return mAnimated && time >= mAnimationStart + mAnimationLength; }
    void StartAnimation(double start, double length);
    double GetAnimationStart() const { return mAnimationStart; }
    double GetAnimationLength() const { return mAnimationLength; }
    void SetAnimationLength(double seconds) { mAnimationLength = seconds; }
    // Draws the outline of every element as well.
    void ShowWireframe(bool show) { mWireframe = show; }
    bool IsWireframe() const { return mWireframe; }
    // Modal: while it is the top dialog, no dialog below gets input.
    bool IsModal() const { return mModal; }
    void SetModal(bool modal) { mModal = modal; }
    // The dialog's name in the GUI description.
    const String& GetName() const { return mName; }
    void SetName(const String& name) { mName = name; }
    // True while the dialog and its elements are being built (labels come from GetText then).
    bool IsBuilding() const { return mBuilding; }
    void SetBuilding(bool building) { mBuilding = building; }
    // The buttons that Return and Escape click when the focused element does not take the key
    // (ids; empty for none).
    const String& GetConfirmButton() const { return mConfirmButton; }
    const String& GetCancelButton() const { return mCancelButton; }
    void SetKeyButtons(const String& confirm, const String& cancel)
    {
        mConfirmButton = confirm;
        mCancelButton = cancel;
    }
    // The focus goes to the first element that takes input and is shown and not ghosted (the one
    // Tab reaches first); false when there is none.
    bool FocusFirst();

protected:
    GuiElement* Find(const String& id, const Du3::Rtti& type) { return GetElementByID(id, type); }

    String mName;
    bool mAnimated = false;
    double mAnimationStart = 0;
    double mAnimationLength = 10;
    bool mWireframe = false;
    bool mModal = false;
    bool mBuilding = false;
    String mConfirmButton;
    String mCancelButton;
};

// A heads-up panel: a dialog drawn below every dialog that takes no input.
class GuiHUD : public GuiDialog {
public:
    static const Du3::Rtti TYPE;
    using GuiDialog::GuiDialog;
    const Du3::Rtti& GetType() const override { return TYPE; }
};
