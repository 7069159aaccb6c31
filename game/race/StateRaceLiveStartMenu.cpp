#include "game/race/StateRaceLiveStartMenu.h"

#include "game/app/Game.h"
#include "game/app/GameProfileConfig.h"
#include "game/menu/MenuMode.h"
#include "game/race/RaceLiveMode.h"
#include "game/race/StateRaceLiveStarting.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiElement.h"
#include "platform/gui/GuiSystem.h"

const Du3::Rtti StateRaceLiveStartMenu::TYPE("StateRaceLiveStartMenu", &ModeState::TYPE);

StateRaceLiveStartMenu::StateRaceLiveStartMenu(RaceLiveMode* mode) : ModeState(mode) {}

const Du3::Rtti& StateRaceLiveStartMenu::GetType() const
{
    return TYPE;
}

RaceLiveMode* StateRaceLiveStartMenu::GetLiveMode() const
{
    return static_cast<RaceLiveMode*>(mpMode);
}

void StateRaceLiveStartMenu::NotifyActivation(ModeState* previous)
{
    ModeState::NotifyActivation(previous);
    RaceLiveMode* race = GetLiveMode();
    race->RemoveAllSkiers();
    race->SetHudLayout(0, false);
    race->Resume();
    race->SetViewedSkier(nullptr, race->GetViewCameraMode());
    mpDialog = mpGuiSystem ? mpGuiSystem->OpenDialog(kDialog) : nullptr;
    if (mpDialog)
        mpDialog->SetPosition(1, 1, 0.0f);
}

void StateRaceLiveStartMenu::NotifyDeactivation(ModeState* next)
{
    if (mpDialog && mpGuiSystem && mpGuiSystem->IsOpen(mpDialog))
        mpGuiSystem->CloseDialog(mpDialog);
    mpDialog = nullptr;
    ModeState::NotifyDeactivation(next);
}

void StateRaceLiveStartMenu::NotifyElementAction(GuiElement* element)
{
    Game* game = Game::Get();
    if (element->HasID("race")) {
        if (game && game->GetProfileConfig())
            game->GetProfileConfig()->Save();
        GetLiveMode()->SetState(GetLiveMode()->GetStartingState());
    } else if (element->HasID("menu")) {
        if (game)
            game->SetMode(game->GetMenuMode());
    } else {
        ModeState::NotifyElementAction(element);
    }
}
