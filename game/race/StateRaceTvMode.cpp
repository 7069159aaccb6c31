/*
 * Gives the TV race's states their runtime type and their TV race, cast from the mode the state
 * was built with.
 */
#include "game/race/StateRaceTvMode.h"

#include "game/race/RaceTvMode.h"

const Du3::Rtti StateRaceTvMode::TYPE("StateRaceTvMode", &ModeState::TYPE);

StateRaceTvMode::StateRaceTvMode(RaceTvMode* mode) : ModeState(mode) {}

const Du3::Rtti& StateRaceTvMode::GetType() const
{
    return TYPE;
}

RaceTvMode* StateRaceTvMode::GetTvMode() const
{
    return static_cast<RaceTvMode*>(mpMode);
}
