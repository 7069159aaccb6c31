#pragma once

#include "game/app/GhostEntry.h"
#include <cstdint>
#include "game/race/PanoramaCameraController.h"
#include "game/race/RaceTimeText.h"
#include "game/race/Track.h"
#include "platform/effects/DebugCamera.h"
#include "platform/effects/EcoGrid.h"
#include "platform/effects/ParticleSystem.h"
#include "platform/effects/VegGrid.h"
#include "platform/engine/Mode.h"
#include "platform/foundation/math/ColorRGBA.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Light.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/sound/MusicPlayer.h"
#include "platform/sound/SoundNode.h"
#include "platform/sound/SoundPlayer.h"
#include "platform/sound/SoundSample.h"
#include "runtime/Statistics.h"
#include "runtime/String.h"
#include "runtime/TArray.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Avatar;
class Event;
class GuiDialog;
class PlayerData;
class RaceData;
class SkierPresentation;
class StateRaceBadPerformance;
class StateRaceLoading;

// The view the camera, the listener and the HUD take of the viewed skier.
enum ViewCameraMode {
    VIEWCAMERA_ACTIVE = 0, // the skier's own camera (start, follow, or replay while fallen)
    VIEWCAMERA_REPLAY = 1, // its replay camera
};

// A race on one track: the base of the live race and the TV race modes, which Game keeps one at a
// time. It opens the track, loads and builds its scene (RaceModeScene.cpp), owns the skiers, the
// track and the music, advances every skier in fixed physics steps each frame and hands the race
// events they post to the application, updates the scene and draws sky, scene, listener and GUI.
//
// A race runs without a window and without Game too (the skier's tests, headless replays): no
// configuration, profile or music is read then (volumes 1), a Track may be handed in, scene parts
// that do not exist are skipped, and the events go to the mode's own HandleEvent.
//
// The virtual operations are in the order of the race mode's slots (Mode's seven first).
class RaceMode : public Mode {
public:
    // The limits past the recorded time after which the race stops a replay (ms).
    static constexpr int kFinishedRunEndLimitMs = 1000;
    static constexpr int kStoppedRunEndLimitMs = 5000;
    // The longest frame the race advances by (seconds).
    static constexpr double kMaxFrameTime = 0.1;

    RaceMode();
    ~RaceMode() override;

    // The frame: dt (seconds) clamped to kMaxFrameTime, the race clock, the state, the physics
    // steps with the events after each pass, the skiers' frame updates, cameras, scenery, sky,
    // sounds and the pending jingle.
    void Update(double dt) override;
    // The loading screen while loading; else sky, scene, listener and (when shown) the GUI.
    void Draw() override;
    // With the developer switch, the release of key 0 toggles the pause, 1 the debug camera and
    // 2 the GUI; then the state's handling.
    bool HandleEvent(const Event& event) override;
    void NotifyElementAction(GuiElement* element) override;
    // Loads the race again (the loading state), opens the menu adverts and starts the music.
    void NotifyActivation() override;
    // Leaves the current state, closes every dialog and stops the music.
    void NotifyDeactivation() override;

