/*
 * Runs the game application: start-up in stages, event routing, the modes it owns, and the avatar
 * and replacement services it offers to other code. PreStartup reads the application and profile
 * configuration and the command line, CreateGuiSystem and CreateStringTable load their XML,
 * Startup sets up the display, network and first modes, and PostStartup picks the initial mode and
 * the active profile. Each stage uses what earlier ones stored: Startup needs mpProfileConfig and
 * mpGui, and GetGameConfig holds only once PreStartup has set it. Races pass through ReplaceRace,
 * which keeps at most one. Avatar calls forward to mAvatarResources with the avatar set read in
 * PostStartup.
 */
#include "game/app/Game.h"

#include "game/app/AvatarBuilder.h"
#include "game/app/GameConfig.h"
#include "game/app/GameGui.h"
#include "game/app/GameModeTable.h"
#include "game/app/GameProfile.h"
#include "game/app/GameProfileConfig.h"
#include "game/app/GameSession.h"
#include "game/app/GetSceneCommand.h"
#include "game/menu/LoadingScreen.h"
#include "game/menu/MenuMode.h"
#include "game/menu/SplashMode.h"
#include "game/race/RaceMode.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/Keys.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/NetworkEvent.h"
#include "platform/engine/TaskManager.h"
#include "platform/engine/WideText.h"
#include "platform/engine/XmlTools.h"
#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/gui/StringTable.h"
#include "platform/network/Network.h"
#include "platform/render/Display.h"
#include "platform/render/SceneRenderer.h"
#include "platform/sound/SoundPlayer.h"
#include "platform/sound/SoundRenderer.h"
#include "platform/utility/Tokenize.h"
#include "platform/utility/Utf16Conversion.h"
#include "runtime/Command.h"
#include "runtime/Log.h"

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr const char* kAppConfigFile = "AppConfig.xml";
constexpr const char* kGuiFile = "gui/gui.xml";
constexpr const char* kStringsFile = "strings.xml";

// The display when "resolution" is not two sizes of 1 to 16384 pixels.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// Five digits reach this bound, which lets ParseDisplaySize reject longer text before summing.
constexpr int kMaxDisplaySize = 16384;

// A decimal size of 1 to 16384; false for anything else (a sign, other characters, out of range).
bool ParseDisplaySize(const String& text, int& size)
{
    // Refusing more than five characters keeps the sum far from int overflow. For example, "1024"
    // gives 1024, while "0", "20000" and "+800" all return false and leave size untouched.
    if (text.IsEmpty() || text.GetLength() > 5)
        return false;
    int value = 0;
    for (char c : text.Std()) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kMaxDisplaySize)
        return false;
    size = value;
    return true;
}

// The display the system options ask for: "resolution" WIDTHxHEIGHT, "colordepth" (-1: 16),
// "fullscreen" ("on" only), "refresh" (-1: 60).
DisplayMode ReadDisplayMode(const SystemConfigBase& options)
{
    DisplayMode mode;
    mode.width = kDefaultWidth;
    mode.height = kDefaultHeight;
    const String resolution = options.GetSelectedOptionString("resolution");
    TArray<String> parts;
    int width = 0, height = 0;
    // For example, "1024x768" gives two parts that both parse, so 1024 x 768. "abc" or "800x0"
    // keeps 640 x 480 and warns, while an empty option keeps the default without a warning.
    if (Tokenize(parts, resolution, 'x', true, '"') == 2 && ParseDisplaySize(parts[0], width) &&
        ParseDisplaySize(parts[1], height)) {
        mode.width = width;
        mode.height = height;
    } else if (!resolution.IsEmpty()) {
        LogWarning("system option resolution '%s' is not WIDTHxHEIGHT of 1 to %d: %dx%d", resolution.c_str(),
                   kMaxDisplaySize, kDefaultWidth, kDefaultHeight);
    }
    const int depth = options.GetSelectedOptionInt("colordepth");
    // Only -1 is replaced; any other value, zero included, is used as read.
    mode.colorDepth = depth == -1 ? 16 : depth;
    mode.fullScreen = options.GetSelectedOptionString("fullscreen") == "on";
    const int refresh = options.GetSelectedOptionInt("refresh");
    mode.refreshRate = refresh == -1 ? 60 : refresh;
    return mode;
}

} // namespace

