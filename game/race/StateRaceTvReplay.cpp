/*
 * Ends the TV job when the first replay skier stops: the run's end is checked against its record
 * first, then the TV race moves on to its next job.
 */
#include "game/race/StateRaceTvReplay.h"

#include "game/physics/RaceEvents.h"
#include "game/race/RaceTvMode.h"

const Du3::Rtti StateRaceTvReplay::TYPE("StateRaceTvReplay", &StateRaceReplay::TYPE);

StateRaceTvReplay::StateRaceTvReplay(RaceTvMode* mode) : StateRaceReplay(mode), mpTvMode(mode) {}

const Du3::Rtti& StateRaceTvReplay::GetType() const
{
    return TYPE;
}

bool StateRaceTvReplay::HandleEvent(const Event& event)
{
    if (event.IsDerived(RaceStoppedEvent::TYPE)) {
        const auto& stopped = static_cast<const RaceStoppedEvent&>(event);
        if (stopped.GetSkier() && stopped.GetSkier() == mpFirstReplaySkier) {
            CheckReplayEnd();
            mpTvMode->NextJob();
            // Consumed here, so the base replay never sees this stop.
            return true;
        }
    }
    return StateRaceReplay::HandleEvent(event);
}
