#pragma once

#include "game/app/GhostEntry.h"
#include "game/race/StateRaceLiveRequest.h"
#include "runtime/TArray.h"

#include <string>

// Sends a finished online run with the next game's requests, while "monolog" waits: "sendgame"
// (the credit, the run as race-data text, its time), "getranking", "newgame" and "getghost". Only
// when all four answers are usable do the result pages follow; anything less shows the network
// error ("message_network_error") in the box with "retry" and keeps what was taken over, and
// "retry" sends the same run again. An invalid credit
// (13) makes the next start ask for a new game; "cancel" goes back to the start menu.
class StateRaceLiveSendGame : public StateRaceLiveRequest {
public:
    static const Du3::Rtti TYPE; // "StateRaceLiveSendGame", base "ModeState"
    // ERROR_INVALIDCREDIT
    static constexpr int kInvalidCredit = 13;

    explicit StateRaceLiveSendGame(RaceLiveMode* mode);
    const Du3::Rtti& GetType() const override;
    bool HandleEvent(const Event& event) override;
    void NotifyElementAction(GuiElement* element) override;
    void NotifyActivation(ModeState* previous) override;

    // What the answer brought, read by the result pages.
    const TArray<std::wstring>& GetMessages() const { return mMessages; }
    const GhostEntryList& GetRanking() const { return mRanking; }
    const std::wstring& GetResultCode() const { return mResultCode; }

private:
    TArray<std::wstring> mMessages{1, 1};
    GhostEntryList mRanking;
    std::wstring mResultCode;
};
