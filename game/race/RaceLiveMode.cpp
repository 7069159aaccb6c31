/*
 * Runs the player's own live race. A factory stored in the game mode table at static
 * initialisation builds the mode and opens the race, and the mode owns eleven state objects that
 * each get a back pointer to it. OpenRace loads the profile's key bindings, after which
 * PollControls turns each polled key change into a skier key of the player skier. The game credit
 * and its deadline count on the application clock: GetRestartState and CountDownOnlineTime read
 * them, and a missed deadline switches to the disqualified state. Training runs go into and come
 * out of the profile as race-data text.
 */
#include "game/race/RaceLiveMode.h"

#include "game/app/ClassRegistration.h"
#include "game/app/Game.h"
#include "game/app/GameConfig.h"
#include "game/app/GameGui.h"
#include "game/app/GameModeTable.h"
#include "game/app/GameProfile.h"
#include "game/app/GameProfileConfig.h"
#include "game/app/StatRecord.h"
#include "game/physics/Avatar.h"
#include "game/physics/SkierKey.h"
#include "game/race/RaceDataText.h"
#include "game/race/RaceSystems.h"
#include "game/race/RaceTimeText.h"
#include "game/race/StateRaceLiveDisqualified.h"
#include "game/race/StateRaceLiveFinished.h"
#include "game/race/StateRaceLiveFriend.h"
#include "game/race/StateRaceLiveGetReplay.h"
#include "game/race/StateRaceLiveNewGame.h"
#include "game/race/StateRaceLivePaused.h"
#include "game/race/StateRaceLiveRacing.h"
#include "game/race/StateRaceLiveReplay.h"
#include "game/race/StateRaceLiveSendGame.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "game/race/StateRaceLiveStarting.h"
#include "platform/effects/AdStatistics.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/KroSystem.h"
#include "platform/gui/GuiDialog.h"
#include "runtime/Log.h"
#include "runtime/TextConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The developer keys of the live race (engine key codes F3, F4, F5).
constexpr int kViewActiveKey = 2;
constexpr int kViewReplayKey = 3;
constexpr int kBeamKey = 4;

// Dialog name of the online-time HUD; SetHudLayout opens it with horizontal placement 1, vertical
// 0 and margin 0.02.
constexpr const char* kOnlineTimeHud = "onlinetime";

// Null when there is no game, so every caller checks the profile before using it.
GameProfile* LiveProfile()
{
    Game* game = Game::Get();
    return game ? game->GetActiveProfile() : nullptr;
}

// A race whose OpenRace fails is deleted here, so the table's caller gets either an opened race or
// null, never a half-opened one.
RaceMode* MakeLiveRace(int tournamentId, int track, int weather, int raceKind)
{
    auto* race = new RaceLiveMode;
    if (!race->OpenRace(tournamentId, track, weather, raceKind)) {
        delete race;
        return nullptr;
    }
    return race;
}

// Evaluated while this file's statics are initialised; the comma expression exists only so the
// factory assignment runs at that time.
const bool gRegistered = (GameModeTable::Get().makeLiveRace = &MakeLiveRace, true);

} // namespace

RaceLiveMode::RaceLiveMode()
    : mpStartMenuState(std::make_unique<StateRaceLiveStartMenu>(this)),
      mpFriendState(std::make_unique<StateRaceLiveFriend>(this)),
      mpNewGameState(std::make_unique<StateRaceLiveNewGame>(this)),
      mpStartingState(std::make_unique<StateRaceLiveStarting>(this)),
      mpPausedState(std::make_unique<StateRaceLivePaused>(this)),
      mpRacingState(std::make_unique<StateRaceLiveRacing>(this)),
      mpSendGameState(std::make_unique<StateRaceLiveSendGame>(this)),
      mpFinishedState(std::make_unique<StateRaceLiveFinished>(this)),
      mpDisqualifiedState(std::make_unique<StateRaceLiveDisqualified>(this)),
      mpReplayState(std::make_unique<StateRaceLiveReplay>(this)),
      mpGetReplayState(std::make_unique<StateRaceLiveGetReplay>(this))
{
}