Game::Game() = default;

Game::~Game()
{
    // The profiles are saved while the configuration still exists, before any mode goes.
    if (mpProfileConfig)
        mpProfileConfig->Save();
    // The current mode is one of those deleted below: nothing may deactivate it later.
    SetMode(nullptr);
    delete mpLoadingScreen;
    delete mpSplashMode;
    delete mpMenuMode;
    delete mpRaceMode;
    for (Mode* mode : mTestModes)
        delete mode;
    delete mpProfileConfig;
    delete mpSession;
    delete mpClickPlayer;
    delete mpGuiDocument;
    delete mpStringsDocument;
    // The click player built on this sample is deleted above, before the sample is released.
    mspClickSample.reset();
}

Game* Game::Get()
{
    // Null when there is no system or when its application is not a Game.
    return KroSystem::mpSystem ? dynamic_cast<Game*>(KroSystem::mpSystem->mpApplication) : nullptr;
}

GameConfig* Game::GetGameConfig() const
{
    // The cast assumes that the configuration set in PreStartup, which is a GameConfig, is the one
    // installed.
    return static_cast<GameConfig*>(GetAppConfig());
}

bool Game::PreStartup(FileIO& fileAccess, Command& command)
{
    // The unique_ptrs free both documents on each early return. Their release below hands them on
    // to GameConfig and to Init.
    std::unique_ptr<TiXmlDocument> appDocument(KroSystem::LoadXmlDocument(kAppConfigFile, &fileAccess));
    if (!appDocument) {
        LogError("could not load application configuration");
        return false;
    }
    std::unique_ptr<TiXmlDocument> profileDocument(ProfileConfig::LoadDocument());
    if (!profileDocument) {
        LogError("could not load profile configuration");
        return false;
    }
    int edition = 0;
    // An edition of 0 or less names no edition: it is missing as well.
    if (command.Integer("edition", edition) <= 0 || edition <= 0) {
        LogError("missing parameter edition");
        return false;
    }
    String language;
    if (command.String("language", language) <= 0) {
        LogError("missing parameter language");
        return false;
    }
    LogInfo("Edition=%i", edition);
    LogInfo("Language=%s", language.c_str());
    // A flag counts as given only for a result above 0.
    mDeveloper = command.Boolean("developer") > 0;
    if (mDeveloper)
        LogInfo("!!!DEVELOPER MODE!!!");
    mGuiWireframe = command.Boolean("guiwireframe") > 0;

    // The configuration is installed before the edition is checked, so an invalid edition fails
    // start-up with it already set.
    auto* config = new GameConfig(appDocument.release(), edition, language);
    SetAppConfig(config);
    String name;
    bool online = false;
    if (!config->GetEdition(name, online)) {
        LogError("invalid edition");
        return false;
    }
    mpProfileConfig = new GameProfileConfig;
    mpProfileConfig->Init(profileDocument.release());
    // The base start-up runs only after every check of the game's own has passed.
    return KroApplication::PreStartup(fileAccess, command);
}

GuiSystem* Game::CreateGuiSystem()
{
    // The document stays in mpGuiDocument even when Init fails; the destructor deletes it.
    mpGuiDocument = KroSystem::LoadXmlDocument(kGuiFile, nullptr);
    if (!mpGuiDocument) {
        LogError("could not load gui xml");
        return nullptr;
    }
    // The unique_ptr deletes the GUI if Init fails, so mpGui is set only to a GUI that
    // initialised.
    auto gui = std::make_unique<GameGui>();
    if (!gui->Init(mpGuiDocument->RootElement())) {
        LogError("could not init GuiSystem");
        return nullptr;
    }
    mpGui = gui.release();
    return mpGui;
}

