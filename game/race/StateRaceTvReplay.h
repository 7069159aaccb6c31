#pragma once

#include "game/race/StateRaceReplay.h"

class RaceTvMode;

// The TV race's replay while recording: the shared replay, whose watched skier's stop ends the
// job.
class StateRaceTvReplay : public StateRaceReplay {
public:
    static const Du3::Rtti TYPE; // "StateRaceTvReplay", base "StateRaceReplay"

    explicit StateRaceTvReplay(RaceTvMode* mode);
    const Du3::Rtti& GetType() const override;
    // The watched skier's RaceStoppedEvent ends the job (the next job or the menu); every other
    // event goes to the shared replay.
    bool HandleEvent(const Event& event) override;

private:
    RaceTvMode* mpTvMode;
};
