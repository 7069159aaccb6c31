/*
 * Runs one race mode frame by frame. Update clamps the frame time, advances the race clock and
 * lets the current state run, then steps every unstopped skier in fixed passes, delivering the
 * events the skiers queue after each pass, and refreshes scenery, particles, sky and sounds from
 * the view camera. Draw shows the loading screen while the loading state is current; otherwise it
 * draws the scene with its sky, sets the sound listener and draws the GUI. The mode owns the
 * skiers and their presentations. Removing skiers bumps a generation counter, which stops the step
 * passes, and drops their queued events. Music, volumes and adverts come from the running Game and
 * its active profile, with a volume of 1 when there is none.
 */
#include "game/race/RaceMode.h"
#include "game/race/RaceSystems.h"

#include "game/app/Game.h"
#include "game/app/GameConfig.h"
#include "game/app/GameProfile.h"
#include "game/menu/LoadingScreen.h"
#include "game/menu/ScreenFrame.h"
#include "game/physics/Avatar.h"
#include "game/physics/RaceEvents.h"
#include "game/race/StateRaceBadPerformance.h"
#include "game/race/Skier.h"
#include "game/race/SkierPresentation.h"
#include "game/race/StateRaceLoading.h"
#include "platform/engine/FileEnumerator.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/KroApplication.h"
#include "platform/engine/KroSystem.h"
#include "platform/foundation/scene/BillboardNode.h"
#include "platform/gui/GuiSystem.h"
#include "platform/render/SceneRenderer.h"
#include "platform/sound/SoundNode.h"
#include "platform/sound/SoundRenderer.h"
#include "runtime/Log.h"

#include <algorithm>
#include <cstdint>

namespace {

// The developer's keys of the race (engine key codes, acted on when released).
constexpr int kPauseKey = 0;
constexpr int kDebugCameraKey = 1;
constexpr int kGuiKey = 2;

// Null when no Game runs or it has no active profile; the volume helpers then fall back to 1.
GameProfile* ActiveProfile()
{
    Game* game = Game::Get();
    return game ? game->GetActiveProfile() : nullptr;
}

// The skier a race event carries; null for any other event.
Avatar* SkierOf(const Event& event)
{
    // The types are tried in turn with IsDerived, so an event of a type derived from one of these
    // is read through that type's skier accessor.
    if (event.IsDerived(RaceCheckpointEvent::TYPE))
        return static_cast<const RaceCheckpointEvent&>(event).GetSkier();
    if (event.IsDerived(RaceJumpEvent::TYPE))
        return static_cast<const RaceJumpEvent&>(event).GetSkier();
    if (event.IsDerived(RaceStoppedEvent::TYPE))
        return static_cast<const RaceStoppedEvent&>(event).GetSkier();
    return nullptr;
}

// Copies the three components into the sound renderer's vector type for the listener calls in
// Draw.
SoundVector ToSound(const Vector3& v)
{
    return SoundVector{v.x, v.y, v.z};
}

} // namespace

RaceMode::RaceMode()
    : mpBadPerformanceState(std::make_unique<StateRaceBadPerformance>(this)),
      mpLoadingState(std::make_unique<StateRaceLoading>(this)), mpTrack(std::make_unique<Track>()),
      mpMusicPlayer(std::make_unique<MusicPlayer>()), mpStatistics(std::make_unique<PhaseStatistics>("RaceMode"))
{
    // Without a running game a race plays no music.
    Game* game = Game::Get();
    if (game) {
        // The player's own music is gathered only when a music folder is configured; an empty
        // option leaves mOwnMusic empty, and SelectMusic(true) then queues nothing.
        const String folder = KroSystem::GetSystemConfig().GetSelectedOptionString("musicpath");
        if (!folder.IsEmpty())
            mOwnMusic = FileEnumerator::Enumerate(folder, {"*.mp3", "*.ogg"}, true, 100);
        String file;
        if (game->GetGameConfig() && game->GetGameConfig()->GetTrackMusic("race", file))
            mRaceMusic.Append(file);
    }
    // The player starts with the race music; NotifyActivation chooses again from the profile.
    SelectMusic(false);
    Statistics::SetRoot(mpStatistics.get());
}

