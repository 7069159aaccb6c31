/*
 * Implements the dialog's by-id operations: each looks up the first element under the dialog with
 * the id and type through Find, checks that it is of the class the operation needs, applies the
 * change, and returns false when no fitting element exists. Focus is held by the GUI system; the
 * dialog only chooses an element and calls SetFocus, and reads the focus back by finding the
 * element that reports HasFocus. Focus order is the depth-first ForEach order over interactive,
 * shown, non-ghosted elements. Dialogs also place themselves in screen space, keep their animation
 * times and can outline every shown element.
 */
#include "platform/gui/GuiDialog.h"

#include "platform/gui/GuiButton.h"
#include "platform/gui/GuiPainter.h"
#include "platform/gui/GuiSystem.h"

const Du3::Rtti GuiDialog::TYPE("GuiDialog", &GuiContainer::TYPE);
const Du3::Rtti GuiHUD::TYPE("GuiHUD", &GuiDialog::TYPE);

void GuiDialog::NotifyElementAction(GuiElement* element)
{
    GuiElement::NotifyElementAction(element);
}

std::wstring GuiDialog::GetText(const String& id, const String& text)
{
    // Without a GUI system, the label is empty.
    return mpSystem ? mpSystem->ResolveLabel(id, text) : std::wstring();
}

bool GuiDialog::SetText(const String& id, const std::wstring& text, const Du3::Rtti& type)
{
    GuiElement* element = Find(id, type);
    // The caller's type may be any element, so the GuiText check is what makes the static_cast
    // valid.
    if (!element || !element->IsDerived(GuiText::TYPE))
        return false;
    static_cast<GuiText*>(element)->SetText(text);
    return true;
}

bool GuiDialog::SetText(const String& id, int number, int digits, const std::wstring& suffix, const Du3::Rtti& type)
{
    GuiElement* element = Find(id, type);
    if (!element || !element->IsDerived(GuiText::TYPE))
        return false;
    static_cast<GuiText*>(element)->SetNumber(number, digits, suffix);
    return true;
}

std::wstring GuiDialog::GetElementText(const String& id)
{
    GuiElement* element = Find(id, GuiText::TYPE);
    return element ? static_cast<GuiText*>(element)->GetText() : std::wstring();
}

bool GuiDialog::SetColor(const String& id, const ColorRGBA& color, const Du3::Rtti& type)
{
    GuiElement* element = Find(id, type);
    if (!element)
        return false;
    element->SetColor(color);
    return true;
}

bool GuiDialog::SetImage(const String& id, const String& graphic, const Du3::Rtti& type)
{
    GuiElement* element = Find(id, type);
    // Images are tried before buttons, and any other element with the id gives false.
    if (element && element->IsDerived(GuiImage::TYPE)) {
        static_cast<GuiImage*>(element)->SetImage(graphic);
        return true;
    }
    if (element && element->IsDerived(GuiButton::TYPE)) {
        static_cast<GuiButton*>(element)->SetImage(graphic);
        return true;
    }
    return false;
}

bool GuiDialog::SetInvisible(const String& id, bool invisible, const Du3::Rtti& type)
{
    GuiElement* element = Find(id, type);
    if (!element)
        return false;
    element->SetInvisible(invisible);
    // A hidden element cannot keep the focus, so the focus is cleared rather than moved on.
    if (invisible && element->HasFocus())
        mpSystem->SetFocus(this, nullptr);
    return true;
}

bool GuiDialog::SetGhosted(const String& id, bool ghosted, const Du3::Rtti& type)
{
    GuiElement* element = Find(id, type);
    if (!element)
        return false;
    element->SetGhosted(ghosted);
    return true;
}

bool GuiDialog::SetSelected(const String& id, bool selected, const Du3::Rtti& type)
{
    GuiElement* element = Find(id, type);
    if (!element)
        return false;
    element->SetSelected(selected);
    return true;
}

bool GuiDialog::IsSelected(const String& id)
{
    GuiElement* element = Find(id, GuiElement::TYPE);
    return element && element->IsSelected();
}

bool GuiDialog::SetChecked(const String& id, bool checked)
{
    GuiElement* element = Find(id, GuiCheckBox::TYPE);
    if (!element)
        return false;
    static_cast<GuiCheckBox*>(element)->SetChecked(checked);
    return true;
}

