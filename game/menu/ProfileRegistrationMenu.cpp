/*
 * Holds a registration form's state inside the dialog. The constructor reads country and location
 * names from the GUI string table and keeps the key number of each one found, so missing keys
 * leave no gaps in the lists. Field maps input ids to member strings; GetText hands them back so
 * that a rebuilt form shows what was typed. NotifyElementAction stores typed text, sex, the
 * stepped country and location and the info box, and BroadcastLayoutComplete hides rows with
 * nothing to choose. AddRequestParameters sends the values, and FillForm loads them from account
 * data.
 */
#include "game/menu/ProfileRegistrationMenu.h"

#include "game/app/Game.h"
#include "game/app/GameConfig.h"
#include "game/app/GameProfile.h"
#include "game/menu/AccountData.h"
#include "platform/gui/GuiButton.h"
#include "platform/gui/GuiInput.h"
#include "platform/gui/GuiSystem.h"
#include "platform/network/ClientRequest.h"

#include <algorithm>
#include <string>

const Du3::Rtti ProfileRegistrationMenu::TYPE("ProfileRegistrationMenu", &GuiDialog::TYPE);

namespace {

// The form's text inputs, each with the field it fills.
constexpr const char* kFieldIds[] = {"registration_nickname", "registration_password", "registration_confirm",
                                     "registration_name",     "registration_surname",  "registration_birthyear",
                                     "registration_email",    "registration_zip"};

// The element ids of the location's row.
constexpr const char* kLocationElements[] = {"ranking", "registration_ranking", "ranking_more", "ranking_less"};

}

ProfileRegistrationMenu::ProfileRegistrationMenu(GuiSystem* system, const String& id, float x, float y, float width,
                                                 float height)
    : GuiDialog(system, id, x, y, width, height)
{
    std::wstring text;
    // If only country0, country1 and country5 exist, mCountryNames holds three names and
    // mCountryIds holds 0, 1 and 5. mCountry indexes these vectors, and GetCountryId maps it back
    // to the key number.
    for (int i = 0; system && i < kCountryKeys; ++i) {
        if (system->GetText(text, String("country") + String(std::to_string(i)))) {
            mCountryNames.push_back(text);
            mCountryIds.push_back(i);
        }
    }
    for (int i = 0; system && i < kLocationKeys; ++i) {
        if (system->GetText(text, String("registration_ranking") + String(std::to_string(i)))) {
            mLocationNames.push_back(text);
            mLocationIds.push_back(i);
        }
    }
    Game* game = Game::Get();
    // -1 hides the info box when the edition allows changing user data; otherwise the box starts
    // checked.
    mInfo = game && game->GetGameConfig() && game->GetGameConfig()->CanChangeUserData() ? -1 : 1;
}

const std::wstring* ProfileRegistrationMenu::Field(const String& id) const
{
    // The const lookup reuses the non-const one and hands the pointer back as const.
    return const_cast<ProfileRegistrationMenu*>(this)->Field(id);
}

std::wstring* ProfileRegistrationMenu::Field(const String& id)
{
    // This array's order matches kFieldIds entry by entry. Reordering one without the other fills
    // the wrong member.
    std::wstring* fields[] = {&mNickname,  &mPassword,  &mConfirmation, &mFirstName,
                              &mLastName,  &mBirthYear, &mEmail,        &mZipCode};
    // Ids are matched case-insensitively. An unknown id gives null, so callers go on to their
    // other cases.
    const String lower = id.ToLower();
    for (size_t i = 0; i < std::size(kFieldIds); ++i)
        if (lower == kFieldIds[i])
            return fields[i];
    return nullptr;
}

int ProfileRegistrationMenu::GetCountryId() const
{
    if (mCountryIds.empty())
        return 0;
    // The index is clamped into the list. With 3 countries and mCountry at 7, entry 2 is used.
    return mCountryIds[size_t(std::clamp(mCountry, 0, GetCountryCount() - 1))];
}

std::wstring ProfileRegistrationMenu::CountryName() const
{
    if (mCountryNames.empty())
        return std::wstring();
    return mCountryNames[size_t(std::clamp(mCountry, 0, GetCountryCount() - 1))];
}

std::wstring ProfileRegistrationMenu::LocationName() const
{
    // Unlike the country, a location out of range gives an empty text rather than being clamped.
    if (mLocation < 0 || mLocation >= GetLocationCount())
        return std::wstring();
    return mLocationNames[size_t(mLocation)];
}

std::wstring ProfileRegistrationMenu::GetText(const String& id, const String& text)
{
    if (const std::wstring* field = Field(id))
        return *field;
    const String lower = id.ToLower();
    if (lower == "registration_country")
        return CountryName();
    if (lower == "registration_ranking" && mLocation >= 0 && mLocation < GetLocationCount())
        return LocationName();
    return GuiDialog::GetText(id, text);
}

bool ProfileRegistrationMenu::Step(int& index, int count, int step)
{
    if (count <= 0)
        return false;
    // The double modulo wraps negative steps. With index 0, step -1 and count 5: -1 % 5 = -1, plus
    // 5 is 4, and 4 % 5 = 4.
    index = ((index + step) % count + count) % count;
    return true;
}

