#pragma once

#include "platform/foundation/object/Rtti.h"

// The root of the engine's events. A receiver tells kinds apart by their type records
// (event.IsDerived(SessionEvent::TYPE)).
class Event {
public:
    static const Du3::Rtti TYPE; // "Event", no base

    virtual ~Event() = default;
    virtual const Du3::Rtti& GetType() const { return TYPE; }
    bool IsExactly(const Du3::Rtti& type) const { return GetType().IsExactly(type); }
    bool IsDerived(const Du3::Rtti& type) const { return GetType().IsDerived(type); }
};
