#pragma once

#include "platform/foundation/object/Rtti.h"
#include "platform/network/EventReceiver.h"

class Event;
class GuiDialog;
class GuiElement;
class GuiSystem;
class Mode;

// One screen state of a mode. The mode forwards its updates, events and GUI actions to its
// current state; Mode::SetState switches states with the two notifications.
class ModeState : public EventReceiver {
public:
    static const Du3::Rtti TYPE;  // "ModeState", no base

    // The state belongs to mode (which creates and deletes it); the GUI system is the system's.
    explicit ModeState(Mode* mode);
    virtual ~ModeState();
    ModeState(const ModeState&) = delete;
    ModeState& operator=(const ModeState&) = delete;

    virtual const Du3::Rtti& GetType() const;
    // Seconds since the last frame.
    virtual void Update(double dt);
    // True when the state consumed the event; the default consumes nothing.
    virtual bool HandleEvent(const Event& event);
    virtual void NotifyElementAction(GuiElement* element);
    // The state becomes current; previous is the state before it (null for the first).
    virtual void NotifyActivation(ModeState* previous);
    // The state stops being current; next is the state that follows.
    virtual void NotifyDeactivation(ModeState* next);

    bool IsExactly(const Du3::Rtti& type) const { return GetType().IsExactly(type); }
    bool IsDerived(const Du3::Rtti& type) const { return GetType().IsDerived(type); }
    // The owning mode.
    Mode* GetMode() const { return mpMode; }

protected:
    Mode* mpMode;
    GuiSystem* mpGuiSystem;
    // The dialog the state has open, or null; the GUI system owns it.
    GuiDialog* mpDialog = nullptr;
};