    // Builds the race scene from the loaded files; false when the track cannot be raced (no
    // scene, no track curve or no checkpoint; logged).
    virtual bool InitScene();
    // Enters the derived mode's first state once loading has finished.
    virtual void EnterStartState() = 0;
    // A skier replaying a recorded run (its own copy; the given run is untouched), invisible when
    // asked; appended to the skiers, which own it. Null when it cannot be made (logged).
    virtual Avatar* CreateReplaySkier(RaceData* raceData, bool invisible);
    // A racing skier of the player data on this track; appended to the skiers. Null when it
    // cannot be made (logged).
    virtual Avatar* CreateSkier(PlayerData* playerData, int raceKind, int credit);
    // Makes each new skier's presentation (the race deletes it after its skier). Without one the
    // race makes the game's presentation from Game's avatar data while a Game runs.
    using SkierPresentationFactory = std::function<std::unique_ptr<SkierPresentation>()>;
    void SetSkierPresentationFactory(SkierPresentationFactory factory) { mPresentationFactory = std::move(factory); }
    // Deletes every skier (and the events still queued for them), then their presentations; no
    // skier is viewed after.
    virtual void RemoveAllSkiers();
    virtual Avatar* GetViewedSkier();
    // Starts every skier's run, in order.
    virtual void StartPhysics();
    // The HUD layout (RaceHud.cpp): 1 the player's name with the radar (the first seconds of a
    // run), 2 the running time, speed and radar, 3 the name (a split time), speed and radar, 4 the
    // name alone (results); the ghost's panel beside the name when withGhost. Any other number
    // closes every panel, as 0 does. Closes the panels the layout does not show, then opens those
    // missing.
    virtual void SetHudLayout(int layout, bool withGhost);
    virtual int GetHud();
    // The skier's transparency: ghosts near the viewed skier and replays past their end fade.
    virtual void UpdateSkierAlpha(Avatar* skier);

    // Prepares the race on a configured track; false (nothing changed) for a track the
    // configuration lacks. Without a running Game there is no configuration and it is false.
    bool OpenRace(int trackId, int weather, int raceKind);
    // The part of OpenRace after the configuration's answer: the track's name, start and
    // checkpoints (the headless races give them), then the loading state.
    void OpenTrack(int trackId, const String& trackName, int startPosition, const TArray<int>& checkpoints,
                   int weather, int raceKind);
    // The part of InitScene that places ecosystems, their shadow map first; level 1 to 3.
    void InitEcosystems(int effectsLevel);

    // Queues an event a skier posts during its step; the queue owns it until it is dispatched.
    void PostEvent(Event* event);
    // Hands every queued event, oldest first, to the application (or to this mode when no
    // application runs), then deletes it; events posted meanwhile follow in the same call.
    void DispatchEvents();
    // How far past the recorded run's time (ms) a replay of that end state still runs.
    static int GetRunEndLimit(int runState);
    // Every skier falls silent and the race clock stands still / the skiers get the profile's
    // avatar volume again and the clock runs.
    void Pause();
    void Resume();
    bool IsPaused() const { return mPaused; }
    // Plays the player's own music (true) or the edition's race music, from the first song.
    void SelectMusic(bool own);
    // The camera the frame is drawn with (null when there is none) and the listener's velocity.
    Du3::Camera* GetViewCamera(Vector3& velocity);
    // A new reference to the scene's directional light.
    Du3::Pointer<Du3::Light> GetSceneLight() const { return mspSceneLight; }
    // The first curve of the track of that name; null with a warning.
    SegmentedCurve* FindSpline(const String& name) const { return mpTrack->FindSpline(name); }
    // Plays the start signal "startbeep_SNode" of the scene's sounds.
    void PlayStartBeep();

    // The skier the camera, the listener and the HUD follow, and how (ViewCameraMode).
    void SetViewedSkier(Avatar* skier, int viewCameraMode);
    int GetViewCameraMode() const { return mViewCameraMode; }
    int GetSkierCount() const { return mSkiers.GetQuantity(); }
    Avatar* GetSkier(int i) const { return mSkiers.IsEmpty() ? nullptr : mSkiers[i]; }
    // Whether the skier is one of this race's (null is not); states ask before they use a skier
    // they noted, which the race may have removed since.
    bool HasSkier(const Avatar* skier) const;