RaceMode::~RaceMode()
{
    // Skiers go first. Their queued events are deleted and their slots nulled, so the loop below
    // deletes only the remaining events, and deleting a null slot does nothing.
    RemoveAllSkiers();
    // Layout 0 closes every HUD panel.
    SetHudLayout(0, false);
    for (int i = 0; i < mRaceEventQueue.GetQuantity(); ++i)
        delete mRaceEventQueue[i];
    mRaceEventQueue.RemoveAll();
    if (GuiSystem* gui = RaceGui()) {
        // Only adverts that are still open are closed; a null or already closed one is skipped.
        for (GuiDialog* advert : {mpAdMenuBack, mpAdMenuBackSkier, mpAdFinishLine})
            if (advert && gui->IsOpen(advert))
                gui->CloseDialog(advert, 0);
    }
    mspSceneRoot = nullptr;
}

double RaceMode::AvatarVolume()
{
    GameProfile* profile = ActiveProfile();
    return profile ? profile->GetAvatarVolume() : 1.0;
}

double RaceMode::EffectsVolume()
{
    GameProfile* profile = ActiveProfile();
    return profile ? profile->GetEffectsVolume() : 1.0;
}

bool RaceMode::IsLoading() const
{
    return GetState() == mpLoadingState.get();
}

void RaceMode::Update(double dt)
{
    // Worked example: after a 0.35 s hitch the race advances by only 0.1 s, so the physics catches
    // up at most kMaxFrameTime per frame.
    dt = std::min(dt, kMaxFrameTime);
    if (!mPaused)
        mRaceTime += dt;
    // The state runs before the loading check, so the loading state keeps progressing while the
    // rest of the frame is skipped.
    Mode::Update(dt);
    if (IsLoading())
        return;
    if (mFirstUpdate) {
        LogInfo("FIRST RaceMode::Update");
        mFirstUpdate = false;
    }

    if (!mSkiers.IsEmpty()) {
        mpStatistics->Start("RaceMode::Update physics");
        // Stays -1 until the first unstopped skier gives its count; when every skier has stopped,
        // no pass runs. Each pass steps every unstopped skier once, so the first skier's count
        // decides and a differing nonzero count is only logged.
        int steps = -1;
        for (int i = 0; i < mSkiers.GetQuantity(); ++i) {
            Avatar* skier = mSkiers[i];
            if (skier->GetRunState() == RUN_STATE_STOPPED)
                continue;
            const int due = skier->GetStepsDue(mRaceTime);
            if (steps < 0)
                steps = due;
            else if (due != 0 && due != steps)
                LogError("cars not synchronized, different number of steps needed");
        }
        // A handler may remove skiers while the events are dispatched: the skiers are stepped by
        // index with the count read again, and once the set of skiers changed no further pass
        // runs this frame.
        const unsigned generation = mSkierGeneration;
        for (int pass = 0; pass < steps && generation == mSkierGeneration; ++pass) {
            for (int i = 0; i < mSkiers.GetQuantity(); ++i) {
                Avatar* skier = mSkiers[i];
                RaceData* own = skier->GetOwnRun();
                RaceData* recorded = skier->GetRecordedRun();
                // A run's stated time stays at its end: how far past it the replay went is its
                // clock's.
                if (own && recorded && own->GetRunState() != RUN_STATE_RUNNING) {
                    // The difference is taken in 64 bits and is negative while the replay clock is
                    // behind. Example: a finished replay with a clock of 10,500 ms and a recorded
                    // time of 9,000 ms is 1,500 past; that exceeds 1,000, so the run is marked
                    // stopped and is no longer stepped.
                    const int64_t past = int64_t(skier->GetRunClockMs()) - recorded->GetRaceTimeMs();
                    if (past > GetRunEndLimit(own->GetRunState()))
                        own->SetRunState(RUN_STATE_STOPPED);
                }
                if (skier->GetRunState() != RUN_STATE_STOPPED)
                    skier->Step();
            }
            // Counted before the pass's events are delivered, so handlers read the count that
            // includes their own pass.
            ++mStepPasses;
            DispatchEvents();
        }
        mpStatistics->Start("RaceMode::Update per renderframe");
        // Frame updates and fading run for every skier, stopped ones included, and are driven by
        // the race time rather than the step count.
        for (int i = 0; i < mSkiers.GetQuantity(); ++i) {
            mSkiers[i]->UpdateFrame(mRaceTime);
            UpdateSkierAlpha(mSkiers[i]);
        }
    }

    mpStatistics->Start("RaceMode::Update debug cam");
    Vector3 velocity;
    Du3::Camera* camera = GetViewCamera(velocity);
    // The debug camera is updated whenever it exists, whether or not it is the view camera.
    if (mpDebugCamera)
        mpDebugCamera->Update(float(dt));
    UpdateScenery(camera);
    mpStatistics->Start("RaceMode::Update SoundPlayer");
    PlayPendingJingle();
    mpStatistics->Stop();
}

