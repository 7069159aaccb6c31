#pragma once

#include "platform/foundation/object/Rtti.h"

// The root of everything the engine delivers through HandleEvent: input, network answers and the
// game's own events. Kinds are told apart by their type records.
class Event {
public:
    static const Du3::Rtti TYPE;  // "Event", no base

    Event() = default;
    virtual ~Event();

    virtual const Du3::Rtti& GetType() const;
    bool IsExactly(const Du3::Rtti& type) const { return GetType().IsExactly(type); }
    bool IsDerived(const Du3::Rtti& type) const { return GetType().IsDerived(type); }
};
