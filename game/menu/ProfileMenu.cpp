/*
 * Builds and pages the profile list dialog. Created reads the profile config and the active
 * profile's stored start, loads one item per profile on the page from the XML template, stacks the
 * items and selects the active profile's button. GetText labels an item's "profile_id" element
 * with mCurrentItemId, so Created sets that id before each load and clears it after the loop.
 * NotifyElementAction moves the page and stores its start in the active profile, or activates the
 * profile named by a clicked label, and then hands the element to the base dialog unless a page
 * button could not move.
 */
#include "game/menu/ProfileMenu.h"

#include "game/app/Game.h"
#include "game/app/GameProfile.h"
#include "game/app/GameProfileConfig.h"
#include "platform/engine/WideText.h"
#include "platform/gui/GuiButton.h"
#include "platform/gui/GuiSystem.h"
#include "platform/utility/Utf16Conversion.h"

#include <algorithm>

const Du3::Rtti ProfileMenu::TYPE("ProfileMenu", &GuiDialog::TYPE);

void ProfileMenu::Created()
{
    Game* game = Game::Get();
    GameProfileConfig* profiles = game ? game->GetProfileConfig() : nullptr;
    const GameProfile* active = game ? game->GetActiveProfile() : nullptr;
    const int count = profiles ? profiles->GetProfiles() : 0;
    // An edited file may hold any start: below 0 counts as 0, past the end as the first page.
    mFirstShown = active ? std::max(0, active->GetStart()) : 0;
    if (mFirstShown >= count)
        mFirstShown = 0;
    auto* list = static_cast<GuiContainer*>(GetElementByID("list", GuiContainer::TYPE));
    TiXmlElement* item = mpSystem ? mpSystem->FindXML(kItemTemplate, String()) : nullptr;
    float nextY = 0.0f;
    // The loop stops at the end of the profiles or after a page, whichever comes first; with no
    // list or no template it builds nothing. With 14 profiles and a first index of 12, only i = 12
    // and 13 are built.
    for (int i = mFirstShown; list && item && i < count && i - mFirstShown < mPageSize; ++i) {
        const Profile* profile = profiles->GetProfile(i);
        if (!profile)
            continue;
        // This is set before Load so that GetText, asked while the item is built, labels it with
        // this profile's id.
        mCurrentItemId = profile->GetId();
        GuiElement* built = mpSystem->Load(item);
        if (!built || !list->AddChild(built)) {
            // An item that was not built or did not join the list is deleted here, and its profile
            // is skipped.
            delete built;
            continue;
        }
        // The items stand one below the other in the list.
        built->SetPosition(built->GetX(), nextY + built->GetY());
        nextY += built->GetY() + built->GetHeight();
        if (active && profile->GetId() == active->GetId()) {
            // The button is the item itself when it is a button with that id; otherwise it is
            // searched for inside a container item.
            GuiElement* button = built->HasID("profile_id") && built->IsDerived(GuiButton::TYPE)
                                     ? built
                                     : built->IsDerived(GuiContainer::TYPE)
                                           ? static_cast<GuiContainer*>(built)->GetElementByID("profile_id", GuiButton::TYPE)
                                           : nullptr;
            if (button)
                button->SetSelected(true);
        }
    }
    // A label asked for later names no item.
    mCurrentItemId = String();
    SetGhosted("page_up", mFirstShown < 1, GuiButton::TYPE);
    // The next page is ghosted when it would start at or past the end. With 12 profiles and a
    // first index of 6, 6 + 6 >= 12 ghosts it.
    SetGhosted("page_down", mFirstShown + mPageSize >= count, GuiButton::TYPE);
}

std::wstring ProfileMenu::GetText(const String& id, const String& text)
{
    // The id matches case-insensitively, and only while Created is building an item; at any other
    // time the base dialog's text is used.
    if (id.ToLower() == "profile_id" && !mCurrentItemId.IsEmpty())
        return EngineText::Utf8ToWide(mCurrentItemId);
    return GuiDialog::GetText(id, text);
}

void ProfileMenu::StoreFirstShown()
{
    Game* game = Game::Get();
    // Without an active profile, the new start is not kept.
    if (GameProfile* active = game ? game->GetActiveProfile() : nullptr)
        active->SetStart(mFirstShown);
}

void ProfileMenu::NotifyElementAction(GuiElement* element)
{
    Game* game = Game::Get();
    const int count = game && game->GetProfileConfig() ? game->GetProfileConfig()->GetProfiles() : 0;
    if (element && element->HasID("page_up")) {
        if (mFirstShown < 1)
            return;
        // With a first index of 4, the page moves to max(0, -2) = 0 rather than below the first
        // profile.
        mFirstShown = std::max(0, mFirstShown - mPageSize);
        StoreFirstShown();
    } else if (element && element->HasID("page_down")) {
        // At the last page the action stops here and is not passed on. For example, 12 profiles
        // with a first index of 6 stops here.
        if (mFirstShown + mPageSize >= count)
            return;
        mFirstShown += mPageSize;
        StoreFirstShown();
    } else if (element && element->HasID("profile_id") && element->IsDerived(GuiText::TYPE) && game) {
        String id;
        // The label's text, read as ASCII, is the id that GetText gave the item.
        Utf16ToAscii(id, static_cast<GuiText*>(element)->GetText());
        game->SetActiveProfile(id);
    }
    GuiDialog::NotifyElementAction(element);
}
