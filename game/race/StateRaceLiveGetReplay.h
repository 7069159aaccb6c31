#pragma once

#include "game/race/StateRaceLiveRequest.h"

// Fetches the ghost of the race ("getghost") to watch it, while "monolog" waits: its run becomes
// the replay's run (none when it does not decode), its list the race's ranking, and the replay
// starts. "cancel" leaves the race for the menu, "retry" asks again.
class StateRaceLiveGetReplay : public StateRaceLiveRequest {
public:
    static const Du3::Rtti TYPE; // "StateRaceLiveGetReplay", base "ModeState"

    explicit StateRaceLiveGetReplay(RaceLiveMode* mode);
    const Du3::Rtti& GetType() const override;
    bool HandleEvent(const Event& event) override;
    void NotifyElementAction(GuiElement* element) override;
    // Removes every skier and sends the request.
    void NotifyActivation(ModeState* previous) override;
};
