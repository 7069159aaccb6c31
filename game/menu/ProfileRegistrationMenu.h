#pragma once

#include "platform/gui/GuiDialog.h"

#include <string>
#include <vector>

class ClientRequest;
class GameProfile;
struct AccountData;

// The registration form: the player's nickname, password and its confirmation, names, birth
// year, email, zip code, sex, country and location (each chosen by stepping through the string
// table's "country<i>" (0 to 299) and "registration_ranking<i>" (0 to 31) texts; the keys need not
// be contiguous) and, where the edition does not let the player change the account data, the
// check box "registration_info". The typed texts, the radios, the steppers and the check box are
// handled here and go no further; every other action (send, back, okay) is passed on.
class ProfileRegistrationMenu : public GuiDialog {
public:
    static const Du3::Rtti TYPE; // "ProfileRegistrationMenu", base "GuiDialog"
    static constexpr int kCountryKeys = 300;
    static constexpr int kLocationKeys = 32;

    // Reads the country and location lists from the string table.
    ProfileRegistrationMenu(GuiSystem* system, const String& id, float x, float y, float width, float height);
    const Du3::Rtti& GetType() const override { return TYPE; }
    // Hides the location elements when there is at most one location and the info elements when
    // the edition lets the player change the account data.
    void BroadcastLayoutComplete() override;
    void NotifyElementAction(GuiElement* element) override;
    // The fields' texts and the chosen country and location, so that a form built anew shows them.
    std::wstring GetText(const String& id, const String& text) override;

    // True when nickname, email, first name, last name, birth year and zip code are filled in and,
    // unless excluded, password and confirmation too.
    virtual bool IsFormComplete(bool excludePasswords) const;
    // Adds the form's parameters to the request's last command, in this order: "email",
    // "firstname", "lastname", "birthyear", "fk_country", "zipcode", "male", "location" (only with
    // locations), "info" (only when shown). False for no request or one without a command.
    virtual bool AddRequestParameters(ClientRequest* request) const;
    // Fills the form from the account data: the nickname from the profile (ghosted), empty
    // passwords, the data's fields, country and location (the first of the data's ids, else the
    // first entry).
    void FillForm(const GameProfile& profile, const AccountData& data);
    // Empties the password and its confirmation, both the form's copies and the inputs: a typed
    // password is kept no longer than until it is hashed.
    void ClearPasswords();

    const std::wstring& GetNickname() const { return mNickname; }
    const std::wstring& GetPassword() const { return mPassword; }
    const std::wstring& GetConfirmation() const { return mConfirmation; }
    int GetCountryCount() const { return static_cast<int>(mCountryIds.size()); }
    int GetCountryIndex() const { return mCountry; }
    // The id of the chosen country; 0 without any.
    int GetCountryId() const;
    int GetLocationCount() const { return static_cast<int>(mLocationIds.size()); }
    int GetLocationIndex() const { return mLocation; }
    int GetInfo() const { return mInfo; }
    bool IsFemale() const { return mFemale != 0; }

private:
    // Moves a choice by step with wrap-around; false for an empty list.
    static bool Step(int& index, int count, int step);
    const std::wstring* Field(const String& id) const;
    std::wstring* Field(const String& id);
    std::wstring CountryName() const;
    std::wstring LocationName() const;

    int mCountry = 0;
    std::vector<int> mCountryIds;
    std::vector<std::wstring> mCountryNames;
    int mLocation = 0;
    std::vector<std::wstring> mLocationNames;
    std::vector<int> mLocationIds;
    std::wstring mNickname, mPassword, mConfirmation, mFirstName, mLastName, mBirthYear, mEmail, mZipCode;
    int mFemale = 0;
    // -1 hidden, 0 unchecked, 1 checked.
    int mInfo = -1;
};
