/*
 * Gives modes and mode states their default behaviour: a Mode forwards update, event and
 * GUI-action calls to its current state when it has one, and SetState switches states with the two
 * notifications. ModeState's hooks do nothing and consume no event.
 */
#include "platform/engine/Mode.h"

#include "platform/engine/KroSystem.h"
#include "platform/engine/ModeState.h"

const Du3::Rtti ModeState::TYPE("ModeState", nullptr);

Mode::~Mode() = default;

void Mode::Update(double dt)
{
    if (mpState)
        mpState->Update(dt);
}

void Mode::Draw() {}

bool Mode::HandleEvent(const Event& event)
{
    // With no current state the event is not consumed.
    return mpState && mpState->HandleEvent(event);
}

void Mode::NotifyElementAction(GuiElement* element)
{
    if (mpState)
        mpState->NotifyElementAction(element);
}

void Mode::NotifyActivation() {}

void Mode::NotifyDeactivation() {}

void Mode::SetState(ModeState* next)
{
    // The previous state is told before mpState changes and the next one after, so each
    // notification names the other state; SetState(nullptr) only deactivates.
    ModeState* previous = mpState;
    if (previous)
        previous->NotifyDeactivation(next);
    mpState = next;
    if (next)
        next->NotifyActivation(previous);
}

ModeState::ModeState(Mode* mode)
    : mpMode(mode), mpGuiSystem(KroSystem::mpSystem ? KroSystem::mpSystem->mpGuiSystem : nullptr)
{
}

ModeState::~ModeState() = default;

const Du3::Rtti& ModeState::GetType() const
{
    return TYPE;
}

void ModeState::Update(double) {}

bool ModeState::HandleEvent(const Event&)
{
    return false;
}

void ModeState::NotifyElementAction(GuiElement*) {}

void ModeState::NotifyActivation(ModeState*) {}

void ModeState::NotifyDeactivation(ModeState*) {}