StringTable* Game::CreateStringTable(FileIO& fileAccess)
{
    mpStringsDocument = KroSystem::LoadXmlDocument(kStringsFile, &fileAccess);
    if (!mpStringsDocument) {
        LogError("could not load strings");
        return nullptr;
    }
    auto* table = new StringTable(mpStringsDocument->RootElement(), kStringsFile);
    // The edition number as decimal text, for example 3 becomes "3".
    table->SetDefaultEdition(String(std::to_string(GetGameConfig()->GetEditionNumber())));
    table->SetDefaultLanguage(GetGameConfig()->GetLanguage());
    return table;
}

bool Game::Startup()
{
    const String active = mpProfileConfig->GetActive();
    // With no profile yet, one is made and made active. A dialog text "Player" gives "Player1",
    // and so does a missing or non-ASCII text.
    if (mpProfileConfig->GetProfiles() == 0) {
        std::wstring text;
        String name;
        if (!mpGui->GetText(text, "dialog_player") || !Utf16ToAscii(name, text))
            name = "Player";
        name += "1";
        mpProfileConfig->SetActive(name);
        mpProfileConfig->AddProfile(name);
    }

    const DisplayMode mode = ReadDisplayMode(KroSystem::GetSystemConfig());
    // A display that cannot be set ends start-up before the GUI, network or modes are touched.
    if (!KroSystem::mpSystem->SetDisplayMode(mode, BufferParams()))
        return false;
    // Dialogs opened before the GUI is bound to the renderer are laid out for this screen too.
    mpGui->SetScreenSize(mode.width, mode.height);

    // Made only when no command of that name is registered yet.
    if (!ConsoleCommand::Find(GetSceneCommand::kName))
        new GetSceneCommand;

    Network* network = KroSystem::mpSystem->mpNetwork;
    // The network is required: the session below is built on it.
    if (!network) {
        LogError("could not reach the network");
        return false;
    }
    String host;
    int port = 0;
    KroSystem::GetSystemConfig().GetServer(host, port);
    network->SetServer(host, port, kServerPath);

    // Splash and menu modes are both made now. Splash is current until PostStartup chooses
    // otherwise.
    mpSession = new GameSession(*network);
    mpSplashMode = new SplashMode;
    mpMenuMode = new MenuMode;
    SetMode(mpSplashMode);
    return true;
}

bool Game::PostStartup(Command& command)
{
    // The outfit is read before "initialmode" starts a mode: the menu's or a race's loading queues
    // the avatar's files of the outfit at once. A missing outfit still ends the start-up below.
    const bool haveAvatarSet = GetGameConfig()->GetAvatarSet(mAvatarSet.dressCount, mAvatarSet.dressName,
                                                             mAvatarSet.skiCount, mAvatarSet.skiName,
                                                             mAvatarSet.shirtName, mAvatarSet.helmetName);
    String initialMode;
    // An unknown or missing "initialmode" leaves the splash mode current.
    if (command.String("initialmode", initialMode) > 0) {
        GameModeTable& modes = GameModeTable::Get();
        if (initialMode == "physicstestmode") {
            StartTestMode(modes.makePhysicsTestMode, "physicstestmode");
        } else if (initialMode == "menumode") {
            SetMode(mpMenuMode);
        } else if (initialMode == "splashmode") {
            SetMode(mpSplashMode);
        } else if (initialMode == "bonetestmode") {
            StartTestMode(modes.makeBoneTestMode, "bonetestmode");
        } else if (initialMode == "ecotestmode") {
            StartTestMode(modes.makeEcoTestMode, "ecotestmode");
        } else if (initialMode == "shadertestmode") {
            StartTestMode(modes.makeShaderTestMode, "shadertestmode");
        } else if (initialMode == "tvmode") {
            int track = 0;
            if (command.Integer("trackid", track) <= 0) {
                LogError("can not open tvmode, missing parameter trackid");
                return false;
            }
            // Stays -1 when "tournamentid" is not given.
            int tournament = -1;
            command.Integer("tournamentid", tournament);
            StartTvRace(track, tournament);
        } else if (initialMode == "racemode") {
            // The track and weather are the fixed command-line values, not parameters.
            StartTrainingRace(kCommandLineTrack, kCommandLineWeather);
        }
    }

    // A mode started above stays set even though start-up then fails.
    if (!haveAvatarSet) {
        LogError("missing or incomplete <avatar> in <edition>");
        return false;
    }
    // The click sound is loaded after activation, so its player takes the active profile's
    // interface volume.
    const bool activated = SetActiveProfile(mpProfileConfig->GetActive());
    LoadClickSound();
    return activated;
}

