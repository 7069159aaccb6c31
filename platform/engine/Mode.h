#pragma once

#include "platform/network/EventReceiver.h"

class Event;
class GuiElement;
class ModeState;

// One screen of the application (menu, race, splash). It holds the current state and forwards
// updates, events and GUI actions to it. A mode creates its states and deletes them; it never
// deletes the current state through SetState.
class Mode : public EventReceiver {
public:
    Mode() = default;
    virtual ~Mode();
    Mode(const Mode&) = delete;
    Mode& operator=(const Mode&) = delete;

    // Seconds since the last frame; forwarded to the current state.
    virtual void Update(double dt);
    virtual void Draw();
    // Forwarded to the current state; true when it was consumed.
    virtual bool HandleEvent(const Event& event);
    virtual void NotifyElementAction(GuiElement* element);
    // The mode becomes the application's current mode, or stops being it.
    virtual void NotifyActivation();
    virtual void NotifyDeactivation();

    // The current state's NotifyDeactivation (next), then next's NotifyActivation (the previous
    // state); also when next is the current state, which restarts it.
    void SetState(ModeState* next);
    ModeState* GetState() const { return mpState; }

private:
    ModeState* mpState = nullptr;
};
