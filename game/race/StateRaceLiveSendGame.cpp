#include "game/race/StateRaceLiveSendGame.h"

#include "game/race/RaceLiveMode.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "runtime/Log.h"

const Du3::Rtti StateRaceLiveSendGame::TYPE("StateRaceLiveSendGame", &ModeState::TYPE);

StateRaceLiveSendGame::StateRaceLiveSendGame(RaceLiveMode* mode) : ModeState(mode) {}

const Du3::Rtti& StateRaceLiveSendGame::GetType() const
{
    return TYPE;
}

RaceLiveMode* StateRaceLiveSendGame::GetLiveMode() const
{
    return static_cast<RaceLiveMode*>(mpMode);
}

void StateRaceLiveSendGame::NotifyActivation(ModeState* previous)
{
    ModeState::NotifyActivation(previous);
    LogInfo("StateRaceLiveSendGame: the race does not talk to the game server yet, back to the start menu");
    GetLiveMode()->SetState(GetLiveMode()->GetStartMenuState());
}