void Game::StartTestMode(Mode* (*make)(), const char* name)
{
    // A null factory means this program has no such mode. A null result from it starts nothing.
    if (!make) {
        LogError("initialmode %s: this program has no such mode", name);
        return;
    }
    Mode* mode = make();
    if (!mode)
        return;
    // Kept so that the destructor deletes it.
    mTestModes.Append(mode);
    SetMode(mode);
}

void Game::LoadClickSound()
{
    SoundRenderer* sound = KroSystem::mpSystem->mpSoundRenderer;
    if (!sound)
        return;
    // Checking first turns a missing file into a warning, not a failed load.
    if (!KroSystem::GetFileIO().FileExists(kClickSound)) {
        LogWarning("no click sound %s: the buttons click silently", kClickSound);
        return;
    }
    mspClickSample = sound->LoadSample(kClickSound);
    if (!mspClickSample)
        return;
    // The sample plays at half volume; on top of that, the player follows the profile's interface
    // volume.
    mspClickSample->SetVolume(0.5f);
    mpClickPlayer = new SoundPlayer(mspClickSample);
    mpClickPlayer->Bind(*sound);
    if (const GameProfile* profile = GetActiveProfile())
        mpClickPlayer->SetVolume(float(profile->GetInterfaceVolume()));
}

void Game::Idle() {}

void Game::HeartBeat(double time)
{
    KroApplication::HeartBeat(time);
}

bool Game::HandleEvent(const Event& event)
{
    // Network events go to the session first; those it does not claim go on to the base class.
    if (mpSession && event.IsDerived(NetworkEvent::TYPE) && mpSession->HandleEvent(event))
        return true;
    if (mDeveloper && event.IsDerived(KeyEvent::TYPE)) {
        const auto& key = static_cast<const KeyEvent&>(event);
        // Only the release of F11 on device 0 reloads, and only in developer mode.
        if (key.GetDevice() == 0 && key.GetKeyCode() == Key::F11 && !key.IsDown()) {
            ReloadGuiDescription();
            return true;
        }
    }
    return KroApplication::HandleEvent(event);
}

void Game::ReloadGuiDescription()
{
    // The new description replaces the old one only once it has parsed, so that a file saved
    // half-way leaves the GUI as it was.
    TiXmlDocument* document = KroSystem::LoadXmlDocument(kGuiFile, nullptr);
    if (!document || !mpGui || !mpGui->LoadXml(document->RootElement())) {
        delete document;
        LogError("could not load gui xml");
        return;
    }
    delete mpGuiDocument;
    mpGuiDocument = document;
}

