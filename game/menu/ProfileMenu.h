#pragma once

#include "platform/gui/GuiDialog.h"
#include "runtime/String.h"

// The profiles dialog's list: a page of at most six profiles, one item of the description's
// template "profile_listitem" each in the container "list", stacked in profile order, the active
// profile's button "profile_id" selected. The page starts at the active profile's stored list
// start; "page_up" and "page_down" move it by a page (and are passed on only when they moved it,
// so that the state builds the dialog anew), "profile_id" makes the profile of the button's
// label active.
class ProfileMenu : public GuiDialog {
public:
    static const Du3::Rtti TYPE; // "ProfileMenu", base "GuiDialog"
    static constexpr int kPageSize = 6;
    // The template of one item and the list it joins.
    static constexpr const char* kItemTemplate = "profile_listitem";

    using GuiDialog::GuiDialog;
    const Du3::Rtti& GetType() const override { return TYPE; }
    // Builds the page's items and ghosts the page buttons that cannot move.
    void Created() override;
    void NotifyElementAction(GuiElement* element) override;
    // While an item is built its "profile_id" button is labelled with the profile's id.
    std::wstring GetText(const String& id, const String& text) override;

    // The index of the first profile shown.
    int GetFirstShown() const { return mFirstShown; }
    int GetPageSize() const { return mPageSize; }

private:
    // Stores the first shown index as the active profile's list start.
    void StoreFirstShown();

    String mCurrentItemId;
    int mFirstShown = 0;
    int mPageSize = kPageSize;
};