RaceLiveMode::~RaceLiveMode()
{
    // The current state is left while its objects still exist.
    SetState(nullptr);
    if (GuiSystem* gui = RaceGui(); gui && mpOnlineTimeHud && gui->IsOpen(mpOnlineTimeHud))
        gui->CloseDialog(mpOnlineTimeHud, 0);
    mpOnlineTimeHud = nullptr;
    // Clears the player and ghost skier pointers before the base removes the skiers, so no state
    // reads a deleted skier afterwards.
    RemoveAllSkiers();
    mpStartMenuState.reset();
    mpFriendState.reset();
    mpNewGameState.reset();
    mpStartingState.reset();
    mpPausedState.reset();
    mpRacingState.reset();
    mpSendGameState.reset();
    mpFinishedState.reset();
    mpDisqualifiedState.reset();
    mpReplayState.reset();
    mpGetReplayState.reset();
    mpAdStatistics.reset();
    mspGhost = nullptr;
}

void RaceLiveMode::Update(double dt)
{
    RaceMode::Update(dt);
    Vector3 velocity;
    // The velocity is filled but unused here; ads are only counted while a view camera exists and
    // InitScene has created the statistics.
    Du3::Camera* camera = GetViewCamera(velocity);
    if (camera && mpAdStatistics) {
        GetStatistics().Start("RaceLiveMode::Update adsystem");
        mpAdStatistics->Update(camera, GetRaceTime());
        GetStatistics().Stop();
    }
}

bool RaceLiveMode::HandleEvent(const Event& event)
{
    Game* game = Game::Get();
    // Key events reach the debug keys only in developer mode and only with a player skier; every
    // event still goes on to the race's handling.
    if (event.IsDerived(KeyEvent::TYPE) && game && game->IsDeveloper() && mpPlayerSkier) {
        const auto& key = static_cast<const KeyEvent&>(event);
        mpPlayerSkier->HandleDebugKey(key);
        // The view and beam keys act on release, so holding one down triggers them once.
        if (!key.IsDown()) {
            switch (key.GetKeyCode()) {
            case kViewActiveKey:
                SetViewedSkier(mpPlayerSkier, VIEWCAMERA_ACTIVE);
                break;
            case kViewReplayKey:
                SetViewedSkier(mpPlayerSkier, VIEWCAMERA_REPLAY);
                break;
            case kBeamKey:
                mpPlayerSkier->BeamToCheckpoint();
                break;
            default:
                break;
            }
        }
    }
    return RaceMode::HandleEvent(event);
}

bool RaceLiveMode::InitScene()
{
    // The base's answer is returned whatever the ad setup does, and the statistics are created
    // even when the base scene failed.
    const bool built = RaceMode::InitScene();
    LogDebug("Initializing adstatistics");
    mpAdStatistics = std::make_unique<AdStatistics>(GetSceneRoot());
    Game* game = Game::Get();
    const GameConfig* config = game ? game->GetGameConfig() : nullptr;
    if (!config)
        return built;
    const TArray<int> ids = config->GetAdIds();
    LogInfo("Found %d ad definitions in appconfig\n", ids.GetQuantity());
    for (int i = 0; i < ids.GetQuantity(); ++i) {
        String texture;
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        int group = 0;
        // An id without a rectangle is skipped; a failed GetAd leaves the group at 0.
        if (!config->GetAdRect(ids[i], texture, u0, v0, u1, v1))
            continue;
        config->GetAd(ids[i], group);
        mpAdStatistics->AddAdRect(group, ids[i], texture, u0, v0, u1, v1);
    }
    return built;
}

void RaceLiveMode::EnterStartState()
{
    CloseMenuAds();
    SetState(mpStartMenuState.get());
}

Avatar* RaceLiveMode::CreateReplaySkier(RaceData* raceData, bool invisible)
{
    return RaceMode::CreateReplaySkier(raceData, invisible);
}

void RaceLiveMode::RemoveAllSkiers()
{
    mpPlayerSkier = nullptr;
    mpGhostSkier = nullptr;
    RaceMode::RemoveAllSkiers();
}

void RaceLiveMode::StartPhysics()
{
    // Each start takes a fresh timestamp id, so a restart never reuses the previous run's id.
    mTimestampId = KroSystem::NewTimestampID();
    RaceMode::StartPhysics();
}

