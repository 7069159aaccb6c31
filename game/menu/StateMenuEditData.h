#pragma once

#include "game/menu/AccountData.h"
#include "game/menu/StateMenuMode.h"

// The account data ("editdata"): the player logs in with nickname and password, and the game
// server sends the account's registration data ("getregisterdata"), which the registration form
// then shows for editing. The login is stored in the active profile (the password as its two
// hashes) before it is sent; the profile counts as registered once the data arrived.
class StateMenuEditData : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuEditData"

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    bool HandleEvent(const Event& event) override;
    void NotifyElementAction(GuiElement* element) override;
    void NotifyActivation(ModeState* previous) override;

    // The account data of the last answer, for the registration form.
    const AccountData& GetAccountData() const { return mData; }
    bool IsReceived() const { return mReceived; }

private:
    // Stores the login of the dialog in the profile and asks for the account's data.
    void Request();
    // Sends the request (again) and shows the waiting box.
    void Send();

    AccountData mData;
    bool mReceived = false;
    ClientRequestPtr mspRequest;
};