bool Game::ExpandPlaceholders(std::wstring& text)
{
    // Text without '[' holds no placeholder, so nothing is looked up.
    if (text.find(L'[') == std::wstring::npos)
        return true;
    if (!mpGui)
        return true;
    GuiSystem& gui = *mpGui;
    if (const GameProfile* profile = GetActiveProfile()) {
        // "[up]" and "[accel]" name the same key, as do "[down]" and "[break]". These and
        // "[nickname]" are replaced only when a profile is active.
        const struct {
            const wchar_t* placeholder;
            int scanCode;
        } keys[] = {
            {L"[left]", profile->GetKeyLeft()},      {L"[right]", profile->GetKeyRight()},
            {L"[up]", profile->GetKeyAccel()},       {L"[down]", profile->GetKeyBreak()},
            {L"[accel]", profile->GetKeyAccel()},    {L"[break]", profile->GetKeyBreak()},
            {L"[jump]", profile->GetKeyJump()},      {L"[camera]", profile->GetKeyCamera()},
            {L"[carve]", profile->GetKeyCarve()},    {L"[nexttrack]", profile->GetKeyNext()},
            {L"[prevtrack]", profile->GetKeyPrev()},
        };
        for (const auto& key : keys)
            ReplaceToken(text, key.placeholder, gui.ScanCodeToString(key.scanCode));
        // A profile that is not registered has no nickname yet: it races under its own name.
        const std::wstring nickname = profile->GetNickname();
        ReplaceToken(text, L"[nickname]", nickname.empty() ? EngineText::Utf8ToWide(profile->GetId()) : nickname);
    }
    // Track texts are read from the GUI on each call, so they follow what the GUI currently holds.
    const struct {
        const wchar_t* placeholder;
        const char* element;
        const char* dialog;
    } texts[] = {
        {L"[track_start]", "start", "track"},       {L"[track_goal]", "goal", "track"},
        {L"[track_length]", "length", "track"},     {L"[track_incline]", "incline", "track"},
        {L"[track_lastyear]", "lastyear", "track"}, {L"[track_winner]", "winner", "dialog"},
        {L"[track_weather]", "weather", "track"},   {L"[track_sun]", "sun", "track"},
        {L"[track_snow]", "snow", "track"},         {L"[track_ice]", "ice", "track"},
    };
    for (const auto& entry : texts)
        ReplaceToken(text, entry.placeholder, gui.GetText(entry.element, entry.dialog));
    ReplaceToken(text, L"[velkocode]", mCodeText);
    // Always true, whether or not anything was replaced.
    return true;
}

GameProfile* Game::GetActiveProfile() const
{
    // Null without a profile configuration or when the active id names no profile.
    return mpProfileConfig ? mpProfileConfig->GetGameProfile(mpProfileConfig->GetActive()) : nullptr;
}

bool Game::SetActiveProfile(const String& id)
{
    // An unknown id returns false and leaves the active profile and all volumes as they were.
    GameProfile* profile = mpProfileConfig ? mpProfileConfig->GetGameProfile(id) : nullptr;
    if (!profile)
        return false;
    mpProfileConfig->SetActive(id);
    if (SoundRenderer* sound = KroSystem::mpSystem ? KroSystem::mpSystem->mpSoundRenderer : nullptr)
        sound->SetVolume(float(profile->GetGlobalVolume()));
    // What plays on goes on at the new profile's volumes.
    if (mpClickPlayer)
        mpClickPlayer->SetVolume(float(profile->GetInterfaceVolume()));
    // Music plays at half the profile's music volume, for example 0.8 gives 0.4.
    if (SoundPlayer* music = mpMenuMode ? mpMenuMode->GetMusicPlayer() : nullptr)
        music->SetVolume(float(profile->GetMusicVolume() * 0.5));
    return true;
}

bool Game::StartTrainingRace(int track, int weather)
{
    // Training and qualifying races carry tournament 0.
    return StartLiveRace(0, track, weather, RACEKIND_TRAINING);
}

bool Game::StartQualifyingRace(int track, int weather)
{
    return StartLiveRace(0, track, weather, RACEKIND_QUALIFYING);
}

bool Game::StartTournamentRace(int track, int weather, int tournamentId)
{
    return StartLiveRace(tournamentId, track, weather, RACEKIND_TOURNAMENT);
}

bool Game::StartLiveRace(int tournamentId, int track, int weather, int raceKind)
{
    RaceMode* (*make)(int, int, int, int) = GameModeTable::Get().makeLiveRace;
    if (!make) {
        LogError("could not start the race: this program has no live race mode");
        return false;
    }
    // The lambda captures by reference. ReplaceRace calls it before returning, so the arguments
    // are still alive.
    return ReplaceRace([&] { return make(tournamentId, track, weather, raceKind); });
}

bool Game::StartTvRace(int track, int tournamentId)
{
    RaceMode* (*make)(int, int) = GameModeTable::Get().makeTvRace;
    if (!make) {
        LogError("could not start the TV race: this program has no TV mode");
        return false;
    }
    return ReplaceRace([&] { return make(tournamentId, track); });
}

