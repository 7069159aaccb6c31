// A race frame on the generated demo track at 1024 x 768, effects level 2 (its trees, a 2048
// shadow map, the snow spray system), in the running game on the headless display: the race
// mode's Update and Draw (the scenery updates, the sky, the scene, the listener, the GUI), against
// SceneRenderer::DrawScene of the same scene root with the same camera. Both are begun, cleared
// and finished (glFinish), so the times are what the GL really took. Run by hand; it prints the
// ratio of the medians.
#include "game/app/Game.h"
#include "game/app/GameModeTable.h"
#include "game/race/RaceMode.h"
#include "game/race/StateRaceLoading.h"
#include "game/race/StateRaceStarting.h"
#include "platform/engine/KroSystem.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/SceneRenderer.h"
#include "tests/support/ShortDemoTrack.h"
#include "tests/support/GameInstallation.h"
#include "tests/support/GameRun.h"

#include "tests/bench/InterleavedRuns.h"

#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr double kFrame = 1.0 / 60.0;

// The race as the live race will be: loading ends in a start state.
class BenchmarkRace : public RaceMode {
public:
    void EnterStartState() override { SetState(&mStarting); }

private:
    StateRaceStarting mStarting{this};
};

RaceMode* MakeBenchmarkRace(int, int track, int weather, int raceKind)
{
    auto* race = new BenchmarkRace;
    if (!race->OpenRace(track, weather, raceKind)) {
        delete race;
        return nullptr;
    }
    return race;
}

struct World {
    bool Make()
    {
        std::filesystem::copy(SKIRACE_BUILD_DATA_DIR, installation.Folder(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        ShortDemoTrack::Configure(installation.Folder());
        installation.SetOptions(R"(  <option id="resolution" value="1024x768"/>
  <option id="effects" value="2"/>
)");
        GameModeTable::Get().makeLiveRace = &MakeBenchmarkRace;
        run = std::make_unique<GameRun>("-edition 1 -language en -initialmode menumode");
        if (!run->Start() || !run->GetGame().StartTrainingRace(3, 2))
            return false;
        race = run->GetGame().GetRaceMode();
        run->FramesUntil([&] { return race->GetState() != race->GetLoadingState(); }, 5000);
        return race->GetState() != race->GetLoadingState() && race->GetSceneRoot();
    }

    GameInstallation installation;
    std::unique_ptr<GameRun> run;
    RaceMode* race = nullptr;
};

World* gWorld = nullptr;

void BM_RaceFrame(benchmark::State& state)
{
    RaceMode& race = *gWorld->race;
    for (auto _ : state) {
        race.Update(kFrame);
        race.Draw();
        glFinish();
    }
}
BENCHMARK(BM_RaceFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DrawSceneReference(benchmark::State& state)
{
    RaceMode& race = *gWorld->race;
    SceneRenderer& renderer = *KroSystem::mpSystem->mpRenderer;
    GlRenderer& frame = renderer.GetRenderer();
    Vector3 velocity;
    for (auto _ : state) {
        renderer.SetCamera(race.GetViewCamera(velocity));
        frame.BeginScene();
        frame.SetBackgroundColor(1.0f, 1.0f, 1.0f);
        frame.ClearBuffers();
        renderer.DrawScene(race.GetSceneRoot());
        frame.EndScene();
        glFinish();
    }
}
BENCHMARK(BM_DrawSceneReference)->Unit(benchmark::kMillisecond)->MinTime(2.0);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (StandsForItsBenchmark(run))
                mSeconds[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double ours = mSeconds["BM_RaceFrame"], reference = mSeconds["BM_DrawSceneReference"];
        if (ours > 0 && reference > 0)
            std::printf("race frame (Update + Draw) / DrawScene of its scene root: %.3f\n", ours / reference);
        std::printf("GL: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    }

private:
    std::map<std::string, double> mSeconds;
};

} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    if (!InitializeInterleavedRuns(argc, argv, 10))
        return 1;
    World world;
    if (!world.Make()) {
        std::fprintf(stderr, "could not start the game or load the demo track\n");
        return 1;
    }
    gWorld = &world;
    if (const char* picture = std::getenv("SKIRACE_RACE_PICTURE")) {
        world.race->Update(kFrame);
        world.race->Draw();
        world.run->SaveFrame(picture);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    gWorld = nullptr;
    return 0;
}