void RaceMode::UpdateScenery(Du3::Camera* camera)
{
    mpStatistics->Start("RaceMode::Update eco system");
    // Without a camera, ecosystems and billboards keep their last state, while the particle
    // systems below are handed the null camera.
    if (camera) {
        for (const std::unique_ptr<EcoGrid>& grid : mEcoGrids)
            grid->Update(camera, nullptr);
        if (mspBillboardGroup) {
            for (int i = 0; i < mspBillboardGroup->GetQuantity(); ++i) {
                // Billboards sit two levels down (group, cell, billboard); a child that is not a
                // node, or a cell child that is not a billboard, is skipped.
                auto* cell = Du3::DynamicCast<Du3::Node>(mspBillboardGroup->GetChild(i));
                for (int j = 0; cell && j < cell->GetQuantity(); ++j)
                    if (auto* billboard = Du3::DynamicCast<Du3::BillboardNode>(cell->GetChild(j)))
                        billboard->AlignTo(camera);
            }
        }
    }
    for (Du3::TriMesh* particles : {mspWrappingSnow.Get(), mspSnowSpray.Get()}) {
        auto* system = particles ? Du3::DynamicCast<ParticleSystem>(particles->GetController(0)) : nullptr;
        if (system)
            system->SetCamera(camera);
    }
    if (mspFanflagGroup)
        mspFanflagGroup->UpdateGS(mRaceTime, true);
    if (mspBillboardGroup)
        mspBillboardGroup->UpdateGS(-double(Math::MAX_REAL), true);
    if (camera)
        camera->UpdateGS(mRaceTime, true);
    if (mspWrappingSnow)
        mspWrappingSnow->UpdateGS(mRaceTime, true);
    if (mspSnowSpray)
        mspSnowSpray->UpdateGS(mRaceTime, true);
    mpStatistics->Start("RaceMode::Update mspScene->UpdateGS");
    mpStatistics->Start("RaceMode::Update mspScene->UpdateRS");
    mpStatistics->Start("RaceMode::Update mspScene->UpdateCS");
    if (camera) {
        mpStatistics->Start("RaceMode::Update skybox");
        const Vector3 location = camera->GetLocation();
        if (mspSkybox) {
            // The skybox follows the camera's position and is updated right after, so it stays
            // centred on the viewer.
            mspSkybox->SetLocalTranslate(location);
            mspSkybox->UpdateGS(mRaceTime, true);
            mspSkybox->UpdateRS();
        }
        // The sounds' listener-dependent update is their geometric update.
        if (mspSoundsNode) {
            mspSoundsNode->UpdateGS(mRaceTime, true);
            mspSoundsNode->UpdateRS();
        }
        if (mspWrappingSnow) {
            // The scene root stands at the origin: the local translation is the world one, and the
            // next geometric update keeps it.
            const Vector3 ahead = location + camera->GetDVector() * 30.0f + Vector3(0.0f, 10.0f, 0.0f);
            mspWrappingSnow->SetLocalTranslate(ahead);
            mspWrappingSnow->SetWorldTranslate(ahead);
        }
    }
    mpStatistics->Start("RaceMode::Update mpVegetationGrid->Update");
    if (mpVegetationGrid)
        mpVegetationGrid->Update(camera);
}

void RaceMode::PlayPendingJingle()
{
    // Waits while there is no sample or it is still loading; the check repeats every update.
    if (!mspJingleSample || !mspJingleSample->IsLoaded())
        return;
    // A jingle that does not decode plays nothing.
    if (mspJingleSample->HasFailed()) {
        mspJingleSample = nullptr;
        return;
    }
    // The sample is already the sound renderer's: its sample manager loaded it.
    mpJinglePlayer = std::make_unique<SoundPlayer>(mspJingleSample);
    if (SoundRenderer* sound = RaceSound())
        mpJinglePlayer->Bind(*sound);
    GameProfile* profile = ActiveProfile();
    // Example: an interface volume of 0.6 plays the jingle at 0.3; without a profile it plays at
    // 0.5.
    mpJinglePlayer->SetVolume(float(0.5 * (profile ? profile->GetInterfaceVolume() : 1.0)));
    mpJinglePlayer->Play();
    // Cleared so the jingle starts only once.
    mspJingleSample = nullptr;
}

