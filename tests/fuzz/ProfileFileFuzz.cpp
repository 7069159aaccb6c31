// Loads arbitrary bytes as a profile file and works every profile: the file is the player's to
// edit, so nothing in it may crash the game or make it read out of bounds.
#include "game/app/GameProfileConfig.h"
#include "platform/engine/KroSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TiXmlDocument* document =
        KroSystem::ParseXmlDocument(std::string(reinterpret_cast<const char*>(data), size), "ProfileConfig.xml");
    if (!document)
        return 0;
    GameProfileConfig config;
    config.Init(document);
    for (int i = 0; i < config.GetProfiles(); ++i) {
        auto* profile = static_cast<GameProfile*>(config.GetProfile(i));
        (void)profile->GetNickname();
        (void)profile->GetSuitHue();
        (void)profile->GetKeyPrev();
        (void)profile->GetGhostProfile();
        String hash, legacy, race;
        profile->GetPassword(hash, legacy);
        profile->GetTrainingRaceData(1, 2, race);
        profile->SetTrainingRaceData(1, 2, "x");
        profile->RemoveTrainingRaceData(1, 2);
        profile->AddStat({1, -1, 2, 1000, 10, 1, 1, 1, 0});
        StatRecord record;
        while (profile->PopStat(record)) {
        }
    }
    return 0;
}
