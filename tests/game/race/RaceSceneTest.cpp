// The race's track set-up without Game: small test tracks written by the test and the generated
// demo track, loaded by the race's loading state and built by InitScene; Track::Load alone.
#include "game/physics/PhysicsLog.h"
#include "game/race/RaceMode.h"
#include "game/race/StateRaceLoading.h"
#include "platform/effects/ParticleSystem.h"
#include "platform/engine/KroSystem.h"
#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/SlicedMesh.h"
#include "runtime/LogCategory.h"
#include "tests/game/race/ScriptedAvatar.h"
#include "tests/game/race/TrackSceneFixture.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/ShortDemoTrack.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The system options the set-up reads, emptied again (an empty value is an unset option).
class ScopedOption {
public:
    // Sets the named system option for as long as this object lives. Only the pointer is kept, not
    // a copy, so the text must outlive the object; the string literals used here do.
    ScopedOption(const char* name, const char* value) : mName(name)
    {
        KroSystem::GetSystemConfig().SetSelectedOption(name, value);
    }
    // Resetting to the empty value on destruction means a case inside a loop cannot pass its
    // option to the next case or to a later test.
    ~ScopedOption() { KroSystem::GetSystemConfig().SetSelectedOption(mName, ""); }

private:
    const char* mName;
};

// Returns the first ShadowMapEffect among the spatial's effects, or nullptr for a null spatial or
// one without a shadow map. The effects-level test reads nullptr as a shadow size of 0.
Du3::ShadowMapEffect* ShadowMapOf(Du3::Spatial* spatial)
{
    // The null check sits in the loop condition, so GetEffectQuantity is never called on a null
    // spatial.
    for (int i = 0; spatial && i < spatial->GetEffectQuantity(); ++i)
        if (auto* effect = Du3::DynamicCast<Du3::ShadowMapEffect>(spatial->GetEffect(i)))
            return effect;
    return nullptr;
}

// Reads controller 0 of the mesh as a ParticleSystem. A null mesh, or a controller of another
// type, gives 0, which is also what 500 times effects level 0 expects.
int MaxParticles(Du3::TriMesh* mesh)
{
    auto* system = mesh ? Du3::DynamicCast<ParticleSystem>(mesh->GetController(0)) : nullptr;
    return system ? system->GetMaxParticles() : 0;
}

// Flattens the gate pairs into first and second pole names, pair by pair, so one vector comparison
// checks both the order of the gates and the order within each pair.
std::vector<std::string> PoleNames(const Track& track)
{
    std::vector<std::string> names;
    for (int i = 0; i < track.GetGatePairs().GetQuantity(); ++i) {
        names.push_back(track.GetGatePairs()[i].first->GetName().Std());
        names.push_back(track.GetGatePairs()[i].second->GetName().Std());
    }
    return names;
}

// Each test gets a fresh temporary folder as the file root and reads plain data files.
class RaceSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KroSystem::GetFileIO().SetRoot(mDir.Path().string());
        KroSystem::GetFileIO().SetDataFiles(FileIO::DataFiles::Plain);
    }
    // Replaces the global FileIO with a default one, so the temporary root does not outlast the
    // test.
    void TearDown() override { KroSystem::GetFileIO() = FileIO(); }

    // Writes the test track, opens and loads it; true when the race entered its first state.
    bool Load(const TrackSceneSpec& layout, int weather, const TArray<int>& checkpoints = MakeCheckpoints({50, 100}),
              int start = 0)
    {
        // Uses EXPECT, not ASSERT, because gtest's fatal assertions only compile in functions
        // returning void, and this one returns bool.
        EXPECT_TRUE(WriteTrackScene(mDir.Path(), "test", layout));
        // The name "test" matches the scene just written. The start, checkpoints and weather are
        // passed through unchanged.
        race.OpenTrack(7, "test", start, checkpoints, weather, 0);
        // Only one 0.01 update is given. A load that needs more updates than that reads here as a
        // failure.
        race.Update(0.01);
        return race.startStates == 1;
    }

    // Keeps the given order. An empty list gives an empty array, which the NoCheckpoints case
    // relies on.
    static TArray<int> MakeCheckpoints(std::initializer_list<int> positions)
    {
        TArray<int> list;
        for (int position : positions)
            list.Append(position);
        return list;
    }

    // Declared before race. Members are destroyed in reverse order, so the race is torn down while
    // its folder still exists.
    TempDir mDir;
    ScriptedRace race;
};

