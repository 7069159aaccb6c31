/*
 * Runs the credits screen. On activation it opens the credits dialog and gives that dialog the
 * focus. Each update checks whether the dialog's animation has ended. The end of the animation,
 * "back", or a key release not from device 1 returns to the main menu. The handle set here is the
 * one the shared deactivation closes again.
 */
#include "game/menu/StateMenuCredits.h"

#include "game/app/GameGui.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuMain.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/KroSystem.h"

const Du3::Rtti StateMenuCredits::TYPE("Du3.StateMenuCredits", &StateMenuMode::TYPE);

const Du3::Rtti& StateMenuCredits::GetType() const
{
    return TYPE;
}

void StateMenuCredits::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    GameGui* gui = GetGui();
    // The engine's own opening: animated, without the edition's replacement.
    mpDialog = gui ? gui->GuiSystem::OpenDialog("credits", false, String(), 3) : nullptr;
    if (mpDialog) {
        mpDialog->SetPosition(1, 0, 0.0f);
        // Every key's release ends the credits: none is a button's.
        gui->SetFocus(mpDialog, nullptr);
    }
}

void StateMenuCredits::Update(double dt)
{
    StateMenuMode::Update(dt);
    const double time = KroSystem::mpSystem ? KroSystem::mpSystem->GetApplicationTime() : 0.0;
    // The credits end only when the dialog is animating and its animator reports done at the
    // current application time. Without a system that time is 0.
    if (mpDialog && mpDialog->IsAnimating() && mpDialog->IsAnimatorDone(time))
        GetMode()->SetState(GetMode()->GetMainState());
}

bool StateMenuCredits::HandleEvent(const Event& event)
{
    if (event.IsDerived(KeyEvent::TYPE)) {
        const auto& key = static_cast<const KeyEvent&>(event);
        // A press is never handled here. A release from device 1 also falls through to the base
        // handling.
        if (!key.IsDown() && key.GetDevice() != 1) {
            GetMode()->SetState(GetMode()->GetMainState());
            return true;
        }
    }
    return StateMenuMode::HandleEvent(event);
}

void StateMenuCredits::NotifyElementAction(GuiElement* element)
{
    if (Is(element, "back"))
        GetMode()->SetState(GetMode()->GetMainState());
    // The credits pass every action on to the default handling as well.
    StateMenuMode::NotifyElementAction(element);
}
