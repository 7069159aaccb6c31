/*
 * Implements the button family. GuiButton acts on a click or on a press of Return or Space, and
 * the slider, check box and radio change what a click or key does and how they are drawn; each
 * change ends in NotifyElementAction. Face colours come from the GUI system's named colours by
 * state, through FaceColor. The label is drawn by DrawLines with mColor swapped for the duration
 * of the call. A radio keeps its group exclusive by walking its parent or dialog and clearing the
 * selection of the other radios in the same group.
 */
#include "platform/gui/GuiButton.h"

#include "platform/engine/Keys.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiPainter.h"
#include "platform/gui/GuiSystem.h"

#include <algorithm>
#include <cmath>

// Each type record names its parent's, so a slider is also derived from GuiButton and GuiText.
const Du3::Rtti GuiButton::TYPE("GuiButton", &GuiText::TYPE);
const Du3::Rtti GuiSlider::TYPE("GuiSlider", &GuiButton::TYPE);
const Du3::Rtti GuiCheckBox::TYPE("GuiCheckBox", &GuiButton::TYPE);
const Du3::Rtti GuiRadio::TYPE("GuiRadio", &GuiButton::TYPE);
const Du3::Rtti GuiAHref::TYPE("GuiAHref", &GuiButton::TYPE);

void GuiButton::Click()
{
    NotifyElementAction(this);
}

bool GuiButton::HandleKey(const GuiEvent& event)
{
    // Only presses of Return or Space click; releases and other keys return false and leave the
    // key unhandled.
    if (!event.down || (event.keyCode != Key::Return && event.keyCode != Key::Space))
        return false;
    Click();
    return true;
}

// The colour a button's face is drawn with: the GUI's colours for its states.
static ColorRGBA FaceColor(GuiSystem* system, const GuiElement& element)
{
    // The order of the tests sets the priority: ghosted wins over pressed and selected.
    if (element.IsGhosted())
        return system->GetColor("ghosted");
    if (element.IsPressed() || element.IsSelected())
        return system->GetColor("selected");
    return system->GetColor("button");
}

void GuiButton::Draw(GuiPainter& painter, float alpha)
{
    const GuiRect rect = GetScreenRect();
    ColorRGBA face = FaceColor(mpSystem, *this);
    // The draw alpha fades the face on top of the colour's own alpha.
    face.a *= alpha;
    if (!mImage.IsEmpty()) {
        // A picture's clear parts would hide the selection: a selected picture button stands on
        // a half-opaque "selected" panel.
        if (mSelected && !mGhosted) {
            ColorRGBA mark = mpSystem->GetColor("selected");
            mark.a *= 0.5f * alpha;
            painter.FillRect(rect, mark);
        }
        painter.DrawImage(rect, mImage, face);
    } else
        painter.FillRect(rect, face);
    // mColor is swapped for the hover colour only around DrawLines and then restored, so the
    // element keeps its own colour after the draw.
    const ColorRGBA saved = mColor;
    // A selected button (the radio chosen in its group, the page shown) carries a white label on
    // its darker face, so that it cannot pass for one of the others.
    if ((mHover || (mSelected && mImage.IsEmpty())) && !mGhosted)
        mColor = mpSystem->GetColor("hover");
    DrawLines(painter, alpha, true);
    mColor = saved;
    if (mFocus)
        painter.OutlineRect(rect, mpSystem->GetColor("focus"));
}

void GuiSlider::SetValue(float value)
{
    // NaN fails every comparison and would slip through clamp, so it is replaced by the minimum.
    mValue = std::isnan(value) ? mMinimum : std::clamp(value, mMinimum, mMaximum);
}

bool GuiSlider::SetRange(float minimum, float maximum)
{
    // Equal bounds are refused along with non-finite ones, which keeps maximum minus minimum
    // positive, since Draw divides by it.
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(minimum < maximum))
        return false;
    mMinimum = minimum;
    mMaximum = maximum;
    // The old value is re-clamped into the new range.
    SetValue(mValue);
    return true;
}