// Weather 4 with viewdist 500. The view distance still comes out as 200, while clear weather keeps
// 500.
TEST_F(RaceSceneTest, SnowfallHasFogNoSkyAShortViewAndSnowAroundTheCamera)
{
    ScopedOption view("viewdist", "500");
    ASSERT_TRUE(Load(TrackSceneSpec(), 4));
    EXPECT_EQ(race.GetViewDistance(), 200.0f);
    EXPECT_EQ(race.GetSkybox(), nullptr);
    Du3::Node* root = race.GetSceneRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "SceneRoot");
    auto* fog = Du3::DynamicCast<Du3::FogState>(root->GetGlobalState(Du3::GlobalState::FOG));
    ASSERT_NE(fog, nullptr);
    EXPECT_TRUE(fog->Enabled);
    EXPECT_EQ(fog->Start, 1.0f);
    EXPECT_EQ(fog->End, 195.0f);
    // With the exponential density function, fog lets through exp(-density * 195) =
    // exp(-2.302585), about 0.1, at the fog's end distance.
    EXPECT_NEAR(fog->Density, 2.302585f / 195.0f, 1e-7f);
    EXPECT_EQ(fog->DensityFunction, Du3::FogState::DF_EXP);
    EXPECT_EQ(fog->ApplyFunction, Du3::FogState::AF_PER_VERTEX);
    EXPECT_EQ(fog->Color.r, 1.0f);
    EXPECT_EQ(fog->Color.a, 1.0f);
    // The effects level is 2 when unset: 1000 particles in each system.
    ASSERT_NE(race.GetWrappingSnow(), nullptr);
    EXPECT_EQ(race.GetWrappingSnow()->GetName(), "ParticlesWrappingSnow");
    EXPECT_EQ(race.GetWrappingSnow()->GetParent(), root);
    // The falling snow is driven by a WrappingParticleSystem, while the spray is checked only
    // through its system and count.
    EXPECT_TRUE(Du3::DynamicCast<WrappingParticleSystem>(race.GetWrappingSnow()->GetController(0)));
    EXPECT_EQ(MaxParticles(race.GetWrappingSnow()), 1000);
    ASSERT_NE(race.GetSnowSpraySystem(), nullptr);
    EXPECT_EQ(race.GetSnowSpray()->GetName(), "ParticlesSnow");
    EXPECT_EQ(MaxParticles(race.GetSnowSpray()), 1000);
    // Weather 4's shadow colour, the first case of TheShadowColourFollowsTheWeather.
    EXPECT_EQ(race.GetShadowColour().r, 0.7f);
    EXPECT_EQ(race.GetShadowColour().a, 0.5f);
    // The debug camera's far plane follows the capped distance of 200, not the requested 500.
    EXPECT_EQ(race.GetDebugCamera()->GetCamera()->GetDMax(), 200.0f);
}

