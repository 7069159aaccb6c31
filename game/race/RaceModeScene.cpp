// The race's track scene: opening a configured track and building the race scene from what the
// loading state loaded.

#include "game/app/Game.h"
#include "game/app/GameConfig.h"
#include "game/race/RaceMode.h"
#include "game/race/RaceSystems.h"
#include "game/race/StateRaceLoading.h"
#include "platform/effects/EcoBillboardsGroup.h"
#include "platform/effects/EcoCompoundsGroup.h"
#include "platform/effects/EcoFanflagsGroup.h"
#include "platform/effects/EcoSystem.h"
#include "platform/effects/ParticleEmitter.h"
#include "platform/effects/ParticleForce.h"
#include "platform/engine/KroSystem.h"
#include "platform/foundation/math/Math.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/ImageDefinition.h"
#include "platform/foundation/scene/SlicedMesh.h"
#include "platform/foundation/scene/Texture.h"
#include "platform/render/SceneRenderer.h"
#include "platform/sound/SoundNode.h"
#include "platform/sound/SoundRenderer.h"
#include "runtime/Log.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

// The particles' texture and the snowfall's box around the camera.
constexpr const char* kSnowflakeImage = "textures\\snowflake.dds";
constexpr const char* kSnowflakeAlpha = "textures\\alphaspot.png";
const Vector3 kSnowBox(60.0f, 40.0f, 60.0f);
constexpr int kParticlesPerLevel = 500;
// The view distance when the option gives none that can be used.
constexpr float kDefaultViewDistance = 1000.0f;
constexpr float kSnowfallViewDistance = 200.0f;
constexpr int kDefaultEffectsLevel = 2;
constexpr int kMaxEffectsLevel = 3;
// The shadow map below which the lift is drawn without depth (too coarse to shadow it well).
constexpr int kLiftShadeSize = 2048;
constexpr double kLn10 = 2.302585092994046;

GameConfig* Config()
{
    Game* game = Game::Get();
    return game ? game->GetGameConfig() : nullptr;
}

// The objects of one loaded file, in order.
std::vector<Du3::Object*> LoadedObjects(const StateLoading& loading, const String& file)
{
    std::vector<Du3::Object*> objects;
    for (int i = 0; Du3::Object* object = loading.GetObject(file, i); ++i)
        objects.push_back(object);
    return objects;
}

// Binds a scene's render and sound resources now rather than at their first use.
void BindResources(Du3::Spatial* scene)
{
    if (!scene)
        return;
    if (SceneRenderer* renderer = RaceRenderer())
        renderer->Bind(scene);
    if (SoundRenderer* sound = RaceSound())
        Du3::SoundNode::BindAll(scene, *sound);
}

// Parses the whole option text as a float and falls back to 1000 when the text is empty, has
// trailing characters, is not finite, or is not more than one unit past the near distance: with
// near 1, "2" is refused (2 > 2 fails), "2.5" is kept and "800m" is refused.
float ViewDistanceOption(float nearDistance)
{
    const String text = KroSystem::GetSystemConfig().GetSelectedOptionString("viewdist");
    float value = 0.0f;
    const char* end = text.c_str() + text.GetLength();
    const auto parsed = std::from_chars(text.c_str(), end, value);
    if (text.IsEmpty() || parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(value) ||
        !(value > nearDistance + 1.0f)) {
        LogWarning("view distance '%s' not usable, using %g", text.c_str(), double(kDefaultViewDistance));
        return kDefaultViewDistance;
    }
    return value;
}

// An empty option gives level 2. Any other value is read as an int and clamped to 0..3, so 7
// becomes 3 and -1 becomes 0. Level 0 later skips both ecosystems and particles.
int EffectsLevelOption()
{
    const String text = KroSystem::GetSystemConfig().GetSelectedOptionString("effects");
    if (text.IsEmpty())
        return kDefaultEffectsLevel;
    return std::clamp(KroSystem::GetSystemConfig().GetSelectedOptionInt("effects"), 0, kMaxEffectsLevel);
}

