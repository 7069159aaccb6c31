/*
 * Activation only logs that the race has no link to the game server and switches the live race to
 * its start-menu state. No request is sent, and this code touches no skier.
 */
#include "game/race/StateRaceLiveNewGame.h"

#include "game/race/RaceLiveMode.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "runtime/Log.h"

const Du3::Rtti StateRaceLiveNewGame::TYPE("StateRaceLiveNewGame", &ModeState::TYPE);

StateRaceLiveNewGame::StateRaceLiveNewGame(RaceLiveMode* mode) : ModeState(mode) {}

const Du3::Rtti& StateRaceLiveNewGame::GetType() const
{
    return TYPE;
}

RaceLiveMode* StateRaceLiveNewGame::GetLiveMode() const
{
    return static_cast<RaceLiveMode*>(mpMode);
}

void StateRaceLiveNewGame::NotifyActivation(ModeState* previous)
{
    ModeState::NotifyActivation(previous);
    LogInfo("StateRaceLiveNewGame: the race does not talk to the game server yet, back to the start menu");
    GetLiveMode()->SetState(GetLiveMode()->GetStartMenuState());
}
