/*
 * Shows the TV race's menu dialog while this state is current and stops any recording on entry.
 * "batch" adds a job to the TV race, "exit" shuts the program down, and other elements go to the
 * base handling.
 */
#include "game/race/StateRaceTvMenu.h"

#include "game/race/RaceTvMode.h"
#include "platform/engine/KroSystem.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiSystem.h"

const Du3::Rtti StateRaceTvMenu::TYPE("StateRaceTvMenu", &StateRaceTvMode::TYPE);

StateRaceTvMenu::StateRaceTvMenu(RaceTvMode* mode) : StateRaceTvMode(mode) {}

const Du3::Rtti& StateRaceTvMenu::GetType() const
{
    return TYPE;
}

void StateRaceTvMenu::NotifyActivation(ModeState* previous)
{
    StateRaceTvMode::NotifyActivation(previous);
    GetTvMode()->StopRecording();
    // Without a GUI system, or if the dialog fails to open, the state runs with mpDialog null and
    // deactivation closes nothing.
    mpDialog = mpGuiSystem ? mpGuiSystem->OpenDialog("tvmenu") : nullptr;
    if (mpDialog)
        mpDialog->SetPosition(0, 2, 0.0f);
}

void StateRaceTvMenu::NotifyDeactivation(ModeState* next)
{
    // At once: a menu fading out would show in the first images of the job.
    if (mpDialog && mpGuiSystem)
        mpGuiSystem->CloseDialog(mpDialog, 0);
    mpDialog = nullptr;
    StateRaceTvMode::NotifyDeactivation(next);
}

void StateRaceTvMenu::NotifyElementAction(GuiElement* element)
{
    if (element && element->HasID("batch")) {
        GetTvMode()->AddJob();
        return;
    }
    if (element && element->HasID("exit")) {
        KroSystem::Shutdown(0, String());
        return;
    }
    StateRaceTvMode::NotifyElementAction(element);
}