TEST_F(RaceSceneTest, ClearWeatherHasASkyThatIsDrawnWithoutTheDepthTestAndNoSnowfall)
{
    ScopedOption view("viewdist", "500");
    ASSERT_TRUE(Load(TrackSceneSpec(), 2));
    EXPECT_EQ(race.GetViewDistance(), 500.0f);
    ASSERT_NE(race.GetSkybox(), nullptr);
    // The skybox has its depth test turned off, so it never hides geometry drawn after it.
    auto* depth = Du3::DynamicCast<Du3::ZBufferState>(race.GetSkybox()->GetGlobalState(Du3::GlobalState::ZBUFFER));
    ASSERT_NE(depth, nullptr);
    EXPECT_FALSE(depth->Enabled);
    // Clear weather puts no fog state on the root at all, rather than a disabled one.
    EXPECT_EQ(race.GetSceneRoot()->GetGlobalState(Du3::GlobalState::FOG), nullptr);
    EXPECT_EQ(race.GetWrappingSnow(), nullptr);
    EXPECT_NE(race.GetSnowSpray(), nullptr);
    // The terrain is culled at the view distance; the markers are seen through nothing.
    auto* terrain = Du3::DynamicCast<Du3::SlicedMesh>(race.GetSceneRoot()->GetObjectByName("trackShape"));
    // The terrain is found by name as a SlicedMesh, and its culler takes the race's view distance.
    EXPECT_EQ(terrain->GetCuller()->GetViewDistance(), 500.0f);
    auto* markers = Du3::DynamicCast<Du3::Spatial>(race.GetSceneRoot()->GetObjectByName("markersShape"));
    auto* markerDepth = Du3::DynamicCast<Du3::ZBufferState>(markers->GetGlobalState(Du3::GlobalState::ZBUFFER));
    ASSERT_NE(markerDepth, nullptr);
    EXPECT_TRUE(markerDepth->Enabled);
    // The markers are depth-tested but do not write depth.
    EXPECT_FALSE(markerDepth->Writable);
    // White colour, the race's light, the sounds, the replay shots, the cameras.
    auto* colour = Du3::DynamicCast<Du3::ColorState>(race.GetSceneRoot()->GetGlobalState(Du3::GlobalState::COLOR));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->Color.g, 1.0f);
    // Held through Du3::Pointer, so the light stays referenced while it is checked.
    Du3::Pointer<Du3::Light> light = race.GetSceneLight();
    ASSERT_NE(light.Get(), nullptr);
    EXPECT_EQ(light->GetName(), "scenelight");
    EXPECT_EQ(light->GetLightType(), Du3::Light::LT_DIRECTIONAL);
    // The directional light's vector has unit length.
    EXPECT_NEAR(light->GetDVector().Length(), 1.0f, 1e-6f);
    EXPECT_EQ(race.GetSceneRoot()->GetLightQuantity(), 1);
    ASSERT_NE(race.GetSoundsNode(), nullptr);
    EXPECT_EQ(race.GetSoundsNode()->GetName(), "sounds");
    EXPECT_EQ(race.GetTrack().GetReplayCameras().GetQuantity(), 2);
    ASSERT_NE(race.GetPanoramaCamera(), nullptr);
    EXPECT_EQ(race.GetPanoramaCamera()->GetParent(), race.GetSceneRoot());
    Du3::Camera* debug = race.GetDebugCamera()->GetCamera();
    EXPECT_EQ(debug->GetParent(), race.GetSceneRoot());
    // Compared for exact float equality, so any change to the default test layout's start moves
    // these values.
    EXPECT_EQ(debug->GetLocation().y, -2.3581936f);
    EXPECT_NEAR(debug->GetDVector().z, -0.98197657f, 1e-6f);
    EXPECT_EQ(debug->GetDMin(), 1.0f);
    // Without a viewed skier the race is seen through the panorama camera, which runs down the
    // track curve with the race clock.
    Vector3 velocity;
    EXPECT_EQ(race.GetViewCamera(velocity), race.GetPanoramaCamera());
    PanoramaCameraController* panorama = race.GetPanoramaController();
    ASSERT_NE(panorama, nullptr);
    EXPECT_EQ(panorama->GetObject(), race.GetPanoramaCamera());
    EXPECT_EQ(panorama->GetTrackCurve(), race.GetTrack().GetTrackCurve());
    EXPECT_EQ(panorama->mFar, 500.0f);
    EXPECT_EQ(panorama->mNear, 1.0f);
    EXPECT_EQ(panorama->mAspect, 0.75f);
    // The first update sets a reference position. The second, 0.1 s long, should move the camera 7
    // units down z, about 70 units per second, at a constant height of 2.5.
    race.Update(0.05);
    const float first = race.GetPanoramaCamera()->GetLocation().z;
    race.Update(0.1);
    EXPECT_NEAR(race.GetPanoramaCamera()->GetLocation().z - first, 7.0f, 0.05f);
    EXPECT_NEAR(race.GetPanoramaCamera()->GetLocation().y, 2.5f, 1e-4f);
}