// Picks the shade colour by weather code: 4 and 3 have their own colours and every other code
// shares the default. Alpha is always 0.5, but InitEcosystems copies only the RGB into the shadow
// map effect.
ColorRGBA ShadowColourOf(int weather)
{
    switch (weather) {
    case 4:
        return ColorRGBA(0.7f, 0.7f, 0.7f, 0.5f);
    case 3:
        return ColorRGBA(130.0f / 255.0f, 135.0f / 255.0f, 159.0f / 255.0f, 0.5f);
    default:
        return ColorRGBA(137.0f / 255.0f, 142.0f / 255.0f, 166.0f / 255.0f, 0.5f);
    }
}

// Returns null for any type other than the three names. The caller logs this and skips that group.
std::unique_ptr<EcoGroup> MakeEcoGroup(const String& type)
{
    if (type == "billboards")
        return std::make_unique<EcoBillboardsGroup>();
    if (type == "compounds")
        return std::make_unique<EcoCompoundsGroup>();
    if (type == "fanflags")
        return std::make_unique<EcoFanflagsGroup>();
    return nullptr;
}

// A particle mesh for n particles with the snowflake texture, blended and not writing depth.
Du3::Pointer<Du3::TriMesh> MakeParticleMesh(const char* name, int n, Du3::Texture* texture, const ColorRGBA& colour)
{
    Du3::Pointer<Du3::TriMesh> mesh = ParticleSystem::MakeMesh(n);
    mesh->SetName(name);
    auto* effect = new Du3::Effect;
    effect->SetTexture(0, texture);
    effect->SetUV(0, ParticleSystem::MakeUVs(n));
    mesh->SetEffect(effect);
    auto* alpha = new Du3::AlphaState;
    alpha->BlendEnabled = true;
    mesh->SetGlobalState(alpha);
    auto* depth = new Du3::ZBufferState;
    depth->Writable = false;
    mesh->SetGlobalState(depth);
    auto* colourState = new Du3::ColorState;
    colourState->Color = colour;
    mesh->SetGlobalState(colourState);
    // Snow casts no shadow and stays out of the bound that places the shadow map (it receives).
    auto* shadowState = new Du3::ShadowState;
    shadowState->Enabled = false;
    shadowState->Receive = true;
    mesh->SetGlobalState(shadowState);
    return mesh;
}

} // namespace

// Fails without a configuration or when GetTrack fails. The "not configured" error is logged only
// when the id is absent from the configured ids, so a known id that GetTrack refuses returns false
// silently. On success it gathers the ecosystem model files and race music, then hands over to
// OpenTrack.
bool RaceMode::OpenRace(int trackId, int weather, int raceKind)
{
    GameConfig* config = Config();
    String name;
    int start = 0;
    TArray<int> checkpoints;
    if (!config) {
        LogError("open race: no configuration to find track %d in", trackId);
        return false;
    }
    if (!config->GetTrack(trackId, name, start, checkpoints)) {
        const TArray<int> ids = config->GetTrackIds();
        if (std::find(ids.begin(), ids.end(), trackId) == ids.end())
            LogError("open race: track %d is not configured", trackId);
        return false;
    }
    // Both lists are cleared before refilling so that opening a second race does not keep the
    // first track's entries.
    mEcosystemModelFiles.RemoveAll();
    for (TiXmlElement* system : config->GetEcosystems(config->GetEditionName(), name)) {
        String modelFile;
        // Only the model file is asked for; every other output pointer is null.
        GameConfig::ReadEcosystem(system, nullptr, nullptr, nullptr, nullptr, nullptr, &modelFile, nullptr, nullptr,
                                  nullptr);
        mEcosystemModelFiles.Append(modelFile);
    }
    mRaceMusic.RemoveAll();
    String music;
    if (config->GetTrackMusic("race", music))
        mRaceMusic.Append(music);
    SelectMusic(false);
    OpenTrack(trackId, name, start, checkpoints, weather, raceKind);
    return true;
}

