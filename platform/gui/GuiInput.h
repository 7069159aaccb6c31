#pragma once

#include "platform/gui/GuiText.h"

// A one-line text entry. Typed characters pass the character filter and the length limit; each
// change of the text is an action. A masked input (passwords) shows one '*' per character.
//
// Character filters: 1 digits only; 7 the characters of a nickname (letters, digits, '-', '_',
// '.'); 0, 8 and every other value any printable character.
class GuiInput : public GuiText {
public:
    static const Du3::Rtti TYPE;
    static constexpr int kDefaultMaxLength = 256;

    using GuiText::GuiText;
    const Du3::Rtti& GetType() const override { return TYPE; }
    bool IsInteractive() const override { return true; }
    bool HandleKey(const GuiEvent& event) override;
    bool HandleText(const std::wstring& text) override;
    std::wstring GetShownText() const override;
    void Draw(GuiPainter& painter, float alpha) override;

    void SetFilter(int filter) { mFilter = filter; }
    int GetFilter() const { return mFilter; }
    void SetMasked(bool masked) { mMasked = masked; }
    bool IsMasked() const { return mMasked; }
    void SetMaxLength(int length) { mMaxLength = length; }
    int GetMaxLength() const { return mMaxLength; }
    // Whether the filter lets the character in.
    bool Accepts(wchar_t character) const;

private:
    int mFilter = 0;
    bool mMasked = false;
    int mMaxLength = kDefaultMaxLength;
};
