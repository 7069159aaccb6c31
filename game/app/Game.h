#pragma once

#include "game/app/AvatarResources.h"
#include "game/app/AvatarSet.h"
#include "platform/engine/KroApplication.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Node.h"
#include "platform/sound/SoundSample.h"
#include "runtime/String.h"
#include "runtime/TArray.h"

#include <tinyxml.h>

#include <functional>
#include <string>

class GameConfig;
class GameGui;
class GameProfile;
class GameProfileConfig;
class GameSession;
class LoadingScreen;
class MenuMode;
class RaceMode;
class SoundPlayer;
class SplashMode;
class StateLoading;

// The kind of a race: chosen in the menu and passed to the race start; the TV mode opens its race
// as a qualifying one.
enum RaceKind {
    RACEKIND_TRAINING = 0,
    RACEKIND_QUALIFYING = 1,
    RACEKIND_TOURNAMENT = 2,
};


// The game's application object. The engine gets it from createApplication and calls it in this
// order: PreStartup (configuration, profiles, command line), CreateGuiSystem, CreateStringTable,
// Startup (first profile, display, server, session, splash and menu modes), PostStartup
// ("initialmode", outfit, active profile, click sound); then each frame. Everything else of the
// game reaches it through Game::Get() and uses its active profile, race starts, loading screen,
// scene replacements, placeholder expansion, version hash and developer switch.
//
// Game owns its modes (splash, menu, the one race mode, the developer modes), the loading screen,
// the profile collection, the session, the click sound and the two XML documents it loaded. The
// engine owns the GameConfig stored in the base, the GameGui and the string table it returns.
// Shutdown is the destructor: the profile file is saved, then everything Game made is deleted.
class Game : public KroApplication {
public:
    // The "initialmode" track and weather of a training race started from the command line.
    static constexpr int kCommandLineTrack = 3;
    static constexpr int kCommandLineWeather = 2;
    // The TV race's weather and race kind.
    static constexpr int kTvWeather = 3;
    // The game server's path.
    static constexpr const char* kServerPath = "/vqm9";
    // The click of the GUI's buttons.
    static constexpr const char* kClickSound = "sounds/click1.ogg";

    Game();
    ~Game() override;

    // The running game: the running system's application when it is a Game; null otherwise.
    static Game* Get();

    bool PreStartup(FileIO& fileAccess, Command& command) override;
    bool Startup() override;
    bool PostStartup(Command& command) override;
    GuiSystem* CreateGuiSystem() override;
    StringTable* CreateStringTable(FileIO& fileAccess) override;
    void Idle() override;
    void HeartBeat(double time) override;
    // Network answers go to the session first; under "developer" the release of F11 reloads
    // "gui/gui.xml"; everything else goes to the current mode.
    bool HandleEvent(const Event& event) override;
    // Replaces the game's placeholders ("[left]", "[nickname]", "[track_start]", ... "[velkocode]")
    // in order; a text without '[' stays as it is. Without an active profile the key and nickname
    // placeholders stay. Always true.
    bool ExpandPlaceholders(std::wstring& text) override;

    // The configuration PreStartup made; null before.
    GameConfig* GetGameConfig() const;
    // The GUI system CreateGuiSystem made (the engine owns it); null before.
    GameGui* GetGui() const { return mpGui; }

    // The profile the profile file names as active; null when there is none.
    GameProfile* GetActiveProfile() const;
    // Makes the profile of that id active and sets the sound renderer's volume to its global
    // volume; false when no profile has that id.
    bool SetActiveProfile(const String& id);
    GameProfileConfig* GetProfileConfig() const { return mpProfileConfig; }

    // Race starts: the current race mode is deleted, a new one is made and opened, and on success
    // it becomes the current mode. True when a race opened. After a failure there is no race mode
    // and the current mode stays; when that was the race just deleted, the menu becomes current.
    bool StartTrainingRace(int track, int weather);
    bool StartQualifyingRace(int track, int weather);
    bool StartTournamentRace(int track, int weather, int tournamentId);
    // The TV race of a tournament's best run: weather 3, race kind 1.
    bool StartTvRace(int track, int tournamentId);