void RaceLiveMode::SetHudLayout(int layout, bool withGhost)
{
    RaceMode::SetHudLayout(layout, withGhost);
    GuiSystem* gui = RaceGui();
    if (!gui)
        return;
    // Example: layout 2 or 3 in qualifying (kind 1) opens the HUD, layout 1 closes it, and
    // training (kind 0) never shows it.
    const bool wanted = GetRaceKind() != 0 && layout != 0 && layout != 1 && layout != 4;
    if (mpOnlineTimeHud && !wanted) {
        if (gui->IsOpen(mpOnlineTimeHud))
            gui->CloseDialog(mpOnlineTimeHud, 0);
        mpOnlineTimeHud = nullptr;
    } else if (wanted && !mpOnlineTimeHud) {
        mpOnlineTimeHud = gui->OpenHUD(kOnlineTimeHud, 0, 1, 0, 0.02f);
    }
}

void RaceLiveMode::NotifyDeactivation()
{
    RaceMode::NotifyDeactivation();
    // Only the pointer is dropped, because the base has closed the race's dialogs; the next
    // SetHudLayout then opens a new HUD instead of using a closed one.
    mpOnlineTimeHud = nullptr;
}

Avatar* RaceLiveMode::CreatePlayerSkier(PlayerData* playerData)
{
    mpPlayerSkier = CreateSkier(playerData, GetRaceKind(), mCredit);
    return mpPlayerSkier;
}

bool RaceLiveMode::PollControls()
{
    if (!mpPlayerSkier)
        return false;
    bool changed = false;
    for (int i = 0; i < CONTROL_COUNT; ++i) {
        // Only the low byte of the engine key state counts, compared with the state last applied
        // for that control.
        const unsigned char state = static_cast<unsigned char>(KroSystem::GetKeyState(mKeyBindings[i]) & 0xff);
        if (state == mKeyStates[i])
            continue;
        const bool pressed = state != 0;
        if (pressed)
            mPressPasses[i] = GetStepPasses();
        else if (i != CONTROL_CAMERA && mPressPasses[i] == GetStepPasses())
            continue;
        mKeyStates[i] = state;
        changed = true;
        switch (i) {
        case CONTROL_ACCELERATE:
            mpPlayerSkier->SetKey(SKIER_KEY_ACCELERATE, pressed);
            break;
        case CONTROL_BRAKE:
            mpPlayerSkier->SetKey(SKIER_KEY_BRAKE, pressed);
            break;
        case CONTROL_LEFT:
            mpPlayerSkier->SetKey(SKIER_KEY_LEFT, pressed);
            break;
        case CONTROL_RIGHT:
            mpPlayerSkier->SetKey(SKIER_KEY_RIGHT, pressed);
            break;
        case CONTROL_JUMP:
            mpPlayerSkier->SetKey(SKIER_KEY_JUMP, pressed);
            break;
        case CONTROL_CAMERA:
            if (GetViewCameraMode() == VIEWCAMERA_ACTIVE) {
                if (Avatar* viewed = GetViewedSkier()) {
                    // The viewed skier picks the mode that follows its current one, and the
                    // profile keeps the mode it actually chose.
                    const int mode = viewed->SelectCameraMode(viewed->GetCameraMode() + 1);
                    if (GameProfile* profile = LiveProfile())
                        profile->SetCameraMode(mode);
                }
            }
            break;
        case CONTROL_CARVE:
            mpPlayerSkier->SetKey(SKIER_KEY_CARVE, pressed);
            break;
        default:
            break;
        }
    }
    return changed;
}

void RaceLiveMode::ResetControls()
{
    // Press passes are left as they are; only the remembered states reset, so a key held down
    // reads as a fresh press.
    for (unsigned char& state : mKeyStates)
        state = 0;
}

