#include "platform/gui/GuiInput.h"

#include "platform/engine/Keys.h"
#include "platform/gui/GuiPainter.h"
#include "platform/gui/GuiSystem.h"

const Du3::Rtti GuiInput::TYPE("GuiInput", &GuiText::TYPE);

namespace {
// A letter without asking the process's locale: ASCII letters and every character from the
// Latin-1 letters on (the signs for multiplication and division excepted).
bool IsLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}
}

bool GuiInput::Accepts(wchar_t c) const
{
    // Control characters never enter a text, whatever the filter.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x10FFFF)
        return false;
    switch (mFilter) {
    case 1:
        return c >= L'0' && c <= L'9';
    case 7:
        return (c >= L'0' && c <= L'9') || IsLetter(c) || c == L'-' || c == L'_' || c == L'.';
    default:
        return true;
    }
}

bool GuiInput::HandleText(const std::wstring& text)
{
    std::wstring entered = mText;
    for (wchar_t c : text)
        if (Accepts(c) && static_cast<int>(entered.size()) < mMaxLength)
            entered += c;
    if (entered == mText)
        return true;
    SetText(entered);
    NotifyElementAction(this);
    return true;
}

bool GuiInput::HandleKey(const GuiEvent& event)
{
    if (!event.down || event.keyCode != Key::Backspace)
        return false;
    if (!mText.empty()) {
        std::wstring shorter = mText;
        shorter.pop_back();
        SetText(shorter);
        NotifyElementAction(this);
    }
    return true;
}

std::wstring GuiInput::GetShownText() const
{
    return mMasked ? std::wstring(mText.size(), L'*') : mText;
}

void GuiInput::Draw(GuiPainter& painter, float alpha)
{
    const GuiRect rect = GetScreenRect();
    ColorRGBA face = mpSystem->GetColor(mGhosted ? "ghosted" : "input");
    face.a *= alpha;
    painter.FillRect(rect, face);
    ColorRGBA color = mColor;
    color.a *= alpha;
    // One line, no placeholders: what the player typed is shown exactly, as far as it fits; a
    // longer text shows its end, where the typing goes on.
    std::wstring shown = GetShownText() + (mFocus ? L"|" : L"");
    if (rect.width > 0 && painter.MeasureText(shown, mFontSize) > rect.width) {
        // The fewest leading characters to drop (a shorter end is never wider).
        size_t low = 1, high = shown.size();
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            if (painter.MeasureText(shown.substr(middle), mFontSize) > rect.width)
                low = middle + 1;
            else
                high = middle;
        }
        shown.erase(0, low);
    }
    painter.DrawText({rect.x, rect.y, rect.width, GetLineHeight()}, shown, mFontSize, mAlign, color);
    if (mFocus)
        painter.OutlineRect(rect, mpSystem->GetColor("focus"));
}