void RaceMode::Draw()
{
    SceneRenderer* renderer = RaceRenderer();
    GuiSystem* gui = RaceGui();
    if (IsLoading()) {
        ScreenFrame frame;
        Game* game = Game::Get();
        // Both draws need the frame's renderer, and the loading screen also needs a Game;
        // otherwise nothing is drawn while loading.
        if (frame.GetRenderer() && game)
            game->GetLoadingScreen()->Draw();
        if (frame.GetRenderer() && gui)
            gui->Draw();
        return;
    }
    if (mFirstDraw) {
        LogInfo("FIRST RaceMode::Draw()");
        mFirstDraw = false;
    }
    // Without a renderer nothing is drawn outside loading, not even the GUI.
    if (!renderer)
        return;
    Vector3 velocity;
    Du3::Camera* camera = GetViewCamera(velocity);
    GlRenderer& frame = renderer->GetRenderer();
    if (camera) {
        renderer->SetCamera(camera);
        // If BeginScene fails, the scene is skipped but the listener and GUI are still handled.
        if (frame.BeginScene()) {
            // Where neither the sky nor the scene covers the view the frame shows white, not what
            // the frame before left there.
            mpStatistics->Start("clear");
            frame.SetBackgroundColor(1.0f, 1.0f, 1.0f);
            frame.ClearBuffers();
            // The sky is drawn behind the scene, with the camera at its centre, and only where the
            // scene's opaque ground and trees leave the view open: the frame is the one that
            // drawing the sky first and clearing the depth after it gives, at a fraction of the
            // sky's cost.
            mpStatistics->Start("scene");
            // The skybox is handed over together with the scene root so the renderer can draw it
            // behind; without a root only the sky is drawn.
            if (mspSceneRoot)
                renderer->DrawScene(mspSceneRoot, mspSkybox);
            else if (mspSkybox)
                renderer->DrawScene(mspSkybox);
            frame.EndScene();
        }
        mpStatistics->Start("soundrenderer");
        // The listener uses the same camera and velocity the frame was drawn with, so what is
        // heard follows what is seen.
        if (SoundRenderer* sound = RaceSound())
            sound->SetListener(ToSound(camera->GetLocation()), ToSound(velocity), ToSound(camera->GetDVector()),
                               ToSound(camera->GetUVector()));
    } else {
        // Nothing to show the race with: a plain frame under the GUI.
        frame.BeginScene();
        frame.SetBackgroundColor(1.0f, 1.0f, 1.0f);
        frame.ClearBuffers();
        frame.EndScene();
    }
    mpStatistics->Start("guidraw");
    if (mGuiShown && gui)
        gui->Draw();
    mpStatistics->Stop();
}

bool RaceMode::HandleEvent(const Event& event)
{
    Game* game = Game::Get();
    // Only a developer game reads these keys; every event, key or not, then goes on to Mode's
    // handling.
    if (event.IsDerived(KeyEvent::TYPE) && game && game->IsDeveloper()) {
        const auto& key = static_cast<const KeyEvent&>(event);
        // Acting on release means a held key toggles only once.
        if (!key.IsDown()) {
            if (key.GetKeyCode() == kPauseKey)
                mPaused = !mPaused;
            else if (key.GetKeyCode() == kDebugCameraKey)
                mDebugCameraOn = !mDebugCameraOn;
            else if (key.GetKeyCode() == kGuiKey)
                mGuiShown = !mGuiShown;
        }
    }
    return Mode::HandleEvent(event);
}

void RaceMode::NotifyElementAction(GuiElement* element)
{
    Mode::NotifyElementAction(element);
}