// Only records the track and switches to the loading state; the scene is built later by InitScene.
// Track "alpine" gives scene file "scene/alpine/alpine" and skybox "scene/alpine/sbox".
void RaceMode::OpenTrack(int trackId, const String& trackName, int startPosition, const TArray<int>& checkpoints,
                         int weather, int raceKind)
{
    mTrackId = trackId;
    mTrackName = trackName;
    mSceneFile = String("scene/") + trackName + "/" + trackName;
    mSkyboxFile = String("scene/") + trackName + "/sbox";
    mRaceTime = 0.0;
    mRaceKind = raceKind;
    mWeather = weather;
    // The positions are stored on the current track object because InitScene copies them from it
    // into the fresh Track it builds.
    mpTrack->SetPositions(startPosition, checkpoints);
    RemoveAllSkiers();
    mpViewedSkier = nullptr;
    SetState(mpLoadingState.get());
    LogInfo("open race");
}

bool RaceMode::InitScene()
{
    // A scene built again replaces everything the skiers stand on.
    RemoveAllSkiers();
    // The new Track takes the start and checkpoint positions from the old one before replacing it;
    // without this copy, OpenTrack's positions would be lost.
    auto track = std::make_unique<Track>();
    track->SetPositions(mpTrack->GetStartPosition(), mpTrack->GetCheckpointPositions());
    mpTrack = std::move(track);
    // Everything from an earlier build is dropped here, so InitScene can run again on the same
    // RaceMode.
    mEcoGrids.clear();
    mspBillboardGroup = mspFanflagGroup = nullptr;
    mspSkybox = mspSoundsNode = nullptr;
    mSceneSounds.clear();
    mspWrappingSnow = mspSnowSpray = nullptr;

    mNearDistance = 1.0f;
    // Weather 4 ignores the option and uses 200, which InitSceneGraph also uses to place its fog
    // end.
    mViewDistance = mWeather == 4 ? kSnowfallViewDistance : ViewDistanceOption(mNearDistance);
    if (SoundRenderer* sound = RaceSound())
        sound->SetDistanceFactors(1.0f, 1.0f, 1.0f);
    LogInfo("Initializing curves");
    // Curves are built before the scene graph because InitSceneGraph hands the track curve to the
    // panorama camera controller.
    mpTrack->InitCurves(LoadedObjects(*mpLoadingState, mSceneFile));
    LogInfo("Initializing scene");
    InitSceneGraph();
    LogInfo("Initializing collisions");
    mpStatistics->Start("init collisions");
    mpTrack->InitCollisions();
    LogInfo("Initializing flags");
    mpTrack->InitGatePairs();
    LogDebug("Loading feature map");
    mpStatistics->Start("init feature map");
    mpTrack->InitFeatureMap(mSceneFile);
    // The level is stored in a member because InitParticles reads mEffectsLevel rather than taking
    // it as an argument.
    mEffectsLevel = EffectsLevelOption();
    if (mEffectsLevel != 0) {
        LogInfo("Initializing effects");
        mpStatistics->Start("init effects");
        InitEcosystems(mEffectsLevel);
    }
    LogInfo("Initializing particles");
    mpStatistics->Start("init particles");
    InitParticles();
    // The particle meshes are made by InitParticles and attached only when a scene root exists;
    // without a root they are kept but not drawn in the scene.
    if (mspSceneRoot) {
        if (mspWrappingSnow)
            mspSceneRoot->AttachChild(mspWrappingSnow);
        if (mspSnowSpray)
            mspSceneRoot->AttachChild(mspSnowSpray);
    }
    mpStatistics->Stop();
    if (mspSceneRoot) {
        // Geometry and render states are updated once after every state and child has been added.
        // Sounds are collected afterwards from the finished graph.
        mspSceneRoot->UpdateGS(0.0, true);
        mspSceneRoot->UpdateRS();
        mspSoundsNode = Du3::DynamicCast<Du3::Node>(mspSceneRoot->GetObjectByName("sounds"));
        CollectSceneSounds(mspSceneRoot);
    }
    // The race can start only if the rebuilt track reports it can be raced, whatever else failed
    // above.
    return mpTrack->CanBeRaced();
}