bool GuiDialog::IsChecked(const String& id)
{
    GuiElement* element = Find(id, GuiCheckBox::TYPE);
    return element && static_cast<GuiCheckBox*>(element)->IsChecked();
}

bool GuiDialog::SetValue(const String& id, float value)
{
    GuiElement* element = Find(id, GuiSlider::TYPE);
    if (!element)
        return false;
    static_cast<GuiSlider*>(element)->SetValue(value);
    return true;
}

float GuiDialog::GetValue(const String& id)
{
    GuiElement* element = Find(id, GuiSlider::TYPE);
    return element ? static_cast<GuiSlider*>(element)->GetValue() : 0.0f;
}

bool GuiDialog::SetFokus(const String& id)
{
    GuiElement* element = Find(id, GuiElement::TYPE);
    // Only interactivity is checked here, not shown or ghosted, unlike in FocusFirst and
    // MoveFocus.
    if (!element || !element->IsInteractive())
        return false;
    mpSystem->SetFocus(this, element);
    return true;
}

GuiElement* GuiDialog::GetFokus()
{
    GuiElement* focus = nullptr;
    ForEach([&](GuiElement* element) {
        if (!focus && element->HasFocus())
            focus = element;
    });
    return focus;
}

bool GuiDialog::FocusFirst()
{
    GuiElement* first = nullptr;
    ForEach([&](GuiElement* element) {
        if (!first && element->IsInteractive() && element->IsShown() && !element->IsGhosted())
            first = element;
    });
    if (first)
        mpSystem->SetFocus(this, first);
    return first != nullptr;
}

void GuiDialog::MoveFocus(bool backwards)
{
    std::vector<GuiElement*> candidates;
    ForEach([&](GuiElement* element) {
        if (element->IsInteractive() && element->IsShown() && !element->IsGhosted())
            candidates.push_back(element);
    });
    if (candidates.empty())
        return;
    GuiElement* current = GetFokus();
    // The index starts at 0, so when there is no focus, or the focused element is no longer a
    // candidate, forward goes to the first one. The loop picks the current element's neighbour
    // with wrap-around; for example, with 3 candidates and the current one at 2, forward gives 0
    // and backward gives 1.
    size_t index = 0;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i] == current)
            index = backwards ? (i + candidates.size() - 1) % candidates.size() : (i + 1) % candidates.size();
    // With no focus at all, backwards starts from the last candidate.
    if (!current && backwards)
        index = candidates.size() - 1;
    mpSystem->SetFocus(this, candidates[index]);
}

void GuiDialog::SetPosition(int horizontal, int vertical, float margin)
{
    // Screen space is 1 wide and 1/aspect high, and without a system a height of 0.75 is assumed;
    // for example, at aspect 4/3 a dialog 0.25 high that is centred vertically gets mY = (0.75 -
    // 0.25) / 2 = 0.25.
    const float screenHeight = mpSystem ? 1.0f / mpSystem->GetAspect() : 0.75f;
    switch (horizontal) {
    case 0: mX = margin; break;
    case 1: mX = (1.0f - mWidth) / 2; break;
    case 2: mX = 1.0f - mWidth - margin; break;
    default: break;
    }
    switch (vertical) {
    case 0: mY = margin; break;
    case 1: mY = (screenHeight - mHeight) / 2; break;
    case 2: mY = screenHeight - mHeight - margin; break;
    default: break;
    }
}

void GuiDialog::StartAnimation(double start, double length)
{
    // IsAnimatorDone turns true once the time reaches start plus length.
    mAnimated = true;
    mAnimationStart = start;
    mAnimationLength = length;
}

void GuiDialog::Draw(GuiPainter& painter, float alpha)
{
    if (mInvisible)
        return;
    GuiContainer::Draw(painter, alpha);
    // The wireframe outlines are drawn over the finished elements, covering the dialog and every
    // shown element.
    if (!mWireframe)
        return;
    const ColorRGBA line = mpSystem->GetColor("wireframe");
    painter.OutlineRect(GetScreenRect(), line);
    ForEach([&](GuiElement* element) {
        if (element->IsShown())
            painter.OutlineRect(element->GetScreenRect(), line);
    });
}
