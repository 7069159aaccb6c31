// The race mode inside the running game, headless on the platform shell with loopback sound, in
// a temporary installation: configured tracks, ecosystems and effects levels, the loading, the
// pixels it draws, the developer keys, volumes, music, the jingle, the GUI's keys during a run,
// and the generated demo track.
#include "game/app/ClassRegistration.h"
#include "game/app/Game.h"
#include "game/app/GameGui.h"
#include "game/app/GameModeTable.h"
#include "game/app/GameProfile.h"
#include "game/menu/LoadingScreen.h"
#include "game/menu/MenuMode.h"
#include "game/physics/PhysicsLog.h"
#include "game/race/StateRaceBadPerformance.h"
#include "game/race/StateRaceLoading.h"
#include "game/race/StateRaceRacing.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/Keys.h"
#include "platform/foundation/scene/Effect.h"
#include "platform/gui/GuiDialog.h"
#include "platform/gui/GuiSystem.h"
#include "platform/render/SceneRenderer.h"
#include "platform/sound/SoundRenderer.h"
#include "runtime/LogCategory.h"
#include "tests/game/race/ScriptedAvatar.h"
#include "tests/game/race/TrackSceneFixture.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/GameInstallation.h"
#include "tests/support/GameRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Factory placed in the game's mode table so that live races become ScriptedRace; the first
// argument is ignored. When OpenRace fails, the race is deleted here and null is returned.
RaceMode* MakeTestRace(int, int track, int weather, int raceKind)
{
    auto* race = new ScriptedRace;
    if (!race->OpenRace(track, weather, raceKind)) {
        delete race;
        return nullptr;
    }
    return race;
}

// Edition 1 with race music, the test tracks 7 ("test") and 8 ("broken", without a curve) and
// the ecosystems given.
std::string RaceConfig(const std::string& ecosystems = "")
{
    std::string config = GameInstallation::DefaultAppConfig();
    // Each replace needs its tag present, because find returning npos would make replace throw
    // std::out_of_range. The counts 8, 11 and 12 are the lengths of the replaced tags, which are
    // written back at the end of the new text.
    config.replace(config.find("</music>"), 8, R"(  <track id="race" file="sounds/music/race.ogg"/>
      </music>)");
    // Track 7 gets two checkpoints and track 8 one; SetUp writes track 8's scene without curves.
    config.replace(config.find("  </tracks>"), 11, R"(    <track id="7" name="test" startposition="0">
      <checkpoints>
        <checkpoint id="1" position="50"/>
        <checkpoint id="2" position="100"/>
      </checkpoints>
    </track>
    <track id="8" name="broken" startposition="0">
      <checkpoints>
        <checkpoint id="1" position="50"/>
      </checkpoints>
    </track>
  </tracks>)");
    // With no argument, no ecosystems block is added.
    if (!ecosystems.empty())
        config.replace(config.find("</appconfig>"), 12, "  <ecosystems>\n" + ecosystems + "  </ecosystems>\n</appconfig>");
    return config;
}

// Where a world point is drawn on a frame of width x height (pixels from the top left).
bool Project(const Du3::Camera& camera, const Vector3& point, int width, int height, int& x, int& y)
{
    // Both matrices are read column-major: the element at row r, column c sits at index 4c + r, as
    // the products below use.
    float view[16], projection[16];
    camera.GetViewMatrix(view);
    camera.GetProjectionMatrix(projection);
    float eye[4], clip[4];
    const float p[4] = {point.x, point.y, point.z, 1.0f};
    for (int r = 0; r < 4; ++r)
        eye[r] = view[r] * p[0] + view[4 + r] * p[1] + view[8 + r] * p[2] + view[12 + r] * p[3];
    for (int r = 0; r < 4; ++r)
        clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2] +
                  projection[12 + r] * eye[3];
    // A clip w that is zero, negative or NaN means the point is not in front of the camera, so it
    // has no pixel.
    if (!(clip[3] > 0.0f))
        return false;
    // Device x from -1 to 1 maps to 0 to width; y is flipped because pixel rows count from the
    // top. A point at device (0, 0) lands on (width/2, height/2).
    x = int((clip[0] / clip[3] + 1.0f) * 0.5f * float(width));
    y = int((1.0f - clip[1] / clip[3]) * 0.5f * float(height));
    // A point projecting outside the frame also returns false, though x and y have already been
    // written.
    return x >= 0 && x < width && y >= 0 && y < height;
}

class RaceGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mode table is a shared singleton: it is saved whole before the factory is swapped
        // and restored in TearDown, so later tests get the game's own races.
        mSaved = GameModeTable::Get();
        GameModeTable::Get().makeLiveRace = &MakeTestRace;
        installation.SetAppConfig(RaceConfig());
        installation.WriteTone("sounds/music/race.ogg", 330, 1.0);
        // Every test begins with the test track's default scene; tests that need another layout
        // rewrite it before starting the game.
        ASSERT_TRUE(WriteTrackScene(installation.Folder(), "test", TrackSceneSpec()));
        TrackSceneSpec broken;
        // No curves: this is the 'broken' track, configured as track 8, which cannot be raced.
        broken.curves.clear();
        ASSERT_TRUE(WriteTrackScene(installation.Folder(), "broken", broken));
    }
    void TearDown() override
    {
        // The game is shut down before the mode table it uses is restored.
        run.reset();
        GameModeTable::Get() = mSaved;
        // These options live in the shared system configuration, which outlives the test, so each
        // one is reset to empty.
        for (const char* option : {"effects", "viewdist", "musicpath"})
            KroSystem::GetSystemConfig().SetSelectedOption(option, "");
    }

    void Start(const std::string& arguments = "-edition 1 -language en -initialmode menumode")
    {
        run = std::make_unique<GameRun>(arguments);
        ASSERT_TRUE(run->Start());
    }
    // Starts a training race and runs frames until its loading is over; null when none started.
    ScriptedRace* Race(int track = 7, int weather = 2)
    {
        // Null when the game refuses the track, as it does for an unknown id.
        if (!run->GetGame().StartTrainingRace(track, weather))
            return nullptr;
        auto* race = static_cast<ScriptedRace*>(run->GetGame().GetRaceMode());
        // Runs frames until the loading state is left; the state reached after that is checked by
        // each test itself.
        run->FramesUntil([&] { return race->GetState() != race->GetLoadingState(); });
        return race;
    }
    const unsigned char* Pixel(int x, int y)
    {
        const std::vector<unsigned char>& frame = run->ReadFrame();
        // Row-major RGBA, four bytes a pixel: (x, y) starts at (y * width + x) * 4. Each call
        // reads the frame again.
        return &frame[(size_t(y) * GameInstallation::kWidth + size_t(x)) * 4];
    }
    // Saves the last frame when SKIRACE_RACE_PICTURES names a folder, for a person to look at.
    void Keep(const char* name)
    {
        if (const char* folder = std::getenv("SKIRACE_RACE_PICTURES"))
            run->SaveFrame(std::string(folder) + "/" + name);
    }

    GameInstallation installation;
    std::unique_ptr<GameRun> run;

private:
    GameModeTable mSaved;
};

TEST_F(RaceGameTest, AnUnknownTrackOpensNoRace)
{
    Start();
    CaptureLogger log;
    // Track 99 is not in the configuration.
    EXPECT_FALSE(run->GetGame().StartTrainingRace(99, 2));
    EXPECT_EQ(run->GetGame().GetRaceMode(), nullptr);
    EXPECT_EQ(log.CountText(L"open race: track 99 is not configured"), 1);
}

TEST_F(RaceGameTest, ATrackThatCannotBeRacedReturnsToTheMenu)
{
    Start();
    CaptureLogger log;
    ScriptedRace* race = Race(8);
    ASSERT_NE(race, nullptr);
    // The race object exists, but it entered no start state before the game went back to the menu.
    EXPECT_EQ(race->startStates, 0);
    EXPECT_EQ(run->CurrentMode(), run->GetGame().GetMenuMode());
    EXPECT_EQ(log.CountText(L"trackcurve missing (trackCurveShape)"), 1);
    EXPECT_EQ(log.CountText(L"track broken can not be raced"), 1);
}

