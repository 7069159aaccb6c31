#pragma once

#include "game/race/StateRaceLiveRequest.h"

// Asks the game server for a new game before a run: "newgame" (the credit and its time limit)
// and "getghost" (the ghost and its list) for the race, while "monolog" waits. Either answer is
// enough to start; "cancel" leaves the race for the menu, "retry" asks again.
class StateRaceLiveNewGame : public StateRaceLiveRequest {
public:
    static const Du3::Rtti TYPE; // "StateRaceLiveNewGame", base "ModeState"

    explicit StateRaceLiveNewGame(RaceLiveMode* mode);
    const Du3::Rtti& GetType() const override;
    bool HandleEvent(const Event& event) override;
    void NotifyElementAction(GuiElement* element) override;
    // Removes every skier and sends the request.
    void NotifyActivation(ModeState* previous) override;
};
