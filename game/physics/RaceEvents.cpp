/*
 * Defines the run-time type records of the three race events, each with the general event type as
 * its base, and the GetType overrides that return them.
 */
#include "game/physics/RaceEvents.h"

const Du3::Rtti RaceCheckpointEvent::TYPE("Du3.RaceCheckpointEvent", &Event::TYPE);
const Du3::Rtti RaceJumpEvent::TYPE("Du3.RaceJumpEvent", &Event::TYPE);
const Du3::Rtti RaceStoppedEvent::TYPE("Du3.RaceStoppedEvent", &Event::TYPE);

const Du3::Rtti& RaceCheckpointEvent::GetType() const
{
    return TYPE;
}

const Du3::Rtti& RaceJumpEvent::GetType() const
{
    return TYPE;
}

const Du3::Rtti& RaceStoppedEvent::GetType() const
{
    return TYPE;
}