    // The loading screen, made and bound on first use.
    LoadingScreen* GetLoadingScreen();
    // The configured uv-set replacements of the edition, track and weather in the scene.
    void ApplyUvReplacements(Du3::Node* scene, const String& edition, const String& track, const String& weather);
    // The configured texture file replacements, on every texture the renderer knows.
    void ApplyTextureReplacements(const String& edition, const String& track, const String& weather);
    // True when the track is configured and its scene file "scene/NAME/NAME.wmof" exists.
    bool IsTrackAvailable(int trackId) const;

    // The avatar builder's loading: queues the skier's files with the loading state (the outfit's
    // images in the system's task manager), and builds the skier template from them once loaded,
    // bound to the renderer and the sound renderer. Both do nothing once the template exists.
    void LoadAvatarResources(StateLoading* loading);
    void LoadAvatarTemplate(StateLoading* loading);
    // A new avatar of the kind (AvatarKind) and use (AvatarUse) in the outfit of the dress and
    // equipment indices, bound to the renderer; null (logged) without a template. The caller holds
    // the reference.
    void CreateAvatarNode(Du3::Pointer<Du3::Node>& result, int kind, int use, int dress, int equipment);
    // Gives the avatar the player's colours (AvatarResources::DressAvatar) and binds it to the
    // renderer again; 0 for a null node, else 1.
    int DressAvatar(Du3::Node* node, int use, int suitStyle, float suitHue, float detailHue, const SkiTuning& tuning);
    // Fades an avatar (the builder's SetAvatarAlpha).
    static void SetAvatarAlpha(Du3::Node* root, float alpha);
    // The avatar data: the template, the animation groups' first indices, the outfit images.
    AvatarResources& GetAvatarResources() { return mAvatarResources; }

    MenuMode* GetMenuMode() const { return mpMenuMode; }
    SplashMode* GetSplashMode() const { return mpSplashMode; }
    // The current race mode; null when there is none.
    RaceMode* GetRaceMode() const { return mpRaceMode; }
    GameSession* GetSession() const { return mpSession; }
    const AvatarSet& GetAvatarSet() const { return mAvatarSet; }
    const TArray<Mode*>& GetTestModes() const { return mTestModes; }
    // The player of the GUI's click; null when the click sound is missing or there is no sound.
    SoundPlayer* GetClickPlayer() const { return mpClickPlayer; }
    // The client version hash the update check found; sent with every session connect.
    const String& GetVersionHash() const { return mVersionHash; }
    void SetVersionHash(const String& hash) { mVersionHash = hash; }
    // The text of the placeholder "[velkocode]".
    const std::wstring& GetCodeText() const { return mCodeText; }
    void SetCodeText(const std::wstring& text) { mCodeText = text; }
    // The command-line switches "developer" and "guiwireframe".
    bool IsDeveloper() const { return mDeveloper; }
    bool IsGuiWireframe() const { return mGuiWireframe; }

private:
    bool StartLiveRace(int tournamentId, int track, int weather, int raceKind);
    // Deletes the race mode, then makes the next one with make (null: none opened) and makes it
    // current.
    bool ReplaceRace(const std::function<RaceMode*()>& make);
    // The developer mode of an "initialmode" value made current and kept with the test modes.
    void StartTestMode(Mode* (*make)(), const char* name);
    void ReloadGuiDescription();
    void LoadClickSound();

    AvatarSet mAvatarSet;
    // The skier template and what the avatar builder loaded for it.
    AvatarResources mAvatarResources;
    LoadingScreen* mpLoadingScreen = nullptr;
    MenuMode* mpMenuMode = nullptr;
    RaceMode* mpRaceMode = nullptr;
    SplashMode* mpSplashMode = nullptr;
    GameProfileConfig* mpProfileConfig = nullptr;
    GameSession* mpSession = nullptr;
    String mVersionHash;
    SoundSamplePtr mspClickSample;
    SoundPlayer* mpClickPlayer = nullptr;
    TiXmlDocument* mpGuiDocument = nullptr;
    TiXmlDocument* mpStringsDocument = nullptr;
    bool mDeveloper = false;
    bool mGuiWireframe = false;
    TArray<Mode*> mTestModes{1, 1};
    std::wstring mCodeText;
    // The GUI system CreateGuiSystem returned to the engine (not owned).
    GameGui* mpGui = nullptr;
};