void ProfileRegistrationMenu::NotifyElementAction(GuiElement* element)
{
    if (!element) {
        GuiDialog::NotifyElementAction(element);
        return;
    }
    // An action on a field id is consumed here even when the element is not an input, in which
    // case nothing is copied.
    if (std::wstring* field = Field(element->GetID())) {
        if (element->IsDerived(GuiInput::TYPE))
            *field = static_cast<GuiInput*>(element)->GetText();
        return;
    }
    if (element->HasID("registration_male")) {
        mFemale = 0;
    } else if (element->HasID("registration_female")) {
        mFemale = 1;
    } else if (element->HasID("more") || element->HasID("less")) {
        // The label is set directly because the dialog is not rebuilt. With an empty list, Step
        // fails and the label stays.
        if (Step(mCountry, GetCountryCount(), element->HasID("more") ? 1 : -1))
            SetText("registration_country", CountryName(), GuiText::TYPE);
    } else if (element->HasID("ranking_more") || element->HasID("ranking_less")) {
        if (Step(mLocation, GetLocationCount(), element->HasID("ranking_more") ? 1 : -1))
            SetText("registration_ranking", LocationName(), GuiText::TYPE);
    } else if (element->HasID("registration_info")) {
        // Anything but a checked check box gives 0, which also replaces the hidden state -1.
        mInfo = element->IsDerived(GuiCheckBox::TYPE) && static_cast<GuiCheckBox*>(element)->IsChecked() ? 1 : 0;
    } else {
        GuiDialog::NotifyElementAction(element);
    }
}

void ProfileRegistrationMenu::BroadcastLayoutComplete()
{
    GuiDialog::BroadcastLayoutComplete();
    // With zero or one location there is nothing to choose, so the whole row, including its label
    // and buttons, is hidden.
    if (GetLocationCount() <= 1)
        for (const char* id : kLocationElements)
            SetInvisible(id, true, GuiText::TYPE);
    if (mInfo < 0) {
        SetInvisible("info", true, GuiText::TYPE);
        SetInvisible("registration_info", true, GuiText::TYPE);
    } else {
        // The box shown after layout reflects mInfo, which the constructor or an earlier click
        // set.
        SetChecked("registration_info", mInfo > 0);
    }
}

bool ProfileRegistrationMenu::IsFormComplete(bool excludePasswords) const
{
    for (const std::wstring* text : {&mNickname, &mEmail, &mFirstName, &mLastName, &mBirthYear, &mZipCode})
        if (text->empty())
            return false;
    // Password and confirmation are only checked to be non-empty, not to be equal.
    return excludePasswords || (!mPassword.empty() && !mConfirmation.empty());
}

bool ProfileRegistrationMenu::AddRequestParameters(ClientRequest* request) const
{
    if (!request)
        return false;
    // Each AddParameter is called left of &&, so it runs even after an earlier failure. The result
    // is false if any one failed.
    bool added = request->AddParameter("email", mEmail);
    added = request->AddParameter("firstname", mFirstName) && added;
    added = request->AddParameter("lastname", mLastName) && added;
    added = request->AddParameter("birthyear", mBirthYear) && added;
    added = request->AddParameter("fk_country", GetCountryId()) && added;
    added = request->AddParameter("zipcode", mZipCode) && added;
    // "male" is the inverse of mFemale: 1 for male, 0 for female.
    added = request->AddParameter("male", mFemale == 0 ? 1 : 0) && added;
    if (!mLocationIds.empty())
        added = request->AddParameter("location", mLocationIds[size_t(std::clamp(mLocation, 0, GetLocationCount() - 1))]) &&
                added;
    // "info" is sent only when the box is shown (0 or 1), never in the hidden state.
    if (mInfo >= 0)
        added = request->AddParameter("info", mInfo) && added;
    return added;
}

void ProfileRegistrationMenu::FillForm(const GameProfile& profile, const AccountData& data)
{
    mNickname = profile.GetNickname();
    mPassword.clear();
    mConfirmation.clear();
    mFirstName = data.firstName;
    mLastName = data.lastName;
    mEmail = data.email;
    mBirthYear = data.birthYear;
    mZipCode = data.zipCode;
    // A data.male of 0 means female.
    mFemale = data.male == 0 ? 1 : 0;
    mCountry = 0;
    // The stored country id is looked up among the key numbers; an id not found leaves the first
    // entry chosen.
    for (int i = 0; i < GetCountryCount(); ++i) {
        if (mCountryIds[size_t(i)] == data.countryId) {
            mCountry = i;
            break;
        }
    }
    mLocation = 0;
    for (int i = 0; i < GetLocationCount(); ++i) {
        if (mLocationIds[size_t(i)] == data.locationId) {
            mLocation = i;
            break;
        }
    }
    SetText("registration_nickname", mNickname, GuiText::TYPE);
    SetGhosted("registration_nickname", true, GuiText::TYPE);
    SetText("registration_password", mPassword, GuiText::TYPE);
    SetText("registration_confirm", mConfirmation, GuiText::TYPE);
    SetText("registration_email", mEmail, GuiText::TYPE);
    SetText("registration_name", mFirstName, GuiText::TYPE);
    SetText("registration_surname", mLastName, GuiText::TYPE);
    SetText("registration_birthyear", mBirthYear, GuiText::TYPE);
    SetText("registration_country", CountryName(), GuiText::TYPE);
    SetText("registration_zip", mZipCode, GuiText::TYPE);
    if (!mLocationIds.empty())
        SetText("registration_ranking", LocationName(), GuiText::TYPE);
    SetSelected(mFemale ? "registration_female" : "registration_male", true, GuiRadio::TYPE);
    // mInfo is not read from the data, so the box keeps its current state.
    SetChecked("registration_info", mInfo > 0);
}

void ProfileRegistrationMenu::ClearPasswords()
{
    // The characters are overwritten before clear, because clear keeps the string's buffer and the
    // old text would stay in it.
    mPassword.assign(mPassword.size(), L'\0');
    mPassword.clear();
    mConfirmation.assign(mConfirmation.size(), L'\0');
    mConfirmation.clear();
    // The inputs are emptied as well, so the GUI's copies of the passwords go too.
    SetText("registration_password", mPassword, GuiText::TYPE);
    SetText("registration_confirm", mConfirmation, GuiText::TYPE);
}