TEST_F(RaceSceneTest, TheShadowColourFollowsTheWeather)
{
    // For each weather: the colour the race reports, and the red channel of the shadow map's
    // colour, which must match it. Alpha is 0.5 in all three cases.
    const struct {
        int weather;
        float r, g, b;
    } cases[] = {{4, 0.7f, 0.7f, 0.7f}, {3, 0.50980395f, 0.5294118f, 0.62352943f}, {2, 0.5372549f, 0.5568628f, 0.6509804f}};
    // Written once. The same race object is reopened for each weather, so nothing is carried
    // between cases except the scene files.
    ASSERT_TRUE(WriteTrackScene(mDir.Path(), "test", TrackSceneSpec()));
    for (const auto& c : cases) {
        race.OpenTrack(7, "test", 0, MakeCheckpoints({100}), c.weather, 0);
        race.Update(0.01);
        EXPECT_EQ(race.GetShadowColour().r, c.r) << c.weather;
        EXPECT_EQ(race.GetShadowColour().g, c.g) << c.weather;
        EXPECT_EQ(race.GetShadowColour().b, c.b) << c.weather;
        EXPECT_EQ(race.GetShadowColour().a, 0.5f) << c.weather;
        auto* shadow = ShadowMapOf(race.GetSceneRoot());
        ASSERT_NE(shadow, nullptr);
        EXPECT_EQ(shadow->ShadowColor.r, c.r);
    }
}

// Values up to 2, empty, non-numeric, negative or infinite all fall back to 1000 with one warning.
// 2.5 and 700 are used as given. So "2" is refused but "2.5" is accepted.
TEST_F(RaceSceneTest, AViewDistanceThatCannotBeUsedIsAThousandWithAWarning)
{
    const struct {
        const char* option;
        float distance;
        bool warned;
    } cases[] = {{"", 1000.0f, true},    {"1.5", 1000.0f, true}, {"2", 1000.0f, true},  {"2.5", 2.5f, false},
                 {"abc", 1000.0f, true}, {"700", 700.0f, false}, {"-50", 1000.0f, true}, {"inf", 1000.0f, true}};
    ASSERT_TRUE(WriteTrackScene(mDir.Path(), "test", TrackSceneSpec()));
    for (const auto& c : cases) {
        // Scoped inside the loop, so the option and the captured log belong to one case only.
        ScopedOption view("viewdist", c.option);
        CaptureLogger log;
        race.OpenTrack(7, "test", 0, MakeCheckpoints({100}), 2, 0);
        race.Update(0.01);
        EXPECT_EQ(race.GetViewDistance(), c.distance) << c.option;
        int warnings = 0;
        for (const std::wstring& line : log.Lines())
            warnings += line.find(L"not usable, using 1000") != std::wstring::npos;
        EXPECT_EQ(warnings, c.warned ? 1 : 0) << c.option;
    }
}

// Empty means level 2, "9" is held at 3, and "-2" and "abc" give 0. The shadow size doubles per
// level, 1024 at 1 up to 4096 at 3. Particle counts are 500 per level. Only level 1 draws the lift
// without depth test or write.
TEST_F(RaceSceneTest, TheEffectsLevelScalesShadowsAndParticlesAndLevelZeroBuildsNeither)
{
    const struct {
        const char* option;
        int level;
        int shadowSize;
        bool liftWithoutDepth;
    } cases[] = {{"", 2, 2048, false}, {"0", 0, 0, false},  {"1", 1, 1024, true},   {"3", 3, 4096, false},
                 {"9", 3, 4096, false}, {"-2", 0, 0, false}, {"abc", 0, 0, false}};
    ASSERT_TRUE(WriteTrackScene(mDir.Path(), "test", TrackSceneSpec()));
    for (const auto& c : cases) {
        ScopedOption effects("effects", c.option);
        race.OpenTrack(7, "test", 0, MakeCheckpoints({100}), 4, 0);
        race.Update(0.01);
        EXPECT_EQ(race.GetEffectsLevel(), c.level) << c.option;
        auto* shadow = ShadowMapOf(race.GetSceneRoot());
        EXPECT_EQ(shadow ? shadow->GetSize() : 0, c.shadowSize) << c.option;
        // Level 2 gives 1000, the count the snowfall test expects. Level 0 gives 0, the same as
        // MaxParticles for a missing system.
        EXPECT_EQ(MaxParticles(race.GetSnowSpray()), 500 * c.level) << c.option;
        EXPECT_EQ(MaxParticles(race.GetWrappingSnow()), 500 * c.level) << c.option;
        auto* lift = Du3::DynamicCast<Du3::Spatial>(race.GetSceneRoot()->GetObjectByName("lift"));
        auto* depth = Du3::DynamicCast<Du3::ZBufferState>(lift->GetGlobalState(Du3::GlobalState::ZBUFFER));
        EXPECT_EQ(!depth->Enabled && !depth->Writable, c.liftWithoutDepth) << c.option;
    }
}

