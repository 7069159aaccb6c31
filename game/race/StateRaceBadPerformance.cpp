/*
 * Shows the slow-drawing notice over a paused race. Activation hides the HUD, pauses the race and
 * opens the dialog. Its "menu" element switches the game to the menu mode, and deactivation closes
 * the dialog.
 */
#include "game/race/StateRaceBadPerformance.h"

#include "game/app/Game.h"
#include "game/menu/MenuMode.h"
#include "game/race/RaceMode.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiSystem.h"

const Du3::Rtti StateRaceBadPerformance::TYPE("StateRaceBadPerformance", &ModeState::TYPE);

StateRaceBadPerformance::StateRaceBadPerformance(RaceMode* mode) : ModeState(mode) {}

const Du3::Rtti& StateRaceBadPerformance::GetType() const
{
    return TYPE;
}

RaceMode* StateRaceBadPerformance::GetMode() const
{
    return static_cast<RaceMode*>(mpMode);
}

void StateRaceBadPerformance::NotifyActivation(ModeState* previous)
{
    ModeState::NotifyActivation(previous);
    GetMode()->SetHudLayout(0, false);
    GetMode()->Pause();
    // Without a GUI system no dialog opens and mpDialog stays null, which the position call,
    // deactivation and GetDialog all allow for.
    mpDialog = mpGuiSystem ? mpGuiSystem->OpenDialog("race_badperformance") : nullptr;
    if (mpDialog)
        mpDialog->SetPosition(1, 1, 0.0f);
}

void StateRaceBadPerformance::NotifyElementAction(GuiElement* element)
{
    Game* game = Game::Get();
    // A "menu" action while no game exists falls through to the base handling.
    if (element && element->HasID("menu") && game) {
        game->SetMode(game->GetMenuMode());
        return;
    }
    ModeState::NotifyElementAction(element);
}

void StateRaceBadPerformance::NotifyDeactivation(ModeState* next)
{
    if (mpDialog && mpGuiSystem)
        mpGuiSystem->CloseDialog(mpDialog);
    mpDialog = nullptr;
    ModeState::NotifyDeactivation(next);
}
