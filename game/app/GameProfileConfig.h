#pragma once

#include "game/app/GameProfile.h"
#include "platform/engine/ProfileConfig.h"

// The profile file of the game: its profiles are GameProfiles.
class GameProfileConfig : public ProfileConfig {
public:
    ~GameProfileConfig() override;

    Profile* CreateProfile(TiXmlElement* element, const String& id) override;
    Profile* CreateNewProfile(TiXmlElement* element, const String& id) override;

    // The profile of that id as the game's; null when there is none.
    GameProfile* GetGameProfile(const String& id) { return static_cast<GameProfile*>(GetProfile(id)); }
};
