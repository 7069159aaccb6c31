/*
 * Defines the type record of each event class and each class's GetType, which returns that class's
 * own record so that IsExactly and IsDerived compare records; every derived record names
 * Event::TYPE as its base.
 */
#include "platform/engine/Event.h"

#include "platform/engine/KeyEvent.h"
#include "platform/engine/NetworkEvent.h"
#include "platform/engine/SessionEvent.h"

// The engine's event records, kept together: they form one small hierarchy.
const Du3::Rtti Event::TYPE("Event", nullptr);
const Du3::Rtti KeyEvent::TYPE("KeyEvent", &Event::TYPE);
const Du3::Rtti NetworkEvent::TYPE("NetworkEvent", &Event::TYPE);
const Du3::Rtti SessionEvent::TYPE("SessionEvent", &Event::TYPE);

Event::~Event() = default;

const Du3::Rtti& Event::GetType() const
{
    return TYPE;
}

const Du3::Rtti& KeyEvent::GetType() const
{
    return TYPE;
}

const Du3::Rtti& NetworkEvent::GetType() const
{
    return TYPE;
}

const Du3::Rtti& SessionEvent::GetType() const
{
    return TYPE;
}
