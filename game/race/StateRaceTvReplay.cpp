#include "game/race/StateRaceTvReplay.h"

#include "game/physics/RaceEvents.h"
#include "game/race/RaceTvMode.h"

const Du3::Rtti StateRaceTvReplay::TYPE("StateRaceTvReplay", &StateRaceReplay::TYPE);

StateRaceTvReplay::StateRaceTvReplay(RaceTvMode* mode) : StateRaceReplay(mode), mpTvMode(mode) {}

const Du3::Rtti& StateRaceTvReplay::GetType() const
{
    return TYPE;
}

void StateRaceTvReplay::NotifyActivation(ModeState* previous)
{
    mRunOutEnd = -1.0;
    StateRaceReplay::NotifyActivation(previous);
}

bool StateRaceTvReplay::HandleEvent(const Event& event)
{
    if (event.IsDerived(RaceStoppedEvent::TYPE)) {
        const auto& stopped = static_cast<const RaceStoppedEvent&>(event);
        if (stopped.GetSkier() && stopped.GetSkier() == mpFirstReplaySkier) {
            const RaceData* run = stopped.GetRaceData();
            if (run && run->GetRunState() == RUN_STATE_FINISHED && !IsFilmingRunOut()) {
                // The race stops a finished replay this long after its finish; the clock ends
                // the run-out all the same should the replay's own time not get there.
                mRunOutEnd = mpTvMode->GetRaceTime() + RaceMode::GetRunEndLimit(RUN_STATE_FINISHED) / 1000.0;
                return true;
            }
            mpTvMode->NextJob();
            return true;
        }
    }
    return StateRaceReplay::HandleEvent(event);
}

void StateRaceTvReplay::Update(double dt)
{
    StateRaceReplay::Update(dt);
    if (IsFilmingRunOut() && mpTvMode->GetRaceTime() > mRunOutEnd)
        mpTvMode->NextJob();
}
