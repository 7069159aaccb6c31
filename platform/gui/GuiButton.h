#pragma once

#include "platform/gui/GuiText.h"

// A button with a label: a click is its action. A hold button also acts when it is pressed, so
// its owner can follow IsPressed (the turn buttons of the skier preview).
class GuiButton : public GuiText {
public:
    static const Du3::Rtti TYPE;
    using GuiText::GuiText;
    const Du3::Rtti& GetType() const override { return TYPE; }
    bool IsInteractive() const override { return true; }
    void Click() override;
    bool HandleKey(const GuiEvent& event) override;
    void Draw(GuiPainter& painter, float alpha) override;

    void SetImage(const String& name) { mImage = name; }
    const String& GetImage() const { return mImage; }
    void SetHold(bool hold) { mHold = hold; }
    bool IsHold() const { return mHold; }

protected:
    String mImage;
    bool mHold = false;
};

// A button with a value in its range (0 to 1 unless the description gives another), set by
// dragging, by a click at a point and by the arrow keys (steps of a twentieth of the range); each
// change is an action.
class GuiSlider : public GuiButton {
public:
    static const Du3::Rtti TYPE;
    using GuiButton::GuiButton;
    const Du3::Rtti& GetType() const override { return TYPE; }
    void Click() override {}
    bool HandleKey(const GuiEvent& event) override;
    void Drag(float x, float y) override;
    void Draw(GuiPainter& painter, float alpha) override;

    float GetValue() const { return mValue; }
    // Clamped to the range (a value that is not a number counts as the minimum); no action.
    void SetValue(float value);
    float GetMinimum() const { return mMinimum; }
    float GetMaximum() const { return mMaximum; }
    // False, the range unchanged, unless minimum < maximum (both finite); the value is clamped
    // into the new range.
    bool SetRange(float minimum, float maximum);

private:
    float mValue = 0;
    float mMinimum = 0, mMaximum = 1;
};

// A check box: a click toggles it, then acts.
class GuiCheckBox : public GuiButton {
public:
    static const Du3::Rtti TYPE;
    using GuiButton::GuiButton;
    const Du3::Rtti& GetType() const override { return TYPE; }
    void Click() override;
    void Draw(GuiPainter& painter, float alpha) override;

    bool IsChecked() const { return mChecked; }
    void SetChecked(bool checked) { mChecked = checked; }

private:
    bool mChecked = false;
};

// A radio button: selecting it deselects the other radios of its group in the same dialog (the
// group is the parent container unless the description names one), then acts.
class GuiRadio : public GuiButton {
public:
    static const Du3::Rtti TYPE;
    using GuiButton::GuiButton;
    const Du3::Rtti& GetType() const override { return TYPE; }
    void Click() override;
    void SetSelected(bool selected) override;

    void SetGroup(const String& group) { mGroup = group; }
    const String& GetGroup() const { return mGroup; }

private:
    String mGroup;
};

// A link: a text whose click is an action; the game opens its address.
class GuiAHref : public GuiButton {
public:
    static const Du3::Rtti TYPE;
    using GuiButton::GuiButton;
    const Du3::Rtti& GetType() const override { return TYPE; }

    void SetHref(const std::wstring& href) { mHref = href; }
    const std::wstring& GetHref() const { return mHref; }

private:
    std::wstring mHref;
};