void RaceMode::NotifyActivation()
{
    Mode::NotifyActivation();
    // Activation always restarts at the loading state, so a reactivated race loads again.
    SetState(mpLoadingState.get());
    ShowMenuAds();
    Game* game = Game::Get();
    if (!game)
        return;
    GameProfile* profile = game->GetActiveProfile();
    // The profile picks the player's own files or the race music; without a profile the race music
    // is used.
    SelectMusic(profile && profile->GetSoundMine());
    if (SoundRenderer* sound = RaceSound()) {
        mpMusicPlayer->Bind(*sound);
        // Example: a profile music volume of 0.8 plays at 0.4. Music plays only when a sound
        // renderer exists.
        mpMusicPlayer->SetVolume(float(kMusicVolumeShare * (profile ? profile->GetMusicVolume() : 1.0)));
        mpMusicPlayer->Play();
    }
}

void RaceMode::NotifyDeactivation()
{
    // The state is left first, so that it closes its own dialogs and panels and gives the keys
    // back to the GUI, before every dialog closes at once.
    SetState(nullptr);
    if (GuiSystem* gui = RaceGui())
        gui->CloseAll();
    // Handles kept past CloseAll could later name new dialogs at the same addresses.
    mpAdMenuBack = mpAdMenuBackSkier = mpAdFinishLine = nullptr;
    mpPlayerPanel = mpGhostPanel = mpSpeedPanel = mpRadarPanel = nullptr;
    DropRadar();
    Mode::NotifyDeactivation();
    mpMusicPlayer->Stop();
    if (KroSystem::mpSystem)
        KroSystem::mpSystem->SetRacingSwitch(true);
}

std::unique_ptr<SkierPresentation> RaceMode::MakeSkierPresentation(const char* what)
{
    std::unique_ptr<SkierPresentation> presentation;
    // A factory set through SetSkierPresentationFactory takes precedence; the game's scene
    // presentation is made only while a Game runs; with neither, the result is null.
    if (mPresentationFactory)
        presentation = mPresentationFactory();
    else if (Game* game = Game::Get())
        presentation =
            std::make_unique<SceneSkierPresentation>(game->GetAvatarResources(), game->GetAvatarSet(), RaceRenderer());
    if (!presentation)
        LogError("could not create the %s: no presentation for it", what);
    return presentation;
}

Avatar* RaceMode::CreateReplaySkier(RaceData* raceData, bool invisible)
{
    LogDebug("creating new skier");
    std::unique_ptr<SkierPresentation> presentation = MakeSkierPresentation("replay skier");
    if (!presentation)
        return nullptr;
    // If no skier is made, the presentation is destroyed on return and nothing is added.
    Skier* skier = Skier::CreateReplaySkier(this, presentation.get(), raceData, invisible);
    if (!skier)
        return nullptr;
    // Kept only once the skier exists. The skier holds the raw pointer, and this list keeps the
    // presentation alive until RemoveAllSkiers has deleted the skiers.
    mSkierPresentations.push_back(std::move(presentation));
    return AddSkier(skier);
}

Avatar* RaceMode::CreateSkier(PlayerData* playerData, int raceKind, int credit)
{
    LogDebug("creating new skier");
    std::unique_ptr<SkierPresentation> presentation = MakeSkierPresentation("skier");
    if (!presentation)
        return nullptr;
    // The skier takes the track id and weather stored when the race was opened.
    auto* skier = new Skier(this, presentation.get(), playerData, mTrackId, mWeather, raceKind, credit);
    mSkierPresentations.push_back(std::move(presentation));
    return AddSkier(skier);
}

Avatar* RaceMode::AddSkier(Avatar* skier)
{
    if (!skier)
        return nullptr;
    // A skier added during a pause starts silent; Resume gives it the level later.
    skier->SetSoundLevel(mPaused ? 0.0f : float(SkierSoundLevel()));
    mSkiers.Append(skier);
    // A new generation ends the step passes running in Update, so a skier added by an event
    // handler is not stepped in that frame's remaining passes.
    ++mSkierGeneration;
    return skier;
}

void RaceMode::RemoveAllSkiers()
{
    // The viewed skier is forgotten even when there are no skiers.
    mpViewedSkier = nullptr;
    if (mSkiers.IsEmpty())
        return;
    // Taken out first: a skier's destructor that reached the race would find no skiers.
    TArray<Avatar*> removed = mSkiers;
    mSkiers.RemoveAll();
    ++mSkierGeneration;
    // Events are dropped before the skiers are deleted, while the skiers' addresses still match
    // the events.
    DropEventsOf(removed);
    for (int i = 0; i < removed.GetQuantity(); ++i)
        delete removed[i];
    // Cleared after the skiers, since each skier points at its presentation.
    mSkierPresentations.clear();
    // The renderer would otherwise keep every dress it ever drew (a TV mode replays job after job).
    if (SceneRenderer* renderer = RaceRenderer())
        renderer->ForgetUnusedTextures();
}