    // The race HUD (RaceHud.cpp), run each frame by the racing and replay states with their own
    // counters. The race panels for the watched skier and the second one (null: none), showing
    // timeMs: the layout's split changes (k, the split start), the player's time, name and
    // position (once per state), the speed (shownSpeed: the value kept while a split time shows),
    // the developer's track position over the frame time dt, the time difference to the second
    // skier; then the jump panel. The split display is timed on splitClockMs when given (a
    // replay, whose shown time stands still at its end), else on timeMs.
    void UpdateRacePanels(Avatar* watched, Avatar* second, int& splitCounter, int& splitStartMs, int& positionShown,
                          int timeMs, double dt, int& shownSpeed, GuiDialog* trackPositionPanel,
                          std::optional<int> splitClockMs = std::nullopt);
    // The jump panel: opened once the watched skier flies more than 10 units, showing the length
    // in the air and after the landing, closed 3 s after it.
    void UpdateJumpPanel(Avatar* watched, bool landed, double jumpLength, int landingTimeMs, GuiDialog*& jumpPanel);
    // The speed the racing states show, and the one the replay states show.
    int& GetShownSpeed(bool replay) { return replay ? mReplayShownSpeed : mRacingShownSpeed; }
    // Opens the menu-background adverts that are not open.
    void ShowMenuAds();
    // Closes the menu-background adverts at once and forgets them.
    void CloseMenuAds();
    // The finish-line advert and its jingle "sounds/pomuru" + (whole race seconds mod 3) + ".ogg",
    // which the next updates play once it has loaded; nothing while the advert is open.
    void ShowFinishLineAd();
    // Closes the finish-line advert at once and forgets it.
    void CloseFinishLineAd();
    // Entry 0 (first) or 1 of the ranking list; an empty entry while it holds fewer than two.
    GhostEntry GetRankingEntry(bool first) const;
    // Moves the radar's markers onto the skiers given (null: that marker stays).
    void UpdateRadar(Avatar* player, Avatar* second);
    // The panels of the race HUD; null while closed.
    GuiDialog* GetPlayerPanel() const { return mpPlayerPanel; }
    GuiDialog* GetGhostPanel() const { return mpGhostPanel; }
    GuiDialog* GetSpeedPanel() const { return mpSpeedPanel; }
    GuiDialog* GetRadarPanel() const { return mpRadarPanel; }
    GuiDialog* GetFinishLineAd() const { return mpAdFinishLine; }
    // The radar's scene (the map and the markers below it) and its markers; null without.
    Du3::Node* GetRadarRoot() const { return mspRadarRoot; }
    Du3::Node* GetRadarMarker(bool ghost) const { return ghost ? mspRadarGhost : mspRadarPlayer; }

