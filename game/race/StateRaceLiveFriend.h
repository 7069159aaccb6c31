#pragma once

#include "game/race/StateRaceLiveRequest.h"

// The friends list's requests, by FriendAction: 2 searches players named like FriendName
// ("queryplayers") and lists them in "friend_add_list" ("name0" to "name9"), a chosen one is added
// ("setfriend" active 1, FriendAction 0); 1 removes FriendName ("setfriend" active 0). The start
// menu's friends list follows each answer, and the start menu comes back. "networkbox" waits;
// "cancel" aborts and goes back, "retry" asks again.
class StateRaceLiveFriend : public StateRaceLiveRequest {
public:
    static const Du3::Rtti TYPE; // "StateRaceLiveFriend", base "ModeState"
    // Buttons of "friend_add_list" at most.
    static constexpr int kMaxListed = 10;

    explicit StateRaceLiveFriend(RaceLiveMode* mode);
    const Du3::Rtti& GetType() const override;
    bool HandleEvent(const Event& event) override;
    void NotifyElementAction(GuiElement* element) override;
    void NotifyActivation(ModeState* previous) override;

private:
    void Send(ClientCommand command);
    void ListPlayers(const ClientCommand& answer);
};