bool RaceLiveMode::OpenRace(int tournamentId, int trackId, int weather, int raceKind)
{
    mTournamentId = tournamentId;
    mCredit = 0;
    // The lowest double makes HasCreditTime false for any amount until SetCredit sets a real
    // deadline.
    mDeadline = -std::numeric_limits<double>::max();
    mspGhost = nullptr;
    // Without an active profile the bindings keep their earlier values (zeros in a new mode).
    if (const GameProfile* profile = LiveProfile()) {
        mKeyBindings[CONTROL_ACCELERATE] = profile->GetKeyAccel();
        mKeyBindings[CONTROL_BRAKE] = profile->GetKeyBreak();
        mKeyBindings[CONTROL_LEFT] = profile->GetKeyLeft();
        mKeyBindings[CONTROL_RIGHT] = profile->GetKeyRight();
        mKeyBindings[CONTROL_JUMP] = profile->GetKeyJump();
        mKeyBindings[CONTROL_CAMERA] = profile->GetKeyCamera();
        mKeyBindings[CONTROL_CARVE] = profile->GetKeyCarve();
    }
    ResetControls();
    return RaceMode::OpenRace(trackId, weather, raceKind);
}

void RaceLiveMode::SetGhost(RaceData* run)
{
    if (!run) {
        mspGhost = nullptr;
        return;
    }
    // A mismatched run leaves the current ghost in place; only null clears it.
    if (run->GetTrack() != GetTrackId() || run->GetRaceKind() != GetRaceKind()) {
        LogError("incompatible ghost, trackid or racetype differs");
        return;
    }
    mspGhost = run;
}

namespace {

double ApplicationTime()
{
    // Without an engine system the clock reads 0.
    return KroSystem::mpSystem ? KroSystem::mpSystem->GetApplicationTime() : 0.0;
}

} // namespace

void RaceLiveMode::SetCredit(double seconds, int credit)
{
    mCredit = credit;
    // The deadline is an absolute application time: seconds counted from now.
    mDeadline = ApplicationTime() + seconds;
}

bool RaceLiveMode::HasCreditTime(double seconds) const
{
    // Example: deadline 1000, now 300, so 700 s are left and HasCreditTime(660) is true.
    return mDeadline - ApplicationTime() > seconds;
}

void RaceLiveMode::StoreTrainingRun()
{
    if (!mpPlayerSkier || !mpPlayerSkier->GetOwnRun())
        return;
    Game* game = Game::Get();
    GameProfile* profile = LiveProfile();
    if (!profile)
        return;
    const RaceData& run = *mpPlayerSkier->GetOwnRun();
    int storedCount = 0;
    int storedLast = 0;
    String stored;
    if (profile->GetTrainingRaceData(GetTrackId(), GetWeather(), stored)) {
        // Stored text that does not decode counts as nothing stored, so the new run replaces it.
        if (Du3::Pointer<RaceData> old = DecodeRaceData(stored)) {
            storedCount = old->GetCheckpointQuantity();
            storedLast = storedCount > 0 ? old->GetCheckpointTimeMs(storedCount - 1) : 0;
        }
    }
    const int count = run.GetCheckpointQuantity();
    const int last = count > 0 ? run.GetCheckpointTimeMs(count - 1) : 0;
    // Example: a stored run with 5 checkpoints and last split 62000 ms is beaten by 5 checkpoints
    // at 61500 or by 6 at any time, but not by 4. Any run, even one with no checkpoints, replaces
    // an empty store.
    const bool better = count > storedCount || storedCount == 0 || (count == storedCount && last < storedLast);
    if (!better)
        return;
    RaceDataText text;
    if (!EncodeRaceData(text, &run)) {
        LogError("the training run on track %i could not be stored", GetTrackId());
        return;
    }
    profile->SetTrainingRaceData(GetTrackId(), GetWeather(), text);
    // Saves the whole profile configuration so the new best run persists.
    if (game->GetProfileConfig())
        game->GetProfileConfig()->Save();
}

void RaceLiveMode::LoadTrainingGhost()
{
    Game* game = Game::Get();
    GameProfile* profile = LiveProfile();
    GameProfile* source = nullptr;
    if (profile) {
        // With "mine" the ghost comes from the player's own profile; otherwise the configured
        // ghost profile is looked up by the configuration, and a missing one leaves no ghost.
        if (profile->GetMineGhost())
            source = profile;
        else if (game->GetProfileConfig())
            source = game->GetProfileConfig()->GetGameProfile(profile->GetGhostProfile());
    }
    String text;
    if (!source || !source->GetTrainingRaceData(GetTrackId(), GetWeather(), text)) {
        SetGhost(nullptr);
        return;
    }
    Du3::Pointer<RaceData> run = DecodeRaceData(text);
    if (!run) {
        LogError("invalid training racedata, trackId=%i", GetTrackId());
        SetGhost(nullptr);
        return;
    }
    SetGhost(run);
}