TEST_F(RaceGameTest, TheTrackLoadsItsScenesTheSkyTheEcosystemsThenTheSkier)
{
    installation.SetAppConfig(RaceConfig(R"(    <eco edition="Demo" track="test">
      <system id="trees" type="billboards" mincount="1" maxcount="2" tmpinstancearea="1" modelfile="scene/eco/model" map="textures/eco.png" mapmesh="terrainMapShape"/>
    </eco>
)"));
    Start();
    ASSERT_TRUE(run->GetGame().StartTrainingRace(7, 2));
    auto* race = static_cast<ScriptedRace*>(run->GetGame().GetRaceMode());
    StateRaceLoading* loading = race->GetLoadingState();
    ASSERT_EQ(race->GetState(), loading);
    std::vector<std::string> names;
    // Loader names in the order the loading state runs them.
    for (int i = 0; i < loading->GetLoaderCount(); ++i)
        names.push_back(loading->GetLoaderName(i).Std());
    const std::vector<std::string> first = {"scene/test/test", "scene/test/test_bsp", "scene/test/test_cam",
                                            "scene/test/sbox", "scene/eco/model", "scene/skier/skier"};
    // More loaders follow the first six.
    ASSERT_GT(names.size(), first.size());
    // The cast is needed because iterator arithmetic takes the iterator's difference type.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + long(first.size())), first);
}

// An ecosystem model of one small tree, and a white map over the test track's map mesh.
void WriteEcosystemFiles(GameInstallation& installation)
{
    Du3::Pointer<Du3::Node> model = new Du3::Node;
    model->SetName("model");
    Du3::Pointer<Du3::Node> tree = new Du3::Node;
    tree->SetName("tree");
    tree->AttachChild(MakeGroundRectangle("treeShape", -0.5f, -0.5f, 0.5f, 0.5f, 1.0f));
    model->AttachChild(tree);
    // Saved as the stream file that the ecosystems' modelfile entry names.
    ASSERT_TRUE(SaveStream(installation.Folder() / "scene" / "eco" / "model.wmof", {Du3::Pointer<Du3::Object>(model)}));
    ASSERT_TRUE(WriteGreyPicture(installation.Folder() / "textures" / "eco.png", 40, 120, 255));
}

int InstanceCount(const RaceMode& race)
{
    int count = 0;
    // Counts the instances over every cell of every ecosystem grid.
    for (const std::unique_ptr<EcoGrid>& grid : race.GetEcoGrids())
        for (int i = 0; i < grid->GetCellQuantity(); ++i)
            count += grid->GetCell(i)->GetQuantity();
    return count;
}

Du3::ShadowMapEffect* ShadowMapOf(Du3::Spatial* spatial)
{
    // A null spatial ends the loop at once and gives null.
    for (int i = 0; spatial && i < spatial->GetEffectQuantity(); ++i)
        if (auto* effect = Du3::DynamicCast<Du3::ShadowMapEffect>(spatial->GetEffect(i)))
            return effect;
    return nullptr;
}

TEST_F(RaceGameTest, EcosystemsShadowsAndTheLiftFollowTheEffectsLevel)
{
    WriteEcosystemFiles(installation);
    installation.SetAppConfig(RaceConfig(R"(    <eco edition="Demo" track="test">
      <system id="rocks" type="rocks" mincount="10" maxcount="20" tmpinstancearea="1" modelfile="scene/eco/model" map="textures/eco.png" mapmesh="terrainMapShape" insert_position="0">
        <group object="tree"/>
      </system>
      <system id="trees" type="billboards" mincount="100" maxcount="300" tmpinstancearea="1" modelfile="scene/eco/model" map="textures/eco.png" mapmesh="terrainMapShape" insert_position="999">
        <group object="tree"/>
      </system>
      <system id="unmapped" type="fanflags" mincount="10" maxcount="20" tmpinstancearea="1" modelfile="scene/eco/model" map="textures/eco.png" mapmesh="flags">
        <group object="tree"/>
      </system>
      <system id="unmodelled" type="compounds" mincount="10" maxcount="20" tmpinstancearea="1" modelfile="scene/test/test_cam" map="textures/eco.png" mapmesh="terrainMapShape">
        <group object="tree"/>
      </system>
      <system id="unread" type="compounds" mincount="-5" maxcount="20" tmpinstancearea="1" modelfile="scene/eco/model" map="textures/eco.png" mapmesh="terrainMapShape"/>
    </eco>
)"));
    TrackSceneSpec layout;
    layout.poles = {{6, 10}, {-6, 11}};
    ASSERT_TRUE(WriteTrackScene(installation.Folder(), "test", layout));
    Start();
    const struct {
        const char* option;
        int instances;
        int shadeSize;
        bool liftWithoutDepth;
    } cases[] = {{"1", 100, 1024, true}, {"2", 300, 2048, false}, {"3", 500, 4096, false}, {"0", 0, 0, false}};
    for (const auto& c : cases) {
        // Set before the race starts so the new race reads it; TearDown clears it again.
        KroSystem::GetSystemConfig().SetSelectedOption("effects", c.option);
        CaptureLogger log;
        ScriptedRace* race = Race();
        ASSERT_NE(race, nullptr);
        // The race still starts once at every level.
        ASSERT_EQ(race->startStates, 1) << c.option;
        EXPECT_EQ(InstanceCount(*race), c.instances) << c.option;
        Du3::ShadowMapEffect* shadow = ShadowMapOf(race->GetSceneRoot());
        EXPECT_EQ(shadow ? shadow->GetShadeWidth() : 0, c.shadeSize) << c.option;
        EXPECT_EQ(shadow ? shadow->GetShadeHeight() : 0, c.shadeSize) << c.option;
        auto* lift = Du3::DynamicCast<Du3::Spatial>(race->GetSceneRoot()->GetObjectByName("lift"));
        auto* depth = Du3::DynamicCast<Du3::ZBufferState>(lift->GetGlobalState(Du3::GlobalState::ZBUFFER));
        EXPECT_EQ(!depth->Enabled && !depth->Writable, c.liftWithoutDepth) << c.option;
        if (c.instances == 0) {
            EXPECT_TRUE(race->GetEcoGrids().empty());
            EXPECT_EQ(race->GetSnowSpray(), nullptr);
            continue;
        }
        // The unknown kind makes no group, the map mesh that is no mesh and the model that is no
        // node each leave their ecosystem out, and so does an entry the checker refuses.
        EXPECT_EQ(log.CountText(L"RaceMode::InitScene: unknown eco group type: rocks"), 1) << c.option;
        EXPECT_EQ(log.CountText(L"ecosystem unmapped: its map mesh flags is no triangle mesh"), 1) << c.option;
        EXPECT_EQ(log.CountText(L"ecosystem unmodelled: its model scene/test/test_cam is no scene node"), 1)
            << c.option;
        // Two grids are left of the five configured entries.
        EXPECT_EQ(race->GetEcoGrids().size(), 2u) << c.option;
        Du3::Node* root = race->GetSceneRoot();
        // insert_position 0 makes rocks the root's first child.
        EXPECT_EQ(root->GetChild(0)->GetName(), "rocks") << c.option;
        // Inserted past the last child: appended, just before the particles joined.
        int trees = -1, particles = -1;
        for (int i = 0; i < root->GetQuantity(); ++i) {
            if (root->GetChild(i)->GetName() == "trees")
                trees = i;
            if (root->GetChild(i)->GetName() == "ParticlesSnow")
                particles = i;
        }
        EXPECT_GT(trees, 0) << c.option;
        // The trees node comes directly before the snow particles node.
        EXPECT_EQ(trees + 1, particles) << c.option;
        ASSERT_NE(race->GetBillboardGroup(), nullptr);
        EXPECT_EQ(race->GetBillboardGroup()->GetName(), "trees");
        auto* shadowState =
            Du3::DynamicCast<Du3::ShadowState>(race->GetBillboardGroup()->GetGlobalState(Du3::GlobalState::SHADOW));
        ASSERT_NE(shadowState, nullptr);
        EXPECT_TRUE(shadowState->Enabled);
        // The billboards cast shade but do not receive it.
        EXPECT_FALSE(shadowState->Receive);
        // The only fanflags ecosystem was left out, so there is no fanflag group.
        EXPECT_EQ(race->GetFanflagGroup(), nullptr);
        // The terrain receives the shade but is no caster: the shade map holds what stands on it.
        auto* terrain = Du3::DynamicCast<Du3::Spatial>(race->GetSceneRoot()->GetObjectByName("trackShape"));
        ASSERT_NE(terrain, nullptr);
        auto* ground = Du3::DynamicCast<Du3::ShadowState>(terrain->GetGlobalState(Du3::GlobalState::SHADOW));
        ASSERT_NE(ground, nullptr) << c.option;
        EXPECT_FALSE(ground->Enabled) << c.option;
        EXPECT_TRUE(ground->Receive) << c.option;
        // The frame turns the billboards to the camera and culls the grid.
        run->Frame();
    }
}

TEST_F(RaceGameTest, WhileLoadingOnlyTheLoadingScreenIsDrawn)
{
    Start();
    CaptureLogger log;
    // Started directly rather than with Race(), so that frames can run while the race is still
    // loading.
    ASSERT_TRUE(run->GetGame().StartTrainingRace(7, 2));
    auto* race = static_cast<ScriptedRace*>(run->GetGame().GetRaceMode());
    // After one frame the race is still loading.
    run->Frame();
    ASSERT_EQ(race->GetState(), race->GetLoadingState());
    Keep("race_loading.png");
    // The loading picture is the menu's, everywhere but the animation and the hint.
    for (const auto& point : {std::pair{5, 5}, std::pair{GameInstallation::kWidth / 2, 20},
                              std::pair{20, GameInstallation::kHeight - 30}}) {
        const unsigned char* pixel = Pixel(point.first, point.second);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[c], GameInstallation::kMenuColour[c], 3) << point.first << "," << point.second;
    }
    // The race draws nothing while loading; from the end of loading it draws and updates, and each
    // first message is logged exactly once.
    EXPECT_EQ(log.CountText(L"FIRST RaceMode::Draw()"), 0);
    EXPECT_NE(run->GetGame().GetLoadingScreen()->GetHintHud(), nullptr);
    run->FramesUntil([&] { return race->GetState() != race->GetLoadingState(); });
    EXPECT_EQ(log.CountText(L"FIRST RaceMode::Draw()"), 1);
    EXPECT_EQ(log.CountText(L"FIRST RaceMode::Update"), 1);
    // The loading screen's hint is removed once loading ends.
    EXPECT_EQ(run->GetGame().GetLoadingScreen()->GetHintHud(), nullptr);
}

TEST_F(RaceGameTest, TheSkyIsDrawnAboveTheTerrainAndWithoutASkyTheBackgroundIsWhite)
{
    Start();
    for (bool sky : {true, false}) {
        // Removed after the first race, so only the second race, with weather 3, loads without a
        // sky box.
        if (!sky)
            installation.Remove("scene/test/sbox.wmof");
        ScriptedRace* race = Race(7, sky ? 2 : 3);
        ASSERT_NE(race, nullptr);
        EXPECT_EQ(race->GetSkybox() != nullptr, sky);
        // Paused so the race clock stays still while the frame is drawn.
        race->Pause();
        run->Frame();
        Keep(sky ? "race_test_sky.png" : "race_test_nosky.png");
        const unsigned char* top = Pixel(GameInstallation::kWidth / 2, 2);
        const unsigned char expected[3] = {sky ? kSkyColour[0] : (unsigned char)255,
                                           sky ? kSkyColour[1] : (unsigned char)255,
                                           sky ? kSkyColour[2] : (unsigned char)255};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(top[c], expected[c], 2) << sky << c;
        // Between the sky's edge and the ground's far end the frame is white, nothing of the
        // loading picture drawn before.
        const unsigned char* gap = Pixel(4, GameInstallation::kHeight / 4);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(gap[c], 255) << sky << c;
        // The lit ground below the horizon: grey, neither white nor blue.
        const unsigned char* ground = Pixel(GameInstallation::kWidth / 2, GameInstallation::kHeight - 3);
        // Below white, with red and blue close together, and not dark.
        EXPECT_LT(ground[0], 250);
        EXPECT_NEAR(ground[0], ground[2], 3);
        EXPECT_GT(ground[0], 60);
    }
}

// Two overlapping dark translucent quads that draw where the stencil is still 0 and count up:
// the overlap is darkened once, as the skier's shadow is.
Du3::Pointer<Du3::Spatial> StencilQuad(const char* name, float x0, float x1)
{
    Du3::Pointer<Du3::SlicedMesh> quad = MakeGroundRectangle(name, x0, 4.0f, x1, 7.0f, 0.01f);
    auto* stencil = new Du3::StencilBufferState;
    stencil->Enabled = true;
    stencil->Compare = Du3::GlobalState::CF_EQUAL;
    stencil->Reference = 0;
    stencil->Mask = 15;
    // Drawn only where the stencil is still 0, and counted up where the quad passes the depth
    // test. The first quad to cover a pixel sets it to 1, so the second fails the compare there
    // and leaves that pixel alone.
    stencil->OnZPass = Du3::StencilBufferState::OP_INCREMENT;
    quad->SetGlobalState(stencil);
    auto* blend = new Du3::AlphaState;
    blend->BlendEnabled = true;
    quad->SetGlobalState(blend);
    auto* colour = new Du3::ColorState;
    // Half-transparent black with blending halves the colour below, so a covered pixel has about
    // half the bare ground's red.
    colour->Color = ColorRGBA(0.0f, 0.0f, 0.0f, 0.5f);
    quad->SetGlobalState(colour);
    return Du3::Pointer<Du3::Spatial>(quad);
}

TEST_F(RaceGameTest, AStencilledMeshDarkensItsOverlapOnceInEveryFrame)
{
    for (bool sky : {true, false}) {
        TrackSceneSpec layout;
        // A spans x -2 to 1 and B spans -1 to 2, so they overlap from -1 to 1. The points
        // projected below are -1.5 (only A), 1.5 (only B) and -4 (neither).
        layout.extras = {StencilQuad("shadowA", -2.0f, 1.0f), StencilQuad("shadowB", -1.0f, 2.0f)};
        ASSERT_TRUE(WriteTrackScene(installation.Folder(), "test", layout));
        if (!sky)
            installation.Remove("scene/test/sbox.wmof");
        // Started after the scene is written, so each pass loads its own layout.
        Start();
        ScriptedRace* race = Race(7, 2);
        ASSERT_NE(race, nullptr);
        race->Pause();
        const Du3::Camera& camera = *race->GetPanoramaCamera();
        int overlap[2], onlyA[2], onlyB[2], bare[2];
        const int w = GameInstallation::kWidth, h = GameInstallation::kHeight;
        ASSERT_TRUE(Project(camera, Vector3(0.0f, 0.0f, 5.5f), w, h, overlap[0], overlap[1]));
        ASSERT_TRUE(Project(camera, Vector3(-1.5f, 0.0f, 5.5f), w, h, onlyA[0], onlyA[1]));
        ASSERT_TRUE(Project(camera, Vector3(1.5f, 0.0f, 5.5f), w, h, onlyB[0], onlyB[1]));
        ASSERT_TRUE(Project(camera, Vector3(-4.0f, 0.0f, 5.5f), w, h, bare[0], bare[1]));
        // Two frames check that the stencil is cleared between frames; if it were not, the second
        // frame's quads would fail the compare wherever they drew before.
        for (int frame = 0; frame < 2; ++frame) {
            run->Frame();
            Keep(sky ? "race_test_stencil_sky.png" : "race_test_stencil.png");
            const int ground = Pixel(bare[0], bare[1])[0];
            const int a = Pixel(onlyA[0], onlyA[1])[0], b = Pixel(onlyB[0], onlyB[1])[0];
            const int both = Pixel(overlap[0], overlap[1])[0];
            // A ground red of 200 gives about 100 under A alone. B alone and the overlap must
            // match A, so the overlap is darkened once, not to a quarter.
            EXPECT_NEAR(a, ground / 2, 3) << sky << frame;
            EXPECT_NEAR(b, a, 2) << sky << frame;
            EXPECT_NEAR(both, a, 2) << sky << frame;
        }
        // The game is shut down so the next pass starts from the rewritten scene.
        run.reset();
    }
}

TEST_F(RaceGameTest, TheDeveloperKeysActOnTheirRelease)
{
    const struct {
        bool developer;
        int key;
        bool down;
        // These are the expected paused, debug-camera and GUI flags after one key event. Key 0 is
        // listed both released and pressed for a developer, so only the release acts, and without
        // -developer none of keys 0 to 2 changes anything.
        bool paused, debugCamera, guiShown;
    } cases[] = {{true, 0, false, true, false, true},  {true, 0, true, false, false, true},
                 {true, 1, false, false, true, true},  {true, 2, false, false, false, false},
                 {true, 3, false, false, false, true}, {false, 0, false, false, false, true},
                 {false, 1, false, false, false, true}, {false, 2, false, false, false, true}};
    for (bool developer : {true, false}) {
        Start(developer ? "-edition 1 -language en -initialmode menumode -developer"
                        : "-edition 1 -language en -initialmode menumode");
        // Only the cases for this run's developer flag are played.
        for (const auto& c : cases) {
            if (c.developer != developer)
                continue;
            // Each case starts a new race, so no state carries over from the previous key.
            ScriptedRace* race = Race();
            ASSERT_NE(race, nullptr);
            run->GetGame().HandleEvent(KeyEvent(0, c.key, 0, c.down));
            EXPECT_EQ(race->IsPaused(), c.paused) << c.key << c.down << developer;
            EXPECT_EQ(race->IsDebugCameraOn(), c.debugCamera) << c.key << c.down << developer;
            EXPECT_EQ(race->IsGuiShown(), c.guiShown) << c.key << c.down << developer;
            Vector3 velocity;
            // The view camera is the debug camera's camera while that is on, and the panorama
            // camera otherwise.
            EXPECT_EQ(race->GetViewCamera(velocity),
                      c.debugCamera ? race->GetDebugCamera()->GetCamera() : race->GetPanoramaCamera());
        }
        run.reset();
    }
}

TEST_F(RaceGameTest, PauseSilencesTheSkiersAndResumeGivesThemTheProfilesAvatarTimesEffectsVolume)
{
    Start();
    ScriptedRace* race = Race();
    ASSERT_NE(race, nullptr);
    ScriptedAvatar* skier = race->AddSkier();
    // A skier added while the race runs gets the profile's avatar volume times its effects volume,
    // both at the default here.
    EXPECT_FLOAT_EQ(skier->soundLevel, float(GameProfile::DefaultVolume * GameProfile::DefaultVolume));
    race->Pause();
    const double time = race->GetRaceTime();
    run->Frame();
    // A paused frame does not advance the race clock.
    EXPECT_EQ(race->GetRaceTime(), time);
    EXPECT_EQ(skier->soundLevel, 0.0f);
    // A skier added during the pause is silent as well.
    EXPECT_EQ(race->AddSkier("late")->soundLevel, 0.0f);
    run->GetGame().GetActiveProfile()->SetAvatarVolume(0.3);
    run->GetGame().GetActiveProfile()->SetEffectsVolume(0.5);
    race->Resume();
    // Resume reads the profile again: 0.3 × 0.5 = 0.15.
    EXPECT_FLOAT_EQ(skier->soundLevel, float(0.3 * 0.5));
    run->Frame();
    EXPECT_GT(race->GetRaceTime(), time);
}

TEST_F(RaceGameTest, ThePlayersOwnMusicComesFromTheMusicFolder)
{
    // Written b before a, yet the list is expected in name order, and the text file is left out.
    installation.WriteTone("music/b.ogg", 500, 0.5);
    installation.WriteTone("music/a.ogg", 400, 0.5);
    installation.Write("music/notes.txt", "not music");
    Start();
    KroSystem::GetSystemConfig().SetSelectedOption("musicpath", (installation.Folder() / "music").string());
    for (bool own : {true, false}) {
        run->GetGame().GetActiveProfile()->SetSoundMine(own);
        ScriptedRace* race = Race();
        ASSERT_NE(race, nullptr);
        ASSERT_EQ(race->GetOwnMusic().GetQuantity(), 2);
        EXPECT_EQ(race->GetOwnMusic()[0], String((installation.Folder() / "music" / "a.ogg").string()));
        EXPECT_EQ(race->GetOwnMusic()[1], String((installation.Folder() / "music" / "b.ogg").string()));
        ASSERT_EQ(race->GetRaceMusic().GetQuantity(), 1);
        EXPECT_EQ(race->GetRaceMusic()[0], "sounds/music/race.ogg");
        MusicPlayer* music = race->GetMusicPlayer();
        // With the player's own music, the player holds the two own files and starts with a.ogg;
        // otherwise it holds the one race track.
        EXPECT_EQ(music->GetFileCount(), own ? 2 : 1) << own;
        EXPECT_EQ(music->GetCurrentName(), own ? race->GetOwnMusic()[0] : String("sounds/music/race.ogg")) << own;
        EXPECT_TRUE(music->IsPlaying()) << own;
        EXPECT_FLOAT_EQ(music->GetVolume(), float(0.5 * GameProfile::DefaultVolume));
        run->GetGame().SetMode(run->GetGame().GetMenuMode());
        // Leaving the race for the menu stops the music.
        EXPECT_FALSE(music->IsPlaying());
    }
}

TEST_F(RaceGameTest, APendingJinglePlaysOnceItHasLoaded)
{
    installation.WriteTone("sounds/pomuru1.ogg", 660, 0.5);
    Start();
    ScriptedRace* race = Race();
    ASSERT_NE(race, nullptr);
    SoundSamplePtr sample = run->GetSystem().mpSoundRenderer->LoadSample("sounds/pomuru1.ogg");
    ASSERT_NE(sample, nullptr);
    race->SetPendingJingle(sample);
    // The jingle stays pending until a frame finds it loaded; then it gets a player.
    ASSERT_TRUE(run->FramesUntil([&] { return race->GetJinglePlayer() != nullptr; }));
    SoundPlayer* jingle = race->GetJinglePlayer();
    EXPECT_EQ(jingle->GetSample(), sample);
    EXPECT_TRUE(jingle->IsPlaying());
    EXPECT_FLOAT_EQ(jingle->GetVolume(), float(0.5 * GameProfile::DefaultVolume));
    // Starting the jingle clears the pending one, and the next frame keeps the same player rather
    // than starting another.
    EXPECT_EQ(race->GetPendingJingle(), nullptr);
    run->Frame();
    EXPECT_EQ(race->GetJinglePlayer(), jingle);
}

TEST_F(RaceGameTest, DuringARunTheKeysMoveNoFocus)
{
    Start();
    ScriptedRace* race = Race();
    ASSERT_NE(race, nullptr);
    GuiSystem& gui = *run->GetGame().GetGui();
    GuiDialog* box = gui.OpenDialog("networkbox_retry", true);
    ASSERT_NE(box, nullptr);
    auto focused = [&] {
        for (const char* id : {"retry", "cancel"})
            if (box->GetElementByID(id)->HasFocus())
                return std::string(id);
        return std::string();
    };
    auto tab = [&] {
        const int scan = KroSystem::KeyToScanCode(Key::Tab, 0);
        run->GetSystem().PostKey(scan, 0, true);
        run->GetSystem().PostKey(scan, 0, false);
        run->Frame();
    };
    // The box opens with the focus on its first button.
    EXPECT_EQ(focused(), "retry");
    // A racing state that lives on this test's stack; the race is switched to another state before
    // it goes out of scope.
    StateRaceRacing racing(race);
    race->SetState(&racing);
    // The racing switch starts off, and in the racing state Tab moves no focus.
    EXPECT_FALSE(run->GetSystem().GetRacingSwitch());
    tab();
    EXPECT_EQ(focused(), "retry");
    // Back in the starting state with the switch on, Tab moves the focus to the next button.
    race->SetState(&race->starting);
    run->GetSystem().SetRacingSwitch(true);
    tab();
    EXPECT_EQ(focused(), "cancel");
}

TEST_F(RaceGameTest, TheBadPerformanceNoticePausesAndItsMenuLeadsToTheMenu)
{
    Start();
    ScriptedRace* race = Race();
    ASSERT_NE(race, nullptr);
    race->SetState(race->GetBadPerformanceState());
    // Entering this state pauses the race and opens its dialog.
    EXPECT_TRUE(race->IsPaused());
    GuiDialog* dialog = race->GetBadPerformanceState()->GetDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(run->GetGame().GetGui()->IsOpen(dialog));
    // Waits for the dialog's fade-in so the pixel read sees it fully opaque.
    run->FramesUntil([&] { return run->GetGame().GetGui()->GetOpacity(dialog) >= 1.0f; });
    Keep("race_badperformance.png");
    // The dialog is drawn over the race: its button's pale blue face at the button's centre.
    const GuiRect button = dialog->GetElementByID("menu")->GetScreenRect();
    // Here the GUI rectangle is scaled by the frame's width on both axes.
    const float scale = float(GameInstallation::kWidth);
    const unsigned char* face =
        Pixel(int((button.x + button.width / 2) * scale), int((button.y + button.height / 4) * scale));
    // Blue is clearly above red at a point a quarter of the way down the button.
    EXPECT_GT(int(face[2]), int(face[0]) + 20);
    race->NotifyElementAction(dialog->GetElementByID("menu"));
    EXPECT_EQ(run->CurrentMode(), run->GetGame().GetMenuMode());
    // The menu action switches to the menu mode and closes the dialog.
    EXPECT_EQ(race->GetBadPerformanceState()->GetDialog(), nullptr);
}

// The generated demo track in the game, with its configuration, ecosystem and sky.
class DemoRaceTest : public RaceGameTest {
protected:
    void SetUp() override
    {
        RaceGameTest::SetUp();
        // Copies the built game data over the test installation, overwriting its configuration and
        // the test track's files wherever names match.
        fs::copy(SKIRACE_BUILD_DATA_DIR, installation.Folder(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
};

TEST_F(DemoRaceTest, TheDemoTrackLoadsWithoutAnErrorAndShowsSkyTerrainAndTrees)
{
    Start();
    for (int weather : {2, 4}) {
        CaptureLogger log;
        LogCategory* categories[] = {&LogCategory::Default(), &PhysicsLog(), &AvatarLog()};
        int thresholds[3];
        for (int i = 0; i < 3; ++i) {
            thresholds[i] = categories[i]->GetThreshold();
            // The three categories are set to threshold 0 while the race loads and restored right
            // after; loading must leave no line in the capture.
            categories[i]->SetThreshold(0);
        }
        ScriptedRace* race = Race(3, weather);
        for (int i = 0; i < 3; ++i)
            categories[i]->SetThreshold(thresholds[i]);
        ASSERT_NE(race, nullptr);
        ASSERT_EQ(race->startStates, 1);
        EXPECT_TRUE(log.Lines().empty()) << (log.Lines().empty() ? std::wstring() : log.Lines().front());
        // The demo track has eight gate pairs.
        EXPECT_EQ(race->GetTrack().GetGatePairs().GetQuantity(), 8);
        // Level 2 (unset): the edition's trees at their maximum count.
        EXPECT_EQ(InstanceCount(*race), 1200);
        // Weather 4 loads no sky box but does load wrapping snow; weather 2 does the reverse.
        EXPECT_EQ(race->GetSkybox() != nullptr, weather != 4);
        EXPECT_EQ(race->GetWrappingSnow() != nullptr, weather == 4);
        const std::string name = "race_demo_w" + std::to_string(weather);
        Keep((name + "_start.png").c_str());
        // Down the track behind the panorama camera (the race clock ran while loading).
        const double start = race->GetRaceTime();
        for (double seconds : {1.5, 3.0}) {
            // Runs steps of 0.1 s until 1.5 s, and then 3 s, of race time past the start are
            // reached.
            while (race->GetRaceTime() < start + seconds)
                run->Frame(0.1);
            Keep((name + "_" + std::to_string(int(seconds * 10)) + ".png").c_str());
        }
        // The sky and the snow draw over the top of the view; the terrain fills the bottom.
        const unsigned char* top = Pixel(GameInstallation::kWidth / 2, 3);
        const unsigned char* bottom = Pixel(GameInstallation::kWidth / 2, GameInstallation::kHeight - 3);
        // The terrain at the bottom is bright, its three channels summing to more than 300.
        EXPECT_GT(int(bottom[0]) + bottom[1] + bottom[2], 300);
        if (weather == 2) {
            EXPECT_LT(top[0], 250);
        }
    }
}

TEST_F(RaceGameTest, TheDevelopersTrackPositionShowsNoRateForAFrameOfNoTime)
{
    Start("-edition 1 -language en -initialmode menumode -developer");
    ScriptedRace* race = Race();
    ASSERT_NE(race, nullptr);
    ScriptedAvatar* skier = race->AddSkier("skier");
    // Placed at distance 40.5 along the track curve; the panel's second number shows 40.
    skier->Place(race->GetTrack().GetTrackCurve()->GetPosition(40.5f));
    race->SetViewedSkier(skier, VIEWCAMERA_ACTIVE);
    StateRaceRacing racing(race);
    race->SetState(&racing);
    GuiDialog* panel = racing.GetTrackPositionPanel();
    ASSERT_NE(panel, nullptr);
    const struct {
        double frameTime;
        const wchar_t* shown;
    } cases[] = {{0.0, L"0 40"}, {0.03125, L"32 40"}};
    for (const auto& c : cases) {
        int k = -1, splitStart = 0, positionShown = 0, speed = 0;
        // The counters are passed by reference and start fresh in each case, so one call does not
        // feed the next.
        race->UpdateRacePanels(skier, nullptr, k, splitStart, positionShown, 0, c.frameTime, speed, panel);
        EXPECT_EQ(panel->GetElementText("pos"), c.shown) << c.frameTime;
    }
    // Clears the state before the local racing state is destroyed at the end of the test.
    race->SetState(nullptr);
}

} // namespace
