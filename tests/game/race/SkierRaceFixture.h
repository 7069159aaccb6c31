#pragma once

// A headless race on the generated demo track with real skiers: the avatar data loaded from the
// generated skier template (once per process), the demo Track, and a race mode whose skiers get
// the headless presentation. It notes every race event it is handed.
#include "game/app/AvatarResources.h"
#include "game/app/AvatarSet.h"
#include "game/physics/PlayerData.h"
#include "game/physics/RaceEvents.h"
#include "game/race/RaceMode.h"
#include "game/race/Skier.h"
#include "game/race/SkierPresentation.h"
#include "game/race/StateRaceStarting.h"
#include "game/race/Track.h"
#include "platform/engine/KroSystem.h"
#include "platform/foundation/object/Main.h"
#include "tests/game/physics/SkierFixture.h"
#include "tests/support/ShortDemoTrack.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace SkierRace {

// The avatar data as Game keeps it, made from the generated skier template (the skier's body
// tests' content, loaded once per process).
struct Avatars {
    AvatarResources* resources = nullptr;
    AvatarSet set;
};

inline const Avatars& LoadedAvatars()
{
    static const Avatars avatars = [] {
        const SkierFixture::Content& content = SkierFixture::Loaded();
        return Avatars{content.avatars.get(), content.outfit};
    }();
    return avatars;
}

inline TArray<int> DemoCheckpoints()
{
    TArray<int> checkpoints;
    for (int position : {100, 200, 312})
        checkpoints.Append(position);
    return checkpoints;
}

// The demo track as a headless race loads it (the configured start and checkpoints).
inline std::unique_ptr<Track> LoadDemoTrack(const TArray<int>& checkpoints = DemoCheckpoints(), int start = 0)
{
    LoadedAvatars();
    return Track::Load(ShortDemoTrack::kName, start, checkpoints);
}

inline Du3::Pointer<PlayerData> MakePlayer(const wchar_t* name = L"Anna")
{
    Du3::Pointer<PlayerData> player = new PlayerData(1);
    player->SetPlayerName(name);
    player->SetGender(0);
    player->SetGrip(40);
    player->SetCarve(60);
    player->SetSpeed(70);
    return player;
}

// One race event as the race handed it over: its type, the skier, and what it carried.
struct NotedEvent {
    std::string type;
    Avatar* skier = nullptr;
    int checkpoint = -1;
    bool landed = false;
    double length = 0.0;
    int runState = -1;
};

class HeadlessRace : public RaceMode {
public:
    // With track null the race has no track (an empty Track).
    explicit HeadlessRace(std::unique_ptr<Track> track = LoadDemoTrack())
    {
        SetSkierPresentationFactory([] {
            const Avatars& avatars = LoadedAvatars();
            return std::make_unique<SkierPresentation>(*avatars.resources, avatars.set);
        });
        SetTrack(std::move(track));
    }
    ~HeadlessRace() override
    {
        SetState(nullptr);
        RemoveAllSkiers();
    }

    // A race loaded through its loading state (OpenTrack) waits in the starting state.
    void EnterStartState() override { SetState(&starting); }
    bool HandleEvent(const Event& event) override
    {
        NotedEvent noted;
        noted.type = event.GetType().GetName();
        if (event.IsDerived(RaceCheckpointEvent::TYPE)) {
            const auto& e = static_cast<const RaceCheckpointEvent&>(event);
            noted.skier = e.GetSkier();
            noted.checkpoint = e.GetCheckpointIndex();
        } else if (event.IsDerived(RaceJumpEvent::TYPE)) {
            const auto& e = static_cast<const RaceJumpEvent&>(event);
            noted.skier = e.GetSkier();
            noted.landed = e.IsLanded();
            noted.length = e.GetLength();
        } else if (event.IsDerived(RaceStoppedEvent::TYPE)) {
            const auto& e = static_cast<const RaceStoppedEvent&>(event);
            noted.skier = e.GetSkier();
            noted.runState = e.GetRaceData() ? e.GetRaceData()->GetRunState() : -1;
        }
        events.push_back(noted);
        if (onEvent)
            onEvent(event, noted);
        return true;
    }

    Skier* NewSkier(int raceKind = 1, int credit = 12345, PlayerData* player = nullptr)
    {
        Du3::Pointer<PlayerData> made = player ? Du3::Pointer<PlayerData>(player) : MakePlayer();
        return static_cast<Skier*>(CreateSkier(made, raceKind, credit));
    }
    Skier* NewReplay(RaceData* run, bool invisible = false)
    {
        return static_cast<Skier*>(CreateReplaySkier(run, invisible));
    }
    using RaceMode::PostEvent;

    StateRaceStarting starting{this};
    std::vector<NotedEvent> events;
    std::function<void(const Event&, const NotedEvent&)> onEvent;
};

} // namespace SkierRace