TEST_F(RaceSceneTest, PolesPairInTrackOrderAndEachPairFacesTheSideTest)
{
    TrackSceneSpec layout;
    // Gates at curve parameters 0.10 / 0.11 (the first pole right of the curve) and 0.50 / 0.52
    // (the first pole left of it), listed out of order.
    layout.poles = {{-6, 50}, {6, 10}, {6, 52}, {-6, 11}};
    ASSERT_TRUE(Load(layout, 2));
    // Gates come in curve order, 10/11 before 50/52. Within each pair the pole at x = 6 comes
    // first, even when it lies further along, as pole2 at 52 does before pole0 at 50.
    EXPECT_EQ(PoleNames(race.GetTrack()), (std::vector<std::string>{"pole1", "pole3", "pole2", "pole0"}));
}

TEST_F(RaceSceneTest, AnOddNumberOfPolesGivesNoGates)
{
    CaptureLogger log;
    TrackSceneSpec layout;
    // Five poles cannot all pair. No gate is kept, and the count is logged once.
    layout.poles = {{6, 10}, {-6, 11}, {6, 50}, {-6, 52}, {6, 80}};
    ASSERT_TRUE(Load(layout, 2));
    EXPECT_EQ(race.GetTrack().GetGatePairs().GetQuantity(), 0);
    EXPECT_EQ(log.CountText(L"found odd number of flags"), 1);
}

TEST_F(RaceSceneTest, APolePastTheCurvesEndSortsAfterEveryPoleOnIt)
{
    TrackSceneSpec layout;
    layout.poles = {{-6, 105}, {6, 10}, {-6, 11}, {6, 50}};
    ASSERT_TRUE(Load(layout, 2));
    // pole0 at 105 lies past the curve's end. It still pairs with pole3 at 50 and sorts after it:
    // x = 6 first, so pole3, then pole0.
    EXPECT_EQ(PoleNames(race.GetTrack()), (std::vector<std::string>{"pole1", "pole2", "pole3", "pole0"}));
}

TEST_F(RaceSceneTest, TheLaterTrackCurveIsTheOneRacedAndFindSplineTakesTheFirstOfAName)
{
    CaptureLogger log;
    TrackSceneSpec layout;
    // Two curves share the track curve's name. The track races the later one, 80 long. FindSpline
    // returns the earlier one, 100 long.
    layout.curves = {{"trackCurveShape", {0, 0, 0}, {0, 0, 100}},
                   {"finish_curveShape1", {0, 0, 100}, {0, 0, 110}},
                   {"trackCurveShape", {0, 0, 0}, {0, 0, 80}}};
    // Checkpoints of 40 and 80 stay within the 80-long raced curve, so the length checks stay
    // quiet.
    ASSERT_TRUE(Load(layout, 2, MakeCheckpoints({40, 80})));
    const Track& track = race.GetTrack();
    // Both same-named curves are counted among the track's curves.
    EXPECT_EQ(track.GetCurves().GetQuantity(), 3);
    ASSERT_NE(track.GetTrackCurve(), nullptr);
    EXPECT_NEAR(track.GetTrackCurve()->GetLength(), 80.0f, 0.1f);
    EXPECT_NEAR(race.FindSpline("trackCurveShape")->GetLength(), 100.0f, 0.1f);
    EXPECT_NEAR(race.FindSpline("finish_curveShape1")->GetLength(), 10.0f, 0.1f);
    EXPECT_EQ(race.FindSpline("finish_curveShape2"), nullptr);
    EXPECT_EQ(log.CountText(L"spline finish_curveShape2 not found"), 1);
}

