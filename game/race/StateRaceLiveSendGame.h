#pragma once

#include "game/app/GhostEntry.h"
#include "game/race/StateRaceLiveRequest.h"
#include "runtime/TArray.h"

#include <string>

// Sends a finished online run with the next game's requests, while "monolog" waits: "sendgame"
// (the credit, the run as race-data text, its time), "getranking", "newgame" and "getghost". Only
// when all four answers are usable do the result pages follow; anything less shows the network
// error ("message_network_error") in the box with "retry" and keeps what was taken over.
// Every failure that a new try could still mend offers "retry" (MayRetry), and "retry" sends the
// very "sendgame" of the first try again (credit, text and time as they were then, so that a
// server which stored the run and only lost its answer sees the same run again), with the three
// other commands built anew. A run that cannot be encoded is not sent at all: the box shows
// "message_sendgame_unencoded" and "retry" tries again. An invalid credit (13) makes the next
// start ask for a new game and offers only "cancel", which goes back to the start menu.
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

    // Whether a failed send with this code, a session's or a command's (0: no code, the network
    // failed or the answer was unusable), may succeed when sent again. Codes that speak of the
    // login, the client, the edition, the competition or the credit (1, 3, 4, 5, 11, 12, 13,
    // 14), and of the request's own form (7, 15), stay the same for the same request; every other
    // code and failure may pass.
    static bool MayRetry(int code);

    // The "sendgame" sent for the run that finished last; null before the first.
    const ClientCommand* GetSentRun() const { return mHasSentRun ? &mSentRun : nullptr; }

    // What the answer brought, read by the result pages.
    const TArray<std::wstring>& GetMessages() const { return mMessages; }
    const GhostEntryList& GetRanking() const { return mRanking; }
    const std::wstring& GetResultCode() const { return mResultCode; }

private:
    TArray<std::wstring> mMessages{1, 1};
    GhostEntryList mRanking;
    std::wstring mResultCode;
    // The "sendgame" of the run being sent, built at its first try and sent again by "retry".
    ClientCommand mSentRun{"sendgame"};
    bool mHasSentRun = false;
};
