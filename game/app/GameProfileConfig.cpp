/*
 * Both profile factory hooks build a GameProfile from the XML element and id; a failed allocation
 * gives null.
 */
#include "game/app/GameProfileConfig.h"

#include <new>

GameProfileConfig::~GameProfileConfig() = default;

Profile* GameProfileConfig::CreateProfile(TiXmlElement* element, const String& id)
{
    return new (std::nothrow) GameProfile(element, id);
}

Profile* GameProfileConfig::CreateNewProfile(TiXmlElement* element, const String& id)
{
    return new (std::nothrow) GameProfile(element, id);
}