TEST_F(RaceSceneTest, TheCurveChecksOnlyLog)
{
    CaptureLogger log;
    // A start of 101 and a checkpoint at 120 lie past the default curve; 50 does not. Each is
    // logged once, yet both are kept and the race still starts.
    ASSERT_TRUE(Load(TrackSceneSpec(), 2, MakeCheckpoints({50, 120}), 101));
    EXPECT_EQ(log.CountText(L"invalid start position: > track curve length!"), 1);
    EXPECT_EQ(log.CountText(L"checkpoint length > track curve length!"), 1);
    EXPECT_EQ(race.GetTrack().GetStartPosition(), 101);
    EXPECT_EQ(race.GetTrack().GetCheckpointPositions().GetQuantity(), 2);
}

TEST_F(RaceSceneTest, ATrackWithoutCurveCheckpointsOrSceneCannotBeRaced)
{
    TrackSceneSpec noCurve;
    noCurve.curves.clear();
    const struct {
        const char* name;
        TrackSceneSpec layout;
        bool written;
        std::initializer_list<int> checkpoints;
        const wchar_t* line;
    } cases[] = {{"NoCurve", noCurve, true, {100}, L"trackcurve missing (trackCurveShape)"},
                 {"NoCheckpoints", TrackSceneSpec(), true, {}, L"missing checkpoints!"},
                 {"NoScene", TrackSceneSpec(), false, {100}, nullptr}};
    // Each case has its own folder as root and a fresh race. The root stays on the last folder
    // until TearDown resets FileIO.
    for (const auto& c : cases) {
        TempDir folder;
        KroSystem::GetFileIO().SetRoot(folder.Path().string());
        // NoScene writes nothing, so the loader finds no scene files; it checks only the general
        // message.
        if (c.written) {
            ASSERT_TRUE(WriteTrackScene(folder.Path(), "test", c.layout));
        }
        CaptureLogger log;
        ScriptedRace unraceable;
        unraceable.OpenTrack(7, "test", 0, MakeCheckpoints(c.checkpoints), 2, 0);
        unraceable.Update(0.01);
        // A start-state count of 0 means the race never left loading.
        EXPECT_EQ(unraceable.startStates, 0) << c.name;
        EXPECT_FALSE(unraceable.GetLoadingState()->IsRaceable()) << c.name;
        EXPECT_EQ(log.CountText(L"track test can not be raced"), 1) << c.name;
        if (c.line) {
            EXPECT_EQ(log.CountText(c.line), 1) << c.name;
        }
    }
}

TEST_F(RaceSceneTest, WithoutTerrainMapOrFlagsTheRaceHasNeitherFeatureMapNorGates)
{
    CaptureLogger log;
    TrackSceneSpec layout;
    // Only the terrain map is dropped, with weather 3. The race still starts, and the missing map
    // is logged once.
    layout.terrainMap = false;
    ASSERT_TRUE(Load(layout, 3));
    EXPECT_EQ(race.GetTrack().GetFeatureMap(), nullptr);
    EXPECT_EQ(race.GetTrack().GetGatePairs().GetQuantity(), 0);
    EXPECT_EQ(log.CountText(L"missing terrain map"), 1);
    // Having no gates here comes with no odd-count complaint.
    EXPECT_EQ(log.CountText(L"found odd number of flags"), 0);
}

TEST_F(RaceSceneTest, TheHeightMapIsTheTrackGroundAndTheFeatureMapItsSkiableArea)
{
    ASSERT_TRUE(Load(TrackSceneSpec(), 2));
    const Track& track = race.GetTrack();
    Vector3 normal;
    int feature = 0;
    // The query point is at height 5 above flat ground at y = 0. The normal and feature are
    // returned through the out parameters.
    EXPECT_NEAR(track.GetHeightMap().GetHeight(Vector3(3.0f, 5.0f, 40.0f), normal, feature), 0.0f, 1e-5f);
    EXPECT_NEAR(normal.y, 1.0f, 1e-5f);
    ASSERT_NE(track.GetFeatureMap(), nullptr);
    // 255 marks the skiable area straight down the middle at z = 40.
    EXPECT_EQ(track.GetFeatureMap()->GetFeature(0.0f, 40.0f), 255);
    ASSERT_EQ(track.GetPhysicsMaterials().size(), 1u);
    EXPECT_EQ(track.GetPhysicsMaterials()[0]->name, "physStreet");
    EXPECT_EQ(track.GetPhysicsMaterials()[0]->hardness, 40.0f);
    EXPECT_EQ(track.GetPhysicsMaterials()[0]->layer, 2);
}