bool GuiSlider::HandleKey(const GuiEvent& event)
{
    if (!event.down || (event.keyCode != Key::Left && event.keyCode != Key::Right))
        return false;
    // Each press moves a twentieth of the range, so a range of 0 to 1 gives 0.05; at the ends
    // SetValue clamps, but an action is still sent.
    const float step = (mMaximum - mMinimum) * 0.05f;
    SetValue(mValue + (event.keyCode == Key::Right ? step : -step));
    NotifyElementAction(this);
    return true;
}

void GuiSlider::Drag(float x, float)
{
    const GuiRect rect = GetScreenRect();
    // The pointer's x becomes a fraction across the slider, clamped to 0..1, and a zero-width
    // slider takes the minimum; for example, rect.x 0.2, width 0.4 and x 0.3 give a fraction of
    // 0.25 and a value of 0.25 in the range 0 to 1.
    const float fraction = rect.width > 0 ? std::clamp((x - rect.x) / rect.width, 0.0f, 1.0f) : 0.0f;
    SetValue(mMinimum + (mMaximum - mMinimum) * fraction);
    NotifyElementAction(this);
}

void GuiSlider::Draw(GuiPainter& painter, float alpha)
{
    const GuiRect rect = GetScreenRect();
    ColorRGBA track = FaceColor(mpSystem, *this);
    track.a *= alpha;
    // The track is a strip a fifth of the height, centred from 0.4 to 0.6 of it.
    painter.FillRect({rect.x, rect.y + rect.height * 0.4f, rect.width, rect.height * 0.2f}, track);
    ColorRGBA knob = mHover ? mpSystem->GetColor("hover") : mColor;
    knob.a *= alpha;
    // The knob is half as wide as the slider is tall, and its left edge travels over the width
    // minus the knob, so a fraction of 1 puts it flush at the right end.
    const float knobWidth = rect.height * 0.5f;
    const float fraction = (mValue - mMinimum) / (mMaximum - mMinimum);
    painter.FillRect({rect.x + (rect.width - knobWidth) * fraction, rect.y, knobWidth, rect.height}, knob);
    if (mFocus)
        painter.OutlineRect(rect, mpSystem->GetColor("focus"));
}

void GuiCheckBox::Click()
{
    mChecked = !mChecked;
    NotifyElementAction(this);
}

void GuiCheckBox::Draw(GuiPainter& painter, float alpha)
{
    GuiButton::Draw(painter, alpha);
    if (mChecked) {
        const GuiRect rect = GetScreenRect();
        // The mark is a square 0.6 of the shorter side, centred in the leftmost height-by-height
        // square of the box.
        const float side = std::min(rect.width, rect.height) * 0.6f;
        ColorRGBA mark = mColor;
        mark.a *= alpha;
        painter.FillRect({rect.x + (rect.height - side) / 2, rect.y + (rect.height - side) / 2, side, side}, mark);
    }
}

void GuiRadio::Click()
{
    // A click only ever selects a radio; it never deselects it.
    SetSelected(true);
    NotifyElementAction(this);
}

void GuiRadio::SetSelected(bool selected)
{
    // The base sets the flag first, and only selecting touches the other radios.
    GuiElement::SetSelected(selected);
    if (!selected)
        return;
    // Without a group name, the group is the radios under the same parent that also have no group
    // name; with a name, the whole dialog is searched for radios with that name.
    GuiContainer* scope = mGroup.IsEmpty() ? GetParent() : static_cast<GuiContainer*>(GetDialog());
    if (!scope)
        return;
    scope->ForEach([&](GuiElement* element) {
        if (element == this || !element->IsDerived(GuiRadio::TYPE))
            return;
        GuiRadio* other = static_cast<GuiRadio*>(element);
        const bool sameGroup = mGroup.IsEmpty() ? (other->GetParent() == GetParent() && other->mGroup.IsEmpty())
                                                : other->mGroup == mGroup;
        if (sameGroup)
            other->GuiElement::SetSelected(false);
    });
}