void RaceMode::DropEventsOf(const TArray<Avatar*>& skiers)
{
    // Slots are nulled rather than removed, so a DispatchEvents that reaches this through a
    // handler keeps valid indices; the nulls are cleared when that dispatch ends.
    for (int i = 0; i < mRaceEventQueue.GetQuantity(); ++i) {
        Event* event = mRaceEventQueue[i];
        Avatar* skier = event ? SkierOf(*event) : nullptr;
        // Events that carry no skier always stay queued.
        if (!skier)
            continue;
        for (int j = 0; j < skiers.GetQuantity(); ++j) {
            if (skiers[j] == skier) {
                delete event;
                mRaceEventQueue.SetElement(i, nullptr);
                break;
            }
        }
    }
}

Avatar* RaceMode::GetViewedSkier()
{
    return mpViewedSkier;
}

bool RaceMode::HasSkier(const Avatar* skier) const
{
    if (!skier)
        return false;
    // Compares addresses only, so a removed skier is recognised without being dereferenced.
    for (int i = 0; i < mSkiers.GetQuantity(); ++i)
        if (mSkiers[i] == skier)
            return true;
    return false;
}

void RaceMode::SetViewedSkier(Avatar* skier, int viewCameraMode)
{
    mpViewedSkier = skier;
    mViewCameraMode = viewCameraMode;
}

void RaceMode::StartPhysics()
{
    for (int i = 0; i < mSkiers.GetQuantity(); ++i)
        mSkiers[i]->StartRun();
    LogInfo("starting physics");
}

void RaceMode::UpdateSkierAlpha(Avatar* skier)
{
    float alpha = 1.0f;
    // Only other skiers fade, and only while some skier is viewed; the viewed skier, and every
    // skier when none is viewed, stays opaque.
    if (skier != mpViewedSkier && mpViewedSkier) {
        RaceData* own = skier->GetOwnRun();
        RaceData* recorded = skier->GetRecordedRun();
        if (own && recorded && own->GetRunState() != RUN_STATE_RUNNING) {
            const int limit = GetRunEndLimit(own->GetRunState());
            const double past = double(skier->GetRunClockMs()) - double(recorded->GetRaceTimeMs());
            // Example: a finished replay 250 ms past its recorded time, with a 1,000 ms limit,
            // gets 0.75; a limit of 0 (a running state) gives 0.
            alpha = limit > 0 ? float(std::clamp(1.0 - past / limit, 0.0, 1.0)) : 0.0f;
        }
        alpha *= 0.7f;
        const float distance = (mpViewedSkier->GetPosition() - skier->GetPosition()).Length();
        // Example: 0.75 times 0.7 is 0.525; at a distance of 2 this becomes (2 - 1) × 0.525 / 2.5
        // = 0.21. Below a distance of 1 the result turns negative and is clamped to 0.
        if (distance < 3.5f)
            alpha = (distance - 1.0f) * alpha / 2.5f;
        alpha = std::max(alpha, 0.0f);
    }
    skier->SetAlpha(alpha);
}

void RaceMode::PostEvent(Event* event)
{
    // A null event is ignored; otherwise the queue takes ownership.
    if (event)
        mRaceEventQueue.Append(event);
}

int RaceMode::GetQueuedEventCount() const
{
    int count = 0;
    for (int i = 0; i < mRaceEventQueue.GetQuantity(); ++i)
        count += mRaceEventQueue[i] != nullptr;
    return count;
}

void RaceMode::DeliverEvent(const Event& event)
{
    // With an application running, the event goes through the application's HandleEvent; otherwise
    // straight to this mode.
    KroApplication* application = KroSystem::mpSystem ? KroSystem::mpSystem->mpApplication : nullptr;
    if (application)
        application->HandleEvent(event);
    else
        HandleEvent(event);
}