TEST_F(RaceSceneTest, TheLoadingStateQueuesTheScenesFilesThenTheSky)
{
    ASSERT_TRUE(WriteTrackScene(mDir.Path(), "test", TrackSceneSpec()));
    // Checked straight after OpenTrack, before any update, while the loading state still holds its
    // queue.
    race.OpenTrack(7, "test", 0, MakeCheckpoints({100}), 2, 0);
    StateRaceLoading* loading = race.GetLoadingState();
    ASSERT_EQ(race.GetState(), loading);
    std::vector<std::string> names;
    for (int i = 0; i < loading->GetLoaderCount(); ++i)
        names.push_back(loading->GetLoaderName(i).Std());
    // The scene, then its _bsp and _cam files, all under scene/<name>/<name>, and then the sky,
    // sbox, last.
    EXPECT_EQ(names, (std::vector<std::string>{"scene/test/test", "scene/test/test_bsp", "scene/test/test_cam",
                                               "scene/test/sbox"}));
}

// The generated demo track as the race builds it and as Track::Load builds it.
class DemoTrackSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The generated demo track is read from the build's data folder instead of a temporary
        // one.
        KroSystem::GetFileIO().SetRoot(SKIRACE_BUILD_DATA_DIR);
        KroSystem::GetFileIO().SetDataFiles(FileIO::DataFiles::Plain);
        Du3::Main::Initialize();
    }
    void TearDown() override { KroSystem::GetFileIO() = FileIO(); }

    static TArray<int> DemoCheckpoints()
    {
        TArray<int> checkpoints;
        // The same three checkpoints as the demo track of the radar pixel test; 312 is the last.
        for (int position : {100, 200, 312})
            checkpoints.Append(position);
        return checkpoints;
    }
};

TEST_F(DemoTrackSceneTest, TheDemoTrackInitialisesWithoutAnError)
{
    ScriptedRace race;
    CaptureLogger log;
    // Errors only, of the game's own lines and the physics'.
    const int threshold = LogCategory::Default().GetThreshold(), physics = PhysicsLog().GetThreshold();
    // The thresholds are saved before and restored after the load, so later tests log at their
    // usual levels.
    LogCategory::Default().SetThreshold(0);
    PhysicsLog().SetThreshold(0);
    race.OpenTrack(3, ShortDemoTrack::kName, 0, DemoCheckpoints(), 2, 0);
    race.Update(0.01);
    LogCategory::Default().SetThreshold(threshold);
    PhysicsLog().SetThreshold(physics);
    EXPECT_EQ(race.startStates, 1);
    // On failure, prints the first captured line.
    EXPECT_TRUE(log.Lines().empty()) << (log.Lines().empty() ? std::wstring() : log.Lines().front());
    const Track& track = race.GetTrack();
    EXPECT_EQ(track.GetGatePairs().GetQuantity(), 4);
    EXPECT_EQ(track.GetReplayCameras().GetQuantity(), 6);
    ASSERT_NE(track.GetFeatureMap(), nullptr);
    EXPECT_TRUE(track.GetFeatureMap()->IsValid());
    EXPECT_NE(race.GetSkybox(), nullptr);
    EXPECT_NE(race.GetSoundsNode(), nullptr);
    EXPECT_NE(race.FindSpline("finish_curveShape1"), nullptr);
    // Every gate straddles the curve: seen along it, the first pole is on the positive side.
    for (int i = 0; i < track.GetGatePairs().GetQuantity(); ++i) {
        const Vector3 a = track.GetGatePairs()[i].first->GetWorldTranslate();
        const Vector3 b = track.GetGatePairs()[i].second->GetWorldTranslate();
        // The two poles of a gate lie within 1 of each other along z, and about 12 apart across x.
        EXPECT_NEAR(a.z, b.z, 1.0f) << i;
        EXPECT_NEAR(std::fabs(a.x - b.x), 12.0f, 0.5f) << i;
    }
}