    // What the skier, the states and the HUD read.
    double GetRaceTime() const { return mRaceTime; }
    // The passes of fixed steps run so far (one pass steps every skier whose run has not stopped).
    uint64_t GetStepPasses() const { return mStepPasses; }
    // The root of the track scene ("SceneRoot"); null before a track was built.
    Du3::Node* GetSceneRoot() const { return mspSceneRoot; }
    Track& GetTrack() const { return *mpTrack; }
    // A built track for a headless race (the mode owns it from now on).
    void SetTrack(std::unique_ptr<Track> track);
    const ColorRGBA& GetShadowColour() const { return mShadowColour; }
    int GetRaceKind() const { return mRaceKind; }
    int GetTrackId() const { return mTrackId; }
    int GetWeather() const { return mWeather; }
    const String& GetTrackName() const { return mTrackName; }
    const String& GetSceneFile() const { return mSceneFile; }
    const String& GetSkyboxFile() const { return mSkyboxFile; }
    const TArray<String>& GetEcosystemModelFiles() const { return mEcosystemModelFiles; }
    float GetViewDistance() const { return mViewDistance; }
    float GetNearDistance() const { return mNearDistance; }
    int GetEffectsLevel() const { return mEffectsLevel; }
    // The snowfall around the camera (weather 4) and the system the skis' spray joins; null
    // without particles.
    Du3::TriMesh* GetWrappingSnow() const { return mspWrappingSnow; }
    Du3::TriMesh* GetSnowSpray() const { return mspSnowSpray; }
    ParticleSystem* GetSnowSpraySystem() const;
    // Starts the snowfall and the spray again as the scene built them, their forces' clock from
    // the race time now: what follows draws the same particles in any race, job or process.
    void ResetParticles();
    Du3::Node* GetSkybox() const { return mspSkybox; }
    Du3::Node* GetSoundsNode() const { return mspSoundsNode; }
    // The race's music plays at this share of the profile's music volume.
    static constexpr double kMusicVolumeShare = 0.5;
    Du3::Node* GetBillboardGroup() const { return mspBillboardGroup; }
    Du3::Node* GetFanflagGroup() const { return mspFanflagGroup; }
    const std::vector<std::unique_ptr<EcoGrid>>& GetEcoGrids() const { return mEcoGrids; }
    DebugCamera* GetDebugCamera() const { return mpDebugCamera.get(); }
    bool IsDebugCameraOn() const { return mDebugCameraOn; }
    Du3::Camera* GetPanoramaCamera() const { return mspPanoramaCamera; }
    PanoramaCameraController* GetPanoramaController() const { return mspPanoramaController; }
    bool IsGuiShown() const { return mGuiShown; }
    MusicPlayer* GetMusicPlayer() const { return mpMusicPlayer.get(); }
    const TArray<String>& GetRaceMusic() const { return mRaceMusic; }
    const TArray<String>& GetOwnMusic() const { return mOwnMusic; }
    SoundPlayer* GetJinglePlayer() const { return mpJinglePlayer.get(); }
    // The ghost or ranking list of the last server answer; the live states replace it whole.
    const GhostEntryList& GetRankingList() const { return mRankingList; }
    void SetRankingList(const GhostEntryList& list) { mRankingList = list; }
    // A jingle still loading, played by the next update that finds it loaded (the race HUD's
    // finish-line advertisement starts it).
    void SetPendingJingle(SoundSamplePtr sample) { mspJingleSample = std::move(sample); }
    const SoundSamplePtr& GetPendingJingle() const { return mspJingleSample; }
    StateRaceLoading* GetLoadingState() const { return mpLoadingState.get(); }
    StateRaceBadPerformance* GetBadPerformanceState() const { return mpBadPerformanceState.get(); }
    PhaseStatistics& GetStatistics() const { return *mpStatistics; }
    int GetQueuedEventCount() const;

protected:
    // The passes of fixed steps run so far (GetStepPasses).
    uint64_t mStepPasses = 0;
    // Takes a skier made for this race: its sound level (0 while paused, else the avatar
    // volume), then appended. The skier constructions and the tests' scripted skiers come here.
    Avatar* AddSkier(Avatar* skier);
    // The profile's volumes (the avatar's, the interface's, the music's); 1 without Game.
    static double AvatarVolume();
    // The profile's effects volume (1 without Game): the level of the race's sound effects, the
    // track scene's sounds (the start beep, a crowd) and, times the avatar volume, the skiers'.
    static double EffectsVolume();
    static double SkierSoundLevel() { return AvatarVolume() * EffectsVolume(); }

    // The root of the track scene, which the console command "GetScene" saves.
    Du3::Pointer<Du3::Node> mspSceneRoot;

private:
    void InitSceneGraph();
    // Takes every sound node below root into the scene sounds, at the effects volume from now.
    void CollectSceneSounds(Du3::Spatial* root);
    void InitParticles();
    void UpdateScenery(Du3::Camera* camera);
    void PlayPendingJingle();
    // The radar panel with its scene (RaceRadar.cpp), and the radar's references dropped.
    void BuildRadar();
    void DropRadar();
    void DeliverEvent(const Event& event);
    // Deletes the queued events of skiers about to go.
    void DropEventsOf(const TArray<Avatar*>& skiers);
    bool IsLoading() const;
    // The presentation of the next skier (what: "skier" or "replay skier", for the log); null
    // (logged) when none can be made.
    std::unique_ptr<SkierPresentation> MakeSkierPresentation(const char* what);