bool Game::ReplaceRace(const std::function<RaceMode*()>& make)
{
    // The previous race goes before the next one is made: at most one race mode exists.
    const bool wasCurrent = mpRaceMode && GetCurrentMode() == mpRaceMode;
    if (wasCurrent)
        SetMode(nullptr);
    delete mpRaceMode;
    mpRaceMode = nullptr;
    // What only the closed race drew (its track, its skiers) goes with it.
    if (SceneRenderer* renderer = KroSystem::mpSystem ? KroSystem::mpSystem->mpRenderer : nullptr)
        renderer->ForgetUnusedTextures();
    // The factory may return null; then no race exists afterwards.
    mpRaceMode = make();
    if (mpRaceMode)
        SetMode(mpRaceMode);
    else if (wasCurrent)
        // The race shown is gone and no other opened: the player is back in the menu rather
        // than before an empty screen.
        SetMode(mpMenuMode);
    // True only when a new race was made; the old one is gone either way.
    return mpRaceMode != nullptr;
}

LoadingScreen* Game::GetLoadingScreen()
{
    // Made once on first use and reused after that, so the steps below run only once.
    if (mpLoadingScreen)
        return mpLoadingScreen;
    SceneRenderer* renderer = KroSystem::mpSystem ? KroSystem::mpSystem->mpRenderer : nullptr;
    // Without a renderer, the screen is sized 640 x 480.
    const int width = renderer ? renderer->GetRenderer().GetWidth() : kDefaultWidth;
    const int height = renderer ? renderer->GetRenderer().GetHeight() : kDefaultHeight;
    auto* definition = new Du3::SlicedFileImageDefinition(MenuMode::kBackgroundImage, width, height);
    mpLoadingScreen = new LoadingScreen("gui", "loading", definition, 1.0f);
    // Binding and the texture update need a renderer; the flush needs a task manager.
    if (renderer) {
        mpLoadingScreen->Bind(*renderer);
        renderer->GetTextureManager().Update();
    }
    if (KroSystem::mpSystem && KroSystem::mpSystem->mpTaskManager)
        KroSystem::mpSystem->mpTaskManager->Flush();
    return mpLoadingScreen;
}

void Game::ApplyUvReplacements(Du3::Node* scene, const String& edition, const String& track, const String& weather)
{
    if (!scene || !GetGameConfig())
        return;
    // Only the records for this edition, track and weather are applied.
    for (const UvReplacement& record : GetGameConfig()->GetUvReplacements(edition, track, weather)) {
        std::vector<Du3::Object*> objects;
        scene->GetAllObjectsByName(record.meshName, objects);
        bool changed = false;
        for (Du3::Object* object : objects) {
            auto* mesh = Du3::DynamicCast<Du3::TriMesh>(object);
            if (!mesh)
                continue;
            // Only the first TriMesh with an effect and both sets is changed. A second TriMesh
            // after that logs an error and stops this record. A mesh without an effect, or without
            // the sets, does not count as the first.
            if (changed) {
                LogError("found more than one TriMeshes named '%s'", record.meshName.c_str());
                break;
            }
            Du3::Effect* effect = mesh->GetEffect();
            if (!effect) {
                LogWarning("mesh '%s' without effect", mesh->GetName().c_str());
                continue;
            }
            int from = -1, to = -1;
            // UV set names are compared in lower case. If several sets match, the last index wins.
            const String fromName = record.fromUvSet.ToLower(), toName = record.toUvSet.ToLower();
            for (int i = 0; i < effect->GetUVQuantity(); ++i) {
                Du3::Vector2Array* uv = effect->GetUV(i);
                const String name = uv ? uv->GetName().ToLower() : String();
                if (uv && name == fromName)
                    from = i;
                if (uv && name == toName)
                    to = i;
            }
            if (from >= 0 && to >= 0) {
                // The "to" slot then holds the same array that the "from" slot holds.
                effect->SetUV(to, effect->GetUV(from));
                changed = true;
            } else {
                LogError("cannot perform uv replacement, uvset '%s' not found in mesh '%s'",
                         (from < 0 ? record.fromUvSet : record.toUvSet).c_str(), record.meshName.c_str());
            }
        }
    }
}

