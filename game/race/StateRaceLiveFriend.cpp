/*
 * Activation logs that the race has no link to the game server and switches the live race to its
 * start-menu state straight away. The state holds no data and handles nothing else.
 */
#include "game/race/StateRaceLiveFriend.h"

#include "game/race/RaceLiveMode.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "runtime/Log.h"

const Du3::Rtti StateRaceLiveFriend::TYPE("StateRaceLiveFriend", &ModeState::TYPE);

StateRaceLiveFriend::StateRaceLiveFriend(RaceLiveMode* mode) : ModeState(mode) {}

const Du3::Rtti& StateRaceLiveFriend::GetType() const
{
    return TYPE;
}

RaceLiveMode* StateRaceLiveFriend::GetLiveMode() const
{
    return static_cast<RaceLiveMode*>(mpMode);
}

void StateRaceLiveFriend::NotifyActivation(ModeState* previous)
{
    ModeState::NotifyActivation(previous);
    LogInfo("StateRaceLiveFriend: the race does not talk to the game server yet, back to the start menu");
    GetLiveMode()->SetState(GetLiveMode()->GetStartMenuState());
}