void RaceLiveMode::AddRaceStatistics(RaceData* run)
{
    GameProfile* profile = LiveProfile();
    if (GetRaceKind() == 0 || !run || !profile)
        return;
    StatRecord record;
    record.trackId = GetTrackId();
    // Qualifying records tournament id -1; tournaments record the id OpenRace received.
    record.tournamentId = GetRaceKind() == 1 ? -1 : mTournamentId;
    record.weatherId = run->GetWeather();
    record.time = run->GetRaceTimeMs();
    record.meters = run->GetDistance();
    record.starts = 1;
    record.finishes = run->GetRunState() == RUN_STATE_FINISHED ? 1 : 0;
    record.laps = 1;
    profile->AddStat(record);
}

int RaceLiveMode::GetApplicationSeconds()
{
    // Rounds down, so 12.9 s of application time reads as 12.
    return static_cast<int>(std::floor(ApplicationTime()));
}

void RaceLiveMode::ShowOnlineTime(int remainingSeconds)
{
    // The deadline is at most 660 s ahead, but the clock is the application's: clamped anyway.
    const int64_t ms = std::clamp<int64_t>(int64_t(remainingSeconds) * 1000, 0, INT32_MAX);
    if (mpOnlineTimeHud)
        mpOnlineTimeHud->SetText("time", FormatRaceTime(static_cast<int>(ms), 0));
}

void RaceLiveMode::ShowOnlineTimedOut()
{
    GuiSystem* gui = RaceGui();
    if (mpOnlineTimeHud && gui)
        mpOnlineTimeHud->SetText("time", gui->GetText("timed_out", "online"));
}

bool RaceLiveMode::CountDownOnlineTime(int deadline)
{
    if (!mpOnlineTimeHud)
        return false;
    // Example: deadline 1200 at second 1201 gives -1, so the run is disqualified; at second 1200
    // the HUD still shows 0.
    const int remaining = deadline - GetApplicationSeconds();
    if (remaining < 0) {
        ShowOnlineTimedOut();
        if (GuiSystem* gui = RaceGui())
            gui->SetTranslation("race_disqualified_title", "message_passed_timeout");
        SetState(mpDisqualifiedState.get());
        return true;
    }
    ShowOnlineTime(remaining);
    return false;
}

void RaceLiveMode::ShowRankingEntry(GuiDialog* panel, const GhostEntry& entry)
{
    if (!panel)
        return;
    // A rank of 0 or below shows the name alone.
    panel->SetText("name", entry.rank > 0 ? std::to_wstring(entry.rank) + L". " + entry.name : entry.name);
    panel->SetText("time", FormatRaceTime(entry.time, 3));
}

void RaceLiveMode::ShowGhostFlag()
{
    GuiDialog* panel = GetGhostPanel();
    RaceData* recorded = mpGhostSkier ? mpGhostSkier->GetRecordedRun() : nullptr;
    if (panel && recorded && recorded->GetPlayerData())
        panel->SetImage("flag", GameGui::GetFlagElementName(recorded->GetPlayerData()->GetEdition()));
}

ModeState* RaceLiveMode::GetRestartState() const
{
    // Training always restarts straight into the starting state; online races need more than 660 s
    // of credit left to skip a new game request.
    if (GetRaceKind() == 0 || HasCreditTime(kRestartCreditTime))
        return mpStartingState.get();
    return mpNewGameState.get();
}

String GetCurrentSongName(RaceMode* race)
{
    MusicPlayer* music = race ? race->GetMusicPlayer() : nullptr;
    return music ? music->GetCurrentName() : String();
}

std::wstring SongFileName(const String& song)
{
    const std::string name = song.Std();
    // Either separator ends a directory part, so Windows and POSIX paths both work.
    const size_t slash = name.find_last_of("\\/");
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    // The song's name: its file's name without the extension ("race.ogg" is "race").
    const size_t dot = file.find_last_of('.');
    // A dot at the start is kept, so ".ogg" stays whole instead of becoming empty.
    if (dot != std::string::npos && dot > 0)
        file.erase(dot);
    return WidenLogText(file.c_str());
}
