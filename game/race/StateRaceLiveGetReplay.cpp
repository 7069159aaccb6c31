/*
 * Entering this state logs that the race has no link to the game server and at once sets the live
 * race's start-menu state. No replay is fetched and nothing is kept.
 */
#include "game/race/StateRaceLiveGetReplay.h"

#include "game/race/RaceLiveMode.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "runtime/Log.h"

const Du3::Rtti StateRaceLiveGetReplay::TYPE("StateRaceLiveGetReplay", &ModeState::TYPE);

StateRaceLiveGetReplay::StateRaceLiveGetReplay(RaceLiveMode* mode) : ModeState(mode) {}

const Du3::Rtti& StateRaceLiveGetReplay::GetType() const
{
    return TYPE;
}

RaceLiveMode* StateRaceLiveGetReplay::GetLiveMode() const
{
    return static_cast<RaceLiveMode*>(mpMode);
}

void StateRaceLiveGetReplay::NotifyActivation(ModeState* previous)
{
    ModeState::NotifyActivation(previous);
    LogInfo("StateRaceLiveGetReplay: the race does not talk to the game server yet, back to the start menu");
    GetLiveMode()->SetState(GetLiveMode()->GetStartMenuState());
}