// Walks the graph depth-first, recording each sound node with its target volume and setting its
// playing volume to that target scaled by the effects volume: a target of 0.8 with effects volume
// 0.5 plays at 0.4.
void RaceMode::CollectSceneSounds(Du3::Spatial* root)
{
    if (auto* sound = Du3::DynamicCast<Du3::SoundNode>(root)) {
        mSceneSounds.emplace_back(sound, sound->GetTargetVolume());
        sound->SetVolume(sound->GetTargetVolume() * float(EffectsVolume()));
    }
    if (auto* node = Du3::DynamicCast<Du3::Node>(root)) {
        for (int i = 0; i < node->GetQuantity(); ++i)
            CollectSceneSounds(node->GetChild(i));
    }
}

// The scene root may be missing from the loading state. Every use of it is guarded, while the
// light, cameras and controller are still created.
void RaceMode::InitSceneGraph()
{
    mspSceneRoot = Du3::DynamicCast<Du3::Node>(mpLoadingState->GetObject(mSceneFile));
    if (mspSceneRoot) {
        mspSceneRoot->SetName("SceneRoot");
        mpTrack->SetSceneRoot(mspSceneRoot);
        if (mWeather == 4) {
            auto* fog = new Du3::FogState;
            fog->Enabled = true;
            fog->Start = 1.0f;
            // With weather 4 the view distance is 200, so the fog ends at 195 and its density is
            // 2.3026 / 195, about 0.0118.
            fog->End = mViewDistance - 5.0f;
            // The exponential fog has thinned to a tenth at its end: density -ln(0.1) / end.
            fog->Density = float(kLn10 / double(fog->End));
            fog->Color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
            fog->DensityFunction = Du3::FogState::DF_EXP;
            fog->ApplyFunction = Du3::FogState::AF_PER_VERTEX;
            mspSceneRoot->SetGlobalState(fog);
        }
    }
    // Stored for InitEcosystems, which gives its RGB to the shadow map effect.
    mShadowColour = ShadowColourOf(mWeather);
    if (mspSceneRoot) {
        auto* colour = new Du3::ColorState;
        colour->Color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
        mspSceneRoot->SetGlobalState(colour);
    }
    mspSceneLight = new Du3::Light(Du3::Light::LT_DIRECTIONAL);
    mspSceneLight->SetName("scenelight");
    mspSceneLight->Ambient = mspSceneLight->Diffuse = mspSceneLight->Specular = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    mspSceneLight->SetDirection(Vector3(-0.575f, -1.376f, -1.0f).Normalized());
    // The scenes carry no light of their own: the race lights them.
    if (mspSceneRoot)
        mspSceneRoot->SetLight(mspSceneLight);

    LogDebug("Initializing skybox");
    // The skybox is skipped entirely under weather 4. Otherwise it is drawn with depth testing
    // off.
    if (mWeather != 4) {
        mspSkybox = Du3::DynamicCast<Du3::Node>(mpLoadingState->GetObject(mSkyboxFile));
        if (mspSkybox) {
            auto* depth = new Du3::ZBufferState;
            depth->Enabled = false;
            mspSkybox->SetGlobalState(depth);
        }
    }
    LogDebug("Initializing camera");
    // Replay cameras come from a second loaded file named after the scene file with "_cam"
    // appended.
    mpTrack->AddReplayCameras(LoadedObjects(*mpLoadingState, mSceneFile + "_cam"));

    mpDebugCamera = std::make_unique<DebugCamera>(mNearDistance, mViewDistance);
    const Matrix3 rotation(0.99997187f, -0.00141643f, -0.00736496f, 0.0f, 0.98200423f, -0.18885908f, -0.00749993f,
                           -0.18885376f, -0.98197657f);
    // The debug camera flies by yaw and pitch: they are taken from the starting view direction.
    const Vector3 direction = rotation.GetColumn(2);
    // Yaw is atan2 of the negated x and z of the rotation's third column, and pitch is the arcsine
    // of its y.
    mpDebugCamera->SetOrientation(Math::ATan2(-direction.x, -direction.z), Math::ASin(direction.y));
    Du3::Camera* debug = mpDebugCamera->GetCamera();
    debug->SetLocation(Vector3(-0.6716603f, -2.3581936f, 2.2877486f));
    debug->SetAxes(rotation);
    if (mspSceneRoot)
        mspSceneRoot->AttachChild(debug);

    mspPanoramaCamera = new Du3::PerspectiveCamera;
    if (mspSceneRoot)
        mspSceneRoot->AttachChild(mspPanoramaCamera);
    mspPanoramaController = new PanoramaCameraController(mpTrack->GetTrackCurve(), 1.0f, mViewDistance, 0.75f);
    // The panorama controller starts at distance 0 along the curve and at time 0.
    mspPanoramaController->mDistance = 0.0f;
    mspPanoramaController->mLastTime = 0.0;
    mspPanoramaCamera->SetController(mspPanoramaController);

    LogInfo("View Distance %f", double(mViewDistance));
    auto* terrain = mspSceneRoot ? Du3::DynamicCast<Du3::SlicedMesh>(mspSceneRoot->GetObjectByName("trackShape"))
                                 : nullptr;
    if (terrain) {
        LogInfo("Setting terrainmesh view distance");
        // Only the node named "trackShape" gets the view distance on its culler; other sliced
        // meshes keep their own.
        terrain->GetCuller()->SetViewDistance(mViewDistance);
    } else {
        LogDebug("Terrain mesh not found, could not set view distance");
    }
    // The skybox may be null here, which BindResources ignores.
    BindResources(mspSceneRoot);
    BindResources(mspSkybox);

    Game* game = Game::Get();
    if (game && game->GetGameConfig()) {
        const String edition = game->GetGameConfig()->GetEditionName();
        // The weather is passed as its decimal string, for example "4".
        const String weather(std::to_string(mWeather));
        game->ApplyTextureReplacements(edition, mTrackName, weather);
        game->ApplyUvReplacements(mspSceneRoot, edition, mTrackName, weather);
    }
    auto* markers = mspSceneRoot ? Du3::DynamicCast<Du3::Spatial>(mspSceneRoot->GetObjectByName("markersShape"))
                                 : nullptr;
    // The markers are depth-tested but write no depth.
    if (markers) {
        auto* depth = new Du3::ZBufferState;
        depth->Enabled = true;
        depth->Writable = false;
        markers->SetGlobalState(depth);
    }
}

