// A live training race frame on the generated demo track at 1024 x 768 in the running game on the
// headless display: the player and the ghost 3 s into the run (paused there), the race mode's Update
// and Draw (the scenery updates, the sky, the scene with its shade map, the listener, the GUI),
// for each effects level asked (0, 2 and 3 by default; each level is its own race, so each runs
// in a child process of its own). Every frame ends with glFinish, so the times are what the GL
// really took, and the CPU is the whole process's (the rasterizer's threads included).
//
// References in the same run:
// - a minimal GL loop: one vertex and one index buffer made once, holding as many triangles as
//   the race frame drew (a grid over the whole screen), a shader that only samples a texture,
//   one draw call;
// - the same race frame with the ecosystems (trees, billboards, fan flags) culled;
// - SceneRenderer::DrawScene of the scene root with the sky behind it, with the same camera.
// It prints the draw calls and triangles of one frame (colour pass and shade map), the medians
// (and the drawing thread's share of the CPU) and their ratios. Run by hand:
// race_frame_benchmark [--effects=N] [benchmark options]; SKIRACE_RACE_PICTURE=FOLDER saves the
// timed frame there as race_frame_effectsN.png.
#include "game/app/Game.h"
#include "game/app/GameGui.h"
#include "game/app/GameProfile.h"
#include "game/physics/Avatar.h"
#include "game/race/RaceLiveMode.h"
#include "game/race/StateRaceLiveStartMenu.h"
#include "game/race/StateRaceLiveRacing.h"
#include "game/race/StateRaceLiveStarting.h"
#include "game/race/StateRaceLoading.h"
#include "platform/engine/KroSystem.h"
#include "platform/gui/GuiElement.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/GlShader.h"
#include "platform/render/SceneRenderer.h"
#include "tests/support/GameInstallation.h"
#include "tests/support/GameRun.h"

#include "tests/bench/InterleavedRuns.h"

#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kDefaultLevels[] = {0, 2, 3};