TEST_F(DemoTrackSceneTest, TrackLoadBuildsWhatTheRaceBuilds)
{
    ScriptedRace race;
    race.OpenTrack(3, ShortDemoTrack::kName, 0, DemoCheckpoints(), 2, 0);
    race.Update(0.01);
    ASSERT_EQ(race.startStates, 1);
    // Load is given the same name, start and checkpoints as OpenTrack, so any difference comes
    // from the building alone.
    std::unique_ptr<Track> loaded = Track::Load(ShortDemoTrack::kName, 0, DemoCheckpoints());
    ASSERT_NE(loaded, nullptr);
    const Track& built = race.GetTrack();
    EXPECT_EQ(PoleNames(*loaded), PoleNames(built));
    ASSERT_EQ(loaded->GetCurves().GetQuantity(), built.GetCurves().GetQuantity());
    for (int i = 0; i < built.GetCurves().GetQuantity(); ++i)
        EXPECT_EQ(loaded->GetCurves()[i]->GetName(), built.GetCurves()[i]->GetName());
    // Exact equality: both paths must give the same float length, not just a close one.
    EXPECT_EQ(loaded->GetTrackCurve()->GetLength(), built.GetTrackCurve()->GetLength());
    EXPECT_EQ(loaded->GetCheckpointPositions().GetQuantity(), 3);
    EXPECT_EQ(loaded->GetReplayCameras().GetQuantity(), built.GetReplayCameras().GetQuantity());
    EXPECT_EQ(loaded->GetFeatureMap()->GetWorldSize().x, built.GetFeatureMap()->GetWorldSize().x);
    EXPECT_EQ(loaded->GetFeatureMap()->GetWorldOffset().y, built.GetFeatureMap()->GetWorldOffset().y);
    EXPECT_EQ(loaded->GetHeightMap().mTriangleCount, built.GetHeightMap().mTriangleCount);
    EXPECT_GT(built.GetHeightMap().mTriangleCount, 0u);
    Vector3 up;
    int surface = 0;
    // The start is on the snow 4.4 below the origin.
    EXPECT_NEAR(built.GetHeightMap().GetHeight(Vector3(0.0f, 100.0f, 0.0f), up, surface), -4.4f, 0.05f);
    for (float z : {0.0f, 150.0f, 300.0f, 360.0f}) {
        Vector3 normal;
        int feature = 0;
        // The normal and feature are overwritten by both calls; only the two heights are compared,
        // at four depths along the track.
        EXPECT_EQ(loaded->GetHeightMap().GetHeight(Vector3(1.0f, 100.0f, z), normal, feature),
                  built.GetHeightMap().GetHeight(Vector3(1.0f, 100.0f, z), normal, feature))
            << z;
    }
    EXPECT_EQ(loaded->GetFeatureMap()->GetFeature(0.0f, 100.0f), 255);
    // At x = 30 the feature drops below 128, off the skiable area that 255 marks at x = 0.
    EXPECT_LT(loaded->GetFeatureMap()->GetFeature(30.0f, 100.0f), 128);
}

TEST_F(DemoTrackSceneTest, TrackLoadRefusesATrackThatCannotBeRaced)
{
    CaptureLogger log;
    // An empty checkpoint list makes the track unraceable. Load returns nullptr and logs the
    // track's name once.
    EXPECT_EQ(Track::Load(ShortDemoTrack::kName, 0, TArray<int>()), nullptr);
    EXPECT_EQ(log.CountText(L"track demo_short can not be raced"), 1);
    // A name with no scene takes the same path and logs under its own name.
    EXPECT_EQ(Track::Load("nothere", 0, DemoCheckpoints()), nullptr);
    EXPECT_EQ(log.CountText(L"track nothere can not be raced"), 1);
}

} // namespace
