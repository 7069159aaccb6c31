/*
 * Gives the race's start states their runtime type and their race mode, cast from the mode the
 * state was built with.
 */
#include "game/race/StateRaceStarting.h"

#include "game/race/RaceMode.h"

const Du3::Rtti StateRaceStarting::TYPE("StateRaceStarting", &ModeState::TYPE);

StateRaceStarting::StateRaceStarting(RaceMode* mode) : ModeState(mode) {}

const Du3::Rtti& StateRaceStarting::GetType() const
{
    return TYPE;
}

RaceMode* StateRaceStarting::GetMode() const
{
    return static_cast<RaceMode*>(mpMode);
}