struct World {
    bool Make(int effectsLevel)
    {
        std::filesystem::copy(SKIRACE_BUILD_DATA_DIR, installation.Folder(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        installation.SetOptions("  <option id=\"resolution\" value=\"1024x768\"/>\n  <option id=\"effects\" value=\"" +
                                std::to_string(effectsLevel) + "\"/>\n");
        run = std::make_unique<GameRun>("-edition 1 -language en -initialmode menumode");
        if (!run->Start())
            return Fail("the game did not start");
        Game& game = run->GetGame();
        if (!game.StartTrainingRace(3, 2))
            return Fail("the training race did not open");
        race = static_cast<RaceLiveMode*>(game.GetRaceMode());
        run->FramesUntil([&] { return race->GetState() != race->GetLoadingState(); }, 5000);
        if (race->GetState() != race->GetStartMenuState() || !race->GetSceneRoot())
            return Fail("the race did not load into its start menu");
        // The start menu's "race": the player stands at the start, as the frame before the start
        // key shows it, and beside it the ghost, a replay of the player's run (as a second run
        // races the stored first one).
        GuiElement element(game.GetGui(), "race", 0, 0, 0, 0);
        race->NotifyElementAction(&element);
        if (race->GetState() == race->GetStartingState() && race->GetPlayerSkier() && !race->GetGhostSkier())
            race->SetGhostSkier(race->CreateReplaySkier(race->GetPlayerSkier()->GetOwnRun(), false));
        if (race->GetState() != race->GetStartingState() || !race->GetPlayerSkier() || !race->GetGhostSkier())
            return Fail("the race did not start with the player and the ghost");
        // Off as the start key sends them: both skiers 3 s down the slope, the camera behind the
        // player, the trees beside the piste in view. Paused there, so every frame timed shows the
        // same picture (the race still updates its scenery, camera and particles).
        race->StartPhysics();
        race->SetViewedSkier(race->GetPlayerSkier(), VIEWCAMERA_ACTIVE);
        race->SetState(race->GetRacingState());
        for (int i = 0; i < 180 && race->GetState() == race->GetRacingState(); ++i)
            run->Frame();
        race->Pause();
        for (int i = 0; i < 5; ++i)
            run->Frame();
        return MakeReference();
    }

    static bool Fail(const char* what)
    {
        std::fprintf(stderr, "%s\n", what);
        return false;
    }

    void Frame()
    {
        race->Update(kFrame);
        race->Draw();
        glFinish();
    }

    // The ecosystems' nodes: the parents of the eco grids' cells, the billboard and fan-flag groups.
    void ShowEcosystems(bool shown)
    {
        std::vector<Du3::Spatial*> nodes;
        for (const auto& grid : race->GetEcoGrids())
            for (int i = 0; i < grid->GetCellQuantity(); ++i)
                if (Du3::Node* cell = grid->GetCell(i))
                    nodes.push_back(cell->GetParent() ? cell->GetParent() : cell);
        if (race->GetBillboardGroup())
            nodes.push_back(race->GetBillboardGroup());
        for (Du3::Spatial* node : nodes)
            node->SetCulled(!shown);
    }

    // One frame's counts, drawn now.
    SceneRenderer::DrawCounts Counts()
    {
        SceneRenderer& renderer = *KroSystem::mpSystem->mpRenderer;
        renderer.ResetDrawCounts();
        Frame();
        return renderer.GetDrawCounts();
    }

    // A grid over the whole screen of (at least) the race frame's triangle count, textured with a
    // small checker, drawn in one call.
    bool MakeReference()
    {
        static const char* const vertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
out vec2 fragmentUv;
void main()
{
    gl_Position = vec4(position, 1.0);
    fragmentUv = uv;
}
)";
        static const char* const fragmentShader = R"(#version 330 core
in vec2 fragmentUv;
uniform sampler2D image;
out vec4 result;
void main()
{
    result = texture(image, fragmentUv);
}
)";
        const SceneRenderer::DrawCounts counts = Counts();
        frameCounts = counts;
        program = BuildGlProgram(vertexShader, fragmentShader, "reference");
        if (!program)
            return false;
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "image"), 0);
        glUseProgram(0);
        const long triangles = std::max(2L, counts.triangles + counts.shadowTriangles);
        const int columns = 64, rows = int((triangles / 2 + columns - 1) / columns);
        std::vector<float> vertices;
        std::vector<unsigned> indices;
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= columns; ++c)
                vertices.insert(vertices.end(), {-1.0f + 2.0f * c / columns, -1.0f + 2.0f * r / rows, 0.5f,
                                                 8.0f * c / columns, 8.0f * r / rows});
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const unsigned a = unsigned(r * (columns + 1) + c), b = a + 1, d = a + unsigned(columns + 1), e = d + 1;
                indices.insert(indices.end(), {a, b, e, a, e, d});
            }
        }
        referenceIndexCount = int(indices.size());
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(1, &vertexBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &indexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(unsigned)), indices.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(1);
        glBindVertexArray(0);
        std::vector<unsigned char> checker(64 * 64 * 4);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                unsigned char* p = &checker[size_t(4 * (y * 64 + x))];
                const unsigned char v = ((x / 16 + y / 16) % 2) ? 200 : 250;
                p[0] = v, p[1] = v, p[2] = 255, p[3] = 255;
            }
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, checker.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
        return glGetError() == GL_NO_ERROR;
    }

    void DrawReference()
    {
        GlRenderer& frame = KroSystem::mpSystem->mpRenderer->GetRenderer();
        frame.BeginScene();
        frame.SetBackgroundColor(1.0f, 1.0f, 1.0f);
        frame.ClearBuffers();
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(vertexArray);
        glDrawElements(GL_TRIANGLES, referenceIndexCount, GL_UNSIGNED_INT, nullptr);
        glBindVertexArray(0);
        glUseProgram(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        frame.EndScene();
        glFinish();
    }

    GameInstallation installation;
    std::unique_ptr<GameRun> run;
    RaceLiveMode* race = nullptr;
    SceneRenderer::DrawCounts frameCounts;
    unsigned program = 0, vertexArray = 0, vertexBuffer = 0, indexBuffer = 0, texture = 0;
    int referenceIndexCount = 0;
};

World* gWorld = nullptr;

