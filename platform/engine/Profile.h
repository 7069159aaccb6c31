#pragma once

#include "runtime/String.h"

#include <tinyxml.h>

// One profile of the profile file: its element (owned by the document) and its id.
class Profile {
public:
    Profile(TiXmlElement* element, const String& id) : mpElement(element), mId(id) {}
    virtual ~Profile() = default;
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    const String& GetId() const { return mId; }
    TiXmlElement* GetElement() const { return mpElement; }

private:
    TiXmlElement* mpElement;
    String mId;
};