namespace {

// Stops at the first sliced mesh on each branch without searching inside it. Each such mesh gets a
// new shadow state that casts nothing and keeps its old Receive flag, or receives when it had no
// shadow state.
void KeepTerrainFromCasting(Du3::Spatial* spatial)
{
    if (auto* terrain = Du3::DynamicCast<Du3::SlicedMesh>(spatial)) {
        const auto* own = Du3::DynamicCast<Du3::ShadowState>(terrain->GetGlobalState(Du3::GlobalState::SHADOW));
        auto* state = new Du3::ShadowState;
        state->Enabled = false;
        state->Receive = own ? own->Receive : true;
        terrain->SetGlobalState(state);
    } else if (auto* node = Du3::DynamicCast<Du3::Node>(spatial)) {
        for (int i = 0; i < node->GetQuantity(); ++i)
            KeepTerrainFromCasting(node->GetChild(i));
    }
}

} // namespace

void RaceMode::InitEcosystems(int effectsLevel)
{
    if (!mspSceneRoot)
        return;
    // The shadow map is 1024 shifted by the clamped level minus one: level 1 gives 1024, level 2
    // gives 2048 and level 3 gives 4096.
    auto* shadow = new Du3::ShadowMapEffect(1024 << (std::clamp(effectsLevel, 1, kMaxEffectsLevel) - 1));
    shadow->SetLight(mspSceneLight);
    shadow->ShadowColor = ColorRGB(mShadowColour.r, mShadowColour.g, mShadowColour.b);
    mspSceneRoot->AttachEffect(shadow);
    // The terrain (the track's and the world's sliced meshes) receives the shade but casts none:
    // what casts is what stands on it. So the shade map does not draw the whole track again.
    KeepTerrainFromCasting(mspSceneRoot);
    // The root is bound again after the shadow effect and the terrain's new shadow states are in
    // place.
    if (SceneRenderer* renderer = RaceRenderer())
        renderer->Bind(mspSceneRoot);
    if (shadow->GetShadeWidth() < kLiftShadeSize || shadow->GetShadeHeight() < kLiftShadeSize) {
        if (auto* lift = Du3::DynamicCast<Du3::Spatial>(mspSceneRoot->GetObjectByName("lift"))) {
            // Reuses the lift's own z-buffer state when it has one, so other settings on it are
            // kept, and adds a new one otherwise.
            auto* depth = Du3::DynamicCast<Du3::ZBufferState>(lift->GetGlobalState(Du3::GlobalState::ZBUFFER));
            if (!depth) {
                depth = new Du3::ZBufferState;
                lift->SetGlobalState(depth);
            }
            depth->Enabled = false;
            depth->Writable = false;
        }
    }

    GameConfig* config = Config();
    if (!config)
        return;
    // Each configured ecosystem of this edition and track is built on its own. An unreadable
    // entry, a model that is not a node or a map mesh that is not a triangle mesh skips only that
    // entry.
    for (TiXmlElement* entry : config->GetEcosystems(config->GetEditionName(), mTrackName)) {
        String id, type, modelFile, mapFile, mapMesh;
        int minCount = 0, maxCount = 0, insertPosition = 0;
        float instanceArea = 0.0f;
        if (!GameConfig::ReadEcosystem(entry, &id, &type, &minCount, &maxCount, &instanceArea, &modelFile, &mapFile,
                                       &mapMesh, &insertPosition))
            continue;
        LogDebug("Initializing ecosystem %s", id.c_str());
        auto* model = Du3::DynamicCast<Du3::Node>(mpLoadingState->GetObject(modelFile));
        if (!model) {
            LogError("ecosystem %s: its model %s is no scene node", id.c_str(), modelFile.c_str());
            continue;
        }
        auto* mesh = Du3::DynamicCast<Du3::TriMesh>(mspSceneRoot->GetObjectByName(mapMesh));
        if (!mesh) {
            LogError("ecosystem %s: its map mesh %s is no triangle mesh", id.c_str(), mapMesh.c_str());
            continue;
        }
        EcoSystem system(id, KroSystem::GetRandom());
        model->UpdateGS(-double(Math::MAX_REAL), true);
        TArray<TiXmlElement*> groups;
        GameConfig::FindGroup(entry, groups);
        // Each group element becomes one group of the entry's single type. With an unknown type
        // every group is skipped, but the system is still populated and inserted.
        for (int i = 0; i < groups.GetQuantity(); ++i) {
            std::unique_ptr<EcoGroup> group = MakeEcoGroup(type);
            if (!group) {
                LogError("RaceMode::InitScene: unknown eco group type: %s", type.c_str());
                continue;
            }
            group->Init(groups[i], model, KroSystem::GetRandom());
            system.AddGroup(std::move(group));
        }
        FeatureMap map(mapFile, KroSystem::GetFileIO(), mesh);
        map.CalculateDistribution();
        // The instance count runs linearly from the minimum at level 1 to the maximum at level 2,
        // and past it at level 3. With min 100 and max 300 this gives 100, 300 and 500. The
        // arithmetic is done in 64 bits and then clamped to 0..INT_MAX.
        const int64_t count = int64_t(maxCount - int64_t(minCount)) * (effectsLevel - 1) + minCount;
        Du3::Pointer<Du3::Node> node = system.Populate(int(std::clamp<int64_t>(count, 0, INT_MAX)), &map,
                                                       &mpTrack->GetHeightMap(), instanceArea, 2);
        node->SetName(id);
        // Ecosystem instances cast shade onto the terrain but receive none.
        auto* shadowState = new Du3::ShadowState;
        shadowState->Enabled = true;
        shadowState->Receive = false;
        node->SetGlobalState(shadowState);
        BindResources(node);
        node->UpdateGS(-double(Math::MAX_REAL), true);
        node->UpdateRS();
        // Each populated node gets a grid sized from the feature map's world size and offset,
        // limited by the view distance.
        mEcoGrids.push_back(
            std::make_unique<EcoGrid>(node, node, map.GetWorldSize(), map.GetWorldOffset(), mViewDistance));
        // The node goes in at the configured child position rather than at the end.
        mspSceneRoot->InsertChild(insertPosition, node);
        // When several ecosystems share a type, the last one built is the one kept in the member.
        if (type == "billboards")
            mspBillboardGroup = node;
        else if (type == "fanflags")
            mspFanflagGroup = node;
    }
}