// The processor time of the calling thread, in ms: the drawing thread, where the GL's vertex work
// runs too (its rasterizer threads shade the pixels).
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void BM_RaceFrame(benchmark::State& state)
{
    const double start = ThreadCpuMs();
    for (auto _ : state)
        gWorld->Frame();
    state.counters["thread_ms"] = (ThreadCpuMs() - start) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(BM_RaceFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0)->MeasureProcessCPUTime()->UseRealTime();

void BM_RaceFrameWithoutEcosystemsReference(benchmark::State& state)
{
    gWorld->ShowEcosystems(false);
    for (auto _ : state)
        gWorld->Frame();
    gWorld->ShowEcosystems(true);
}
BENCHMARK(BM_RaceFrameWithoutEcosystemsReference)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_MinimalGlLoopReference(benchmark::State& state)
{
    for (auto _ : state)
        gWorld->DrawReference();
}
BENCHMARK(BM_MinimalGlLoopReference)->Unit(benchmark::kMillisecond)->MinTime(1.0)->MeasureProcessCPUTime()->UseRealTime();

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
        renderer.DrawScene(race.GetSceneRoot(), race.GetSkybox());
        frame.EndScene();
        glFinish();
    }
}
BENCHMARK(BM_DrawSceneReference)->Unit(benchmark::kMillisecond)->MinTime(1.0)->MeasureProcessCPUTime()->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(int level) : mLevel(level) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (StandsForItsBenchmark(run)) {
                mReal[run.run_name.function_name] = run.GetAdjustedRealTime();
                mCpu[run.run_name.function_name] = run.GetAdjustedCPUTime();
                if (auto found = run.counters.find("thread_ms"); found != run.counters.end())
                    mThread[run.run_name.function_name] = found->second.value;
            }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const SceneRenderer::DrawCounts& c = gWorld->frameCounts;
        std::printf("effects %d: %ld draw calls (%ld colour, %ld shade map), %ld triangles (%ld colour, %ld shade map)\n",
                    mLevel, c.draws + c.shadowDraws, c.draws, c.shadowDraws, c.triangles + c.shadowTriangles, c.triangles,
                    c.shadowTriangles);
        const double frame = mReal["BM_RaceFrame"], cpu = mCpu["BM_RaceFrame"];
        std::printf("effects %d: race frame %.2f ms, CPU %.2f ms per frame (%.2f ms of it on the drawing thread)\n", mLevel,
                    frame, cpu, mThread["BM_RaceFrame"]);
        Ratio("race frame / minimal GL loop of its triangles (goal at effects 2: <= 1.5)", "BM_MinimalGlLoopReference");
        Ratio("race frame / the same frame without ecosystems", "BM_RaceFrameWithoutEcosystemsReference");
        Ratio("race frame (Update + Draw) / DrawScene of its scene root", "BM_DrawSceneReference");
        std::printf("GL: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    }

private:
    void Ratio(const char* what, const char* reference)
    {
        const double ours = mReal["BM_RaceFrame"], theirs = mReal[reference];
        const double oursCpu = mCpu["BM_RaceFrame"], theirsCpu = mCpu[reference];
        if (ours > 0 && theirs > 0 && theirsCpu > 0)
            std::printf("effects %d: %s: time %.3f, CPU %.3f\n", mLevel, what, ours / theirs, oursCpu / theirsCpu);
    }
    int mLevel;
    std::map<std::string, double> mReal, mCpu, mThread;
};

// Runs this program once per level with the same options; the exit status of the first failure.
int RunLevels(int argc, char** argv)
{
    int status = 0;
    for (int level : kDefaultLevels) {
        std::vector<std::string> args = {argv[0], "--effects=" + std::to_string(level)};
        for (int i = 1; i < argc; ++i)
            args.emplace_back(argv[i]);
        std::vector<char*> pointers;
        for (std::string& arg : args)
            pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        std::fflush(stdout);
        pid_t child = 0;
        if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, pointers.data(), environ) != 0)
            return 1;
        int result = 0;
        if (waitpid(child, &result, 0) != child || !WIFEXITED(result) || WEXITSTATUS(result) != 0)
            status = status ? status : 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    int level = -1;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--effects=", 10) == 0)
            level = std::atoi(argv[i] + 10);
        else
            rest.push_back(argv[i]);
    }
    if (level < 0)
        return RunLevels(argc, argv);
    if (!InitializeInterleavedRuns(int(rest.size()), rest.data(), 3))
        return 1;
    World world;
    if (!world.Make(level)) {
        std::fprintf(stderr, "could not start the game, load the demo track or start the race\n");
        return 1;
    }
    gWorld = &world;
    if (const char* folder = std::getenv("SKIRACE_RACE_PICTURE")) {
        world.Frame();
        world.run->SaveFrame(std::string(folder) + "/race_frame_effects" + std::to_string(level) + ".png");
    }
    RatioReporter reporter(level);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    gWorld = nullptr;
    return 0;
}