    TArray<Avatar*> mSkiers{1, 1};
    SkierPresentationFactory mPresentationFactory;
    // The skiers' presentations, deleted after the skiers.
    std::vector<std::unique_ptr<SkierPresentation>> mSkierPresentations;
    // Changes whenever a skier is added or removed: a pass of steps stops when it changed.
    unsigned mSkierGeneration = 0;
    double mRaceTime = 0.0;
    ColorRGBA mShadowColour = ColorRGBA(0.7f, 0.7f, 0.7f, 0.5f);
    bool mPaused = false;
    float mViewDistance = 1000.0f;
    float mNearDistance = 1.0f;
    int mEffectsLevel = 0;
    std::unique_ptr<StateRaceBadPerformance> mpBadPerformanceState;
    GuiDialog* mpAdMenuBack = nullptr;
    GuiDialog* mpAdMenuBackSkier = nullptr;
    GuiDialog* mpAdFinishLine = nullptr;
    std::unique_ptr<SoundPlayer> mpJinglePlayer;
    SoundSamplePtr mspJingleSample;
    GhostEntryList mRankingList;
    TArray<Event*> mRaceEventQueue{1, 1};
    std::unique_ptr<StateRaceLoading> mpLoadingState;
    Du3::Pointer<Du3::Node> mspSkybox;
    Du3::Pointer<Du3::Node> mspSoundsNode;
    // Every sound node of the track scene with the volume the scene gave it, played at that
    // volume times the effects volume.
    std::vector<std::pair<Du3::Pointer<Du3::SoundNode>, float>> mSceneSounds;
    Du3::Pointer<Du3::TriMesh> mspWrappingSnow;
    Du3::Pointer<Du3::TriMesh> mspSnowSpray;
    std::unique_ptr<VegGrid> mpVegetationGrid;
    Du3::Pointer<Du3::Light> mspSceneLight;
    int mRaceKind = 0;
    int mTrackId = 0;
    int mWeather = 0;
    String mSceneFile;
    String mTrackName;
    String mSkyboxFile;
    std::unique_ptr<Track> mpTrack;
    bool mDebugCameraOn = false;
    std::unique_ptr<DebugCamera> mpDebugCamera;
    Du3::Pointer<PanoramaCameraController> mspPanoramaController;
    Du3::Pointer<Du3::Camera> mspPanoramaCamera;
    Avatar* mpViewedSkier = nullptr;
    int mViewCameraMode = VIEWCAMERA_ACTIVE;
    std::unique_ptr<MusicPlayer> mpMusicPlayer;
    TArray<String> mRaceMusic{1, 1};
    TArray<String> mOwnMusic{1, 1};
    int mHudLayout = 0;
    GuiDialog* mpPlayerPanel = nullptr;
    GuiDialog* mpGhostPanel = nullptr;
    GuiDialog* mpSpeedPanel = nullptr;
    GuiDialog* mpRadarPanel = nullptr;
    Du3::Pointer<Du3::Node> mspRadarPlayer;
    Du3::Pointer<Du3::Node> mspRadarGhost;
    Du3::Pointer<Du3::Node> mspRadarRoot;
    // What a marker's translation is short of its skier's position: the centre of its scaled
    // picture, so that the picture is centred on the skier.
    Vector3 mRadarPlayerCentre;
    Vector3 mRadarGhostCentre;
    int mRacingShownSpeed = 0;
    int mReplayShownSpeed = 0;
    bool mGuiShown = true;
    bool mFirstUpdate = true;
    bool mFirstDraw = true;
    TArray<String> mEcosystemModelFiles{1, 1};
    std::vector<std::unique_ptr<EcoGrid>> mEcoGrids;
    Du3::Pointer<Du3::Node> mspBillboardGroup;
    Du3::Pointer<Du3::Node> mspFanflagGroup;
    std::unique_ptr<PhaseStatistics> mpStatistics;
};
