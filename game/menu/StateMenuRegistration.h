#pragma once

#include "game/menu/StateMenuMode.h"

#include <string>

class ProfileRegistrationMenu;

// The registration: first the terms ("agb", paged), then the form ("registration", a
// ProfileRegistrationMenu). The form is checked before anything is sent, then goes to the game
// server without a session ("register"), or, entered from the account data, on the session as
// the account's new data ("setregisterdata"; the form starts filled in then and the terms are
// skipped). Fields the server refuses are marked in the form.
//
// The new nickname, sex and password hashes stay here until the server took them: a refused
// registration leaves the profile's working login as it was.
class StateMenuRegistration : public StateMenuMode {
public:
    static const Du3::Rtti TYPE; // "Du3.StateMenuRegistration"
    // The colour of a label whose field the server refused (red, green, blue, alpha).
    static constexpr float kRefusedLabel[4] = {1.0f, 0.4f, 0.4f, 1.0f};

    using StateMenuMode::StateMenuMode;
    const Du3::Rtti& GetType() const override;
    bool HandleEvent(const Event& event) override;
    void NotifyElementAction(GuiElement* element) override;
    void NotifyActivation(ModeState* previous) override;

    // The form while it is the state's dialog; null on the terms page.
    ProfileRegistrationMenu* GetForm() const;
    // True when the last answer took the registration.
    bool IsSuccess() const { return mSuccess; }

private:
    void ShowTerms();
    // Ghosts "page_up" and "page_down" at the ends of the terms.
    void GhostPaging();
    void PageTerms(int direction);
    void OpenForm();
    // The checks of the form in order; the first that fails shows its message. True when all pass.
    bool Validate();
    void SendForm();
    // Sends the request (again) and shows the waiting box.
    void Send();
    // Marks the field of a refused command's code; false for a code that names no field.
    bool MarkRefusedField(int code);

    bool mSuccess = false;
    bool mFromLogin = false;
    bool mFromEditData = false;
    // The request sent last, kept for "retry", and how it went.
    ClientRequestPtr mspRequest;
    bool mOnSession = false;
    const char* mWaitingKey = "message_register";
    // What the server is asked to take, written into the profile once it did.
    std::wstring mNickname;
    int mGender = 1;
    bool mNewPassword = false;
    String mPasswordHash;
    String mLegacyHash;
};