void RaceMode::InitParticles()
{
    if (mEffectsLevel <= 0)
        return;
    // Each particle mesh holds 500 particles per level: 1000 at level 2 and 1500 at level 3.
    const int n = kParticlesPerLevel * mEffectsLevel;
    Du3::Pointer<Du3::Texture> texture = new Du3::Texture(new Du3::FileImageDefinition(kSnowflakeImage, kSnowflakeAlpha));
    texture->SetName("snowflake");
    texture->Mode = 2;
    // The same gravity, wind and drag objects are shared by both particle systems.
    auto gravity = std::make_shared<GravityForce>(Vector3(0.0f, -1.0f, 0.0f), 20.0f);
    auto wind = std::make_shared<WindForce>(Vector3(0.0f, -1.0f, 0.0f), 0.6f * Math::PI, 0.1f, 3.5f, 1.0f, 1.0f, 0.2f);
    auto drag = std::make_shared<DragForce>(0.8f, 1.0f, 0.0f, 0.0f, 0.0f);

    if (mWeather == 4) {
        mspWrappingSnow = MakeParticleMesh("ParticlesWrappingSnow", n, texture, ColorRGBA(0.9f, 0.9f, 0.9f, 1.0f));
        auto* snowfall = new WrappingParticleSystem(n, kSnowBox);
        EmitterSettings settings;
        // The emitter spawns n particles per unit time, each living one unit, which matches the n
        // particles the system holds.
        settings.rate = float(n);
        settings.lifetime = 1.0f;
        settings.lifetimeVariation = 0.0f;
        settings.speed = 0.0f;
        settings.size = 0.1f;
        settings.sizeVariation = 0.1f;
        settings.r = settings.g = settings.b = 0.7f;
        settings.a = 0.8f;
        settings.spread = 0.1f;
        settings.speedVariation = 0.1f;
        snowfall->AddEmitter(std::make_shared<CubeEmitter>(settings, Vector3(0.0f, 0.0f, 0.0f), kSnowBox));
        snowfall->AddForce(gravity);
        snowfall->AddForce(wind);
        snowfall->AddForce(drag);
        mspWrappingSnow->SetController(snowfall);
    }
    // Snow spray is made under every weather, while the wrapping snowfall exists only under
    // weather 4.
    mspSnowSpray = MakeParticleMesh("ParticlesSnow", n, texture, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    auto* spray = new ParticleSystem(n);
    spray->AddForce(gravity);
    spray->AddForce(wind);
    spray->AddForce(drag);
    // Spray particles collide with the track's height map.
    spray->SetCollider(&mpTrack->GetHeightMap());
    mspSnowSpray->SetController(spray);
}
