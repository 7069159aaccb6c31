#pragma once

#include "game/physics/RaceData.h"
#include "game/race/StateRaceWatcher.h"
#include "platform/foundation/object/Pointer.h"

// The base of a race's replay state: one recorded run watched through its replay camera, a
// second one beside it as a ghost. The derived state sets the runs before it is entered; the
// race owns the replay skiers until its next RemoveAllSkiers.
class StateRaceReplay : public StateRaceWatcher {
public:
    static const Du3::Rtti TYPE; // "StateRaceReplay", base "StateRaceWatcher"

    explicit StateRaceReplay(RaceMode* mode);
    const Du3::Rtti& GetType() const override;
    // The race panels for the viewed skier at the replay's clock, then the jump panel.
    void Update(double dt) override;
    // A checkpoint of the first replay skier starts its split display; other events go to the
    // watcher.
    bool HandleEvent(const Event& event) override;
    void NotifyActivation(ModeState* previous) override;
    // Drops both runs, no HUD, the jump panel closed.
    void NotifyDeactivation(ModeState* next) override;

    // (Re)starts the replay of the runs set: new replay skiers, the first viewed through its
    // replay camera, the race running.
    void StartReplay();

    // The runs the next activation replays (either may be null).
    void SetRuns(RaceData* runToWatch, RaceData* secondRun);
    RaceData* GetRunToWatch() const { return mspRunToWatch; }
    RaceData* GetSecondRun() const { return mspSecondRun; }
    Avatar* GetFirstReplaySkier() const { return mpFirstReplaySkier; }
    Avatar* GetSecondReplaySkier() const { return mpSecondReplaySkier; }
    // The time (ms) the panels show: the viewed skier's race time, held at the first replay
    // skier's last recorded checkpoint (the finish) once it has run past it.
    int GetShownTime() const;
    int GetSplitStart() const { return mSplitStart; }
    // The clock the split display is timed on (ms): the race's, which runs on after the shown
    // time has stopped at the run's end.
    int GetSplitClock() const;

protected:
    // At the end of the first replay skier's run, once: a warning line when it ended otherwise
    // than its record states (another state, another time).
    void CheckReplayEnd();

    Du3::Pointer<RaceData> mspRunToWatch;
    Du3::Pointer<RaceData> mspSecondRun;
    Avatar* mpFirstReplaySkier = nullptr;
    Avatar* mpSecondReplaySkier = nullptr;
    int mSplitStart = 0;
    int mSplitCounter = -1;
    int mPositionShown = 0;
    bool mEndChecked = false;
};
