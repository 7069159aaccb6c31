/*
 * Runs the live race's countdown before a run. On activation it builds the player's racer from the
 * active profile and replaces all skiers with that one. With race kind 0 it loads the training
 * ghost, and whenever a ghost exists it adds a replay skier for it. It then sets up the HUD and
 * the player and ghost panels, beeps, and stores an online deadline and the profile's accelerate
 * key. Update waits until CountDownOnlineTime no longer holds it back and that key is down, then
 * starts physics and switches to the racing state. Releasing Escape returns to the start menu
 * instead.
 */
#include "game/race/StateRaceLiveStarting.h"

#include "game/app/Game.h"
#include "game/app/GameConfig.h"
#include "game/app/GameProfile.h"
#include "game/physics/Avatar.h"
#include "game/physics/PlayerData.h"
#include "game/race/RaceLiveMode.h"
#include "game/race/StateRaceLiveRacing.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/Keys.h"
#include "runtime/TextConversion.h"

#include <cwctype>

// The Rtti names StateRaceStarting as base, so type checks against the base also match this state.
const Du3::Rtti StateRaceLiveStarting::TYPE("StateRaceLiveStarting", &StateRaceStarting::TYPE);

namespace {

// The racer of the player's run, from the active profile.
Du3::Pointer<PlayerData> ProfilePlayer(int raceKind)
{
    // Without a profile a default racer is returned, with only the edition number set (0 without a
    // game config).
    Game* game = Game::Get();
    const GameProfile* profile = game ? game->GetActiveProfile() : nullptr;
    Du3::Pointer<PlayerData> player = new PlayerData(game && game->GetGameConfig() ? game->GetGameConfig()->GetEditionNumber() : 0);
    if (!profile)
        return player;
    // Race kind 0 always uses the profile id as name. Other kinds use the nickname, falling back
    // to the id when the nickname is empty.
    std::wstring name = raceKind != 0 ? profile->GetNickname() : std::wstring();
    if (name.empty())
        name = WidenLogText(profile->GetId().c_str());
    player->SetPlayerName(name);
    // Any nonzero profile gender maps to 1.
    player->SetGender(profile->GetGender() != 0 ? 1 : 0);
    player->SetSuitStyle(profile->GetSuitStyle());
    player->SetSuitHue(profile->GetSuitHue());
    player->SetDetailHue(profile->GetDetailHue());
    player->SetSkiStyle(profile->GetSkiStyle());
    player->SetGrip(profile->GetSkiGrip());
    player->SetCarve(profile->GetSkiCarve());
    player->SetSpeed(profile->GetSkiSpeed());
    return player;
}

} // namespace

StateRaceLiveStarting::StateRaceLiveStarting(RaceLiveMode* mode) : StateRaceStarting(mode) {}

const Du3::Rtti& StateRaceLiveStarting::GetType() const
{
    return TYPE;
}

RaceLiveMode* StateRaceLiveStarting::GetLiveMode() const
{
    return static_cast<RaceLiveMode*>(mpMode);
}

void StateRaceLiveStarting::NotifyActivation(ModeState* previous)
{
    StateRaceStarting::NotifyActivation(previous);
    RaceLiveMode* race = GetLiveMode();
    mStartTime = race->GetRaceTime();
    Du3::Pointer<PlayerData> player = ProfilePlayer(race->GetRaceKind());
    // All skiers are removed first, so after activation only the new player skier and, if present,
    // the ghost's replay skier exist.
    race->RemoveAllSkiers();
    Avatar* skier = race->CreatePlayerSkier(player);
    if (race->GetRaceKind() == 0)
        race->LoadTrainingGhost();
    Game* game = Game::Get();
    const GameProfile* profile = game ? game->GetActiveProfile() : nullptr;
    if (race->GetGhost())
        race->SetGhostSkier(race->CreateReplaySkier(race->GetGhost(), !(profile && profile->GetShowGhost())));
    race->SetViewedSkier(skier, VIEWCAMERA_ACTIVE);
    race->Resume();
    race->SetHudLayout(1, race->GetGhostSkier() != nullptr);
    RaceLiveMode::ShowRankingEntry(race->GetPlayerPanel(), race->GetRankingEntry(false));
    RaceLiveMode::ShowRankingEntry(race->GetGhostPanel(), race->GetRankingEntry(true));
    race->ShowGhostFlag();
    race->PlayStartBeep();
    // The online deadline is whole application seconds, kRestartCreditTime after activation.
    mOnlineDeadline = RaceLiveMode::GetApplicationSeconds() + int(RaceLiveMode::kRestartCreditTime);
    mStartKey = profile ? profile->GetKeyAccel() : 0;
    race->Resume();
}

void StateRaceLiveStarting::Update(double dt)
{
    StateRaceStarting::Update(dt);
    RaceLiveMode* race = GetLiveMode();
    // While the countdown holds, the start key is not even polled.
    if (race->CountDownOnlineTime(mOnlineDeadline))
        return;
    // The key's current state is polled each frame rather than read from events, so holding it
    // down also starts the run. Without a profile the key is 0.
    if (KroSystem::GetKeyState(mStartKey) != 0) {
        // Physics starts before the controls are reset and polled, so the first racing frame
        // starts from fresh input. The camera is set on the player before the state switch.
        race->StartPhysics();
        race->ResetControls();
        race->PollControls();
        race->SetViewedSkier(race->GetPlayerSkier(), VIEWCAMERA_ACTIVE);
        race->SetState(race->GetRacingState());
    }
}

bool StateRaceLiveStarting::HandleEvent(const Event& event)
{
    if (event.IsDerived(KeyEvent::TYPE)) {
        const auto& key = static_cast<const KeyEvent&>(event);
        // Only key releases are handled here; key presses go to the base state.
        if (!key.IsDown()) {
            RaceLiveMode* race = GetLiveMode();
            if (key.GetKeyCode() == Key::Escape) {
                race->SetState(race->GetStartMenuState());
                return true;
            }
            Game* game = Game::Get();
            if (game && game->IsDeveloper() && std::iswdigit(key.GetCharacter())) {
                // For developers, a released digit key sets the HUD layout to that digit, with the
                // ghost panel off.
                race->SetHudLayout(int(key.GetCharacter() - L'0'), false);
                return true;
            }
        }
    }
    return StateRaceStarting::HandleEvent(event);
}

void StateRaceLiveStarting::NotifyDeactivation(ModeState* next)
{
    // The race is resumed before the base state deactivates.
    GetLiveMode()->Resume();
    StateRaceStarting::NotifyDeactivation(next);
}