void RaceMode::DispatchEvents()
{
    for (;;) {
        int next = 0;
        // The scan always restarts at the front for the oldest non-null slot, so events that
        // handlers append during delivery are handled in the same call, after the older ones.
        while (next < mRaceEventQueue.GetQuantity() && !mRaceEventQueue[next])
            ++next;
        if (next >= mRaceEventQueue.GetQuantity())
            break;
        std::unique_ptr<Event> event(mRaceEventQueue[next]);
        // The slot is nulled before delivery, so a handler that drops events cannot delete this
        // one mid-delivery; the unique_ptr deletes it afterwards.
        mRaceEventQueue.SetElement(next, nullptr);
        DeliverEvent(*event);
    }
    // Only null slots remain at this point.
    mRaceEventQueue.RemoveAll();
}

int RaceMode::GetRunEndLimit(int runState)
{
    switch (runState) {
    case RUN_STATE_FINISHED:
        return kFinishedRunEndLimitMs;
    case RUN_STATE_DISQUALIFIED:
    case RUN_STATE_STOPPED:
        return kStoppedRunEndLimitMs;
    default:
        // Running and any other state get 0, which leaves no time past the recorded end.
        return 0;
    }
}

void RaceMode::Pause()
{
    for (int i = 0; i < mSkiers.GetQuantity(); ++i)
        mSkiers[i]->SetSoundLevel(0.0f);
    mPaused = true;
}

void RaceMode::Resume()
{
    const float level = float(SkierSoundLevel());
    for (int i = 0; i < mSkiers.GetQuantity(); ++i)
        mSkiers[i]->SetSoundLevel(level);
    const float effects = float(EffectsVolume());
    // Scene sounds get back their scene volume times the effects volume.
    for (const auto& [sound, volume] : mSceneSounds)
        sound->SetVolume(volume * effects);
    mPaused = false;
}

void RaceMode::SelectMusic(bool own)
{
    // The current song stops and the playlist empties before the new files are queued.
    mpMusicPlayer->Stop();
    mpMusicPlayer->Clear();
    const TArray<String>& files = own ? mOwnMusic : mRaceMusic;
    for (int i = 0; i < files.GetQuantity(); ++i)
        mpMusicPlayer->AddFile(files[i], own);
}

Du3::Camera* RaceMode::GetViewCamera(Vector3& velocity)
{
    velocity = Vector3(0.0f, 0.0f, 0.0f);
    // The debug camera takes precedence only when it is toggled on and has a camera.
    if (mDebugCameraOn && mpDebugCamera && mpDebugCamera->GetCamera())
        return mpDebugCamera->GetCamera();
    if (!mpViewedSkier)
        return mspPanoramaCamera;
    switch (mViewCameraMode) {
    case VIEWCAMERA_ACTIVE:
        velocity = mpViewedSkier->GetVelocity();
        return mpViewedSkier->GetActiveCamera();
    case VIEWCAMERA_REPLAY:
        // The replay camera is returned with zero velocity.
        return mpViewedSkier->GetReplayCamera();
    default:
        return nullptr;
    }
}

void RaceMode::PlayStartBeep()
{
    if (!mspSoundsNode)
        return;
    // Looked up by name; nothing plays when the node is missing or is not a sound node.
    if (auto* beep = Du3::DynamicCast<Du3::SoundNode>(mspSoundsNode->GetObjectByName("startbeep_SNode")))
        beep->Play();
}

ParticleSystem* RaceMode::GetSnowSpraySystem() const
{
    // The particle system is the mesh's first controller; null when the mesh or that controller is
    // missing or is of another type.
    return mspSnowSpray ? Du3::DynamicCast<ParticleSystem>(mspSnowSpray->GetController(0)) : nullptr;
}

void RaceMode::ResetParticles()
{
    for (Du3::TriMesh* particles : {mspWrappingSnow.Get(), mspSnowSpray.Get()}) {
        auto* system = particles ? Du3::DynamicCast<ParticleSystem>(particles->GetController(0)) : nullptr;
        // Each system restarts at the current race time.
        if (system)
            system->Reset(mRaceTime);
    }
}

void RaceMode::SetTrack(std::unique_ptr<Track> track)
{
    // A null track leaves the current track and scene in place.
    if (!track)
        return;
    mpTrack = std::move(track);
    // The scene root is replaced by the new track's root.
    mspSceneRoot = mpTrack->GetSceneRoot();
    if (ParticleSystem* spray = GetSnowSpraySystem())
        spray->SetCollider(&mpTrack->GetHeightMap());
    if (mspPanoramaController)
        mspPanoramaController->SetTrackCurve(mpTrack->GetTrackCurve());
}
