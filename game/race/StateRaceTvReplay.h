#pragma once

#include "game/race/StateRaceReplay.h"

class RaceTvMode;

// The TV race's replay while recording: the shared replay, whose watched skier's stop ends the
// job. A run that ends by finishing is filmed on through its run-out past the finish line (the
// track's shots for a finished run), as long as the race lets a finished replay run on; then the
// job ends.
class StateRaceTvReplay : public StateRaceReplay {
public:
    static const Du3::Rtti TYPE; // "StateRaceTvReplay", base "StateRaceReplay"

    explicit StateRaceTvReplay(RaceTvMode* mode);
    const Du3::Rtti& GetType() const override;
    // The watched skier's RaceStoppedEvent ends the job (the next job or the menu), unless its run
    // finished: then the run-out begins. Every other event goes to the shared replay.
    bool HandleEvent(const Event& event) override;
    // The shared replay's update; a run-out ends the job once the race's clock is past it.
    void Update(double dt) override;
    void NotifyActivation(ModeState* previous) override;

    // The watched run finished and its run-out is being filmed.
    bool IsFilmingRunOut() const { return mRunOutEnd >= 0.0; }

private:
    RaceTvMode* mpTvMode;
    // The race time (s) at which the run-out ends; below 0 before the watched run finished.
    double mRunOutEnd = -1.0;
};