void Game::ApplyTextureReplacements(const String& edition, const String& track, const String& weather)
{
    SceneRenderer* renderer = KroSystem::mpSystem ? KroSystem::mpSystem->mpRenderer : nullptr;
    if (!renderer || !GetGameConfig())
        return;
    KroTextureManager& textures = renderer->GetTextureManager();
    for (const TextureReplacement& record : GetGameConfig()->GetTextureReplacements(edition, track, weather)) {
        const String wanted = record.textureName.ToLower();
        // Every texture whose name matches in lower case is changed, not just the first.
        for (int i = 0; i < textures.GetTextureQuantity(); ++i) {
            Du3::Texture* texture = textures.GetTexture(i);
            if (!texture || texture->GetName().ToLower() != wanted)
                continue;
            // Only file-based image definitions are changed; other textures of the name are passed
            // over without a message.
            if (auto* file = Du3::DynamicCast<Du3::FileImageDefinition>(texture->GetImageDefinition())) {
                file->SetImageFileName(record.imageFileName);
                file->SetAlphaFileName(record.alphaFileName);
            }
        }
    }
}

bool Game::IsTrackAvailable(int trackId) const
{
    String name;
    int start = 0;
    TArray<int> checkpoints;
    if (!GetGameConfig() || !GetGameConfig()->GetTrack(trackId, name, start, checkpoints))
        return false;
    // For example, a track named "abc" needs the file "scene/abc/abc.wmof". An unknown track id
    // gives false without any file check.
    return KroSystem::GetFileIO().FileExists(String("scene/") + name + "/" + name + ".wmof");
}

namespace {

SceneRenderer* SystemRenderer()
{
    return KroSystem::mpSystem ? KroSystem::mpSystem->mpRenderer : nullptr;
}

// The texture units a dress may layer: the renderer's, or all a draw combines where none is open
// (a headless race composes its dresses anyway).
int TextureUnits()
{
    SceneRenderer* renderer = SystemRenderer();
    return renderer ? renderer->GetTextureUnitCount() : SceneRenderer::kMaxTextureUnits;
}

} // namespace

void Game::LoadAvatarResources(StateLoading* loading)
{
    // A null loading state queues nothing.
    if (loading)
        mAvatarResources.LoadResources(*loading, mAvatarSet);
}

void Game::LoadAvatarTemplate(StateLoading* loading)
{
    SoundRenderer* sound = KroSystem::mpSystem ? KroSystem::mpSystem->mpSoundRenderer : nullptr;
    if (loading)
        mAvatarResources.LoadTemplate(*loading, SystemRenderer(), sound);
}

void Game::CreateAvatarNode(Du3::Pointer<Du3::Node>& result, int kind, int use, int dress, int equipment)
{
    // The node is bound to the renderer only when one exists. The node is returned unbound
    // otherwise.
    result = mAvatarResources.CreateAvatarNode(kind, use, dress, equipment, mAvatarSet, TextureUnits());
    if (result && SystemRenderer())
        SystemRenderer()->Bind(result);
}

// Returns 1 on success and 0 when the resources could not dress the node. Binding happens only on
// success.
int Game::DressAvatar(Du3::Node* node, int use, int suitStyle, float suitHue, float detailHue, const SkiTuning& tuning)
{
    if (!mAvatarResources.DressAvatar(node, use, suitStyle, suitHue, detailHue, tuning, mAvatarSet, TextureUnits()))
        return 0;
    if (SceneRenderer* renderer = SystemRenderer())
        renderer->Bind(node);
    return 1;
}

// The :: qualifier calls the namespace-scope function, not this member, so the call does not
// recurse.
void Game::SetAvatarAlpha(Du3::Node* root, float alpha)
{
    ::SetAvatarAlpha(root, alpha);
}
