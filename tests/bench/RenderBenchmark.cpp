// Drawing at 1024 x 768 on the headless display. Two figures:
//
// - A 50,000-triangle textured, lit slope (20 tiles of 2,500 triangles, each its own mesh and
//   effect, one texture, a directional and an ambient light) drawn through the scene graph,
//   against a minimal GL loop drawing the same triangles: one vertex and one index buffer made
//   once, a shader that only samples the same texture, one draw call. The same slope without
//   lights (textured only, so both sides shade alike) shows what the scene graph and the
//   renderer add beyond the lighting.
// - A TV image: 16 frames drawn and added to the accumulation buffer, then its PNG saved and
//   written, against drawing the same 16 frames alone (and against drawing and reading them back,
//   which is what the accumulation needs of the renderer).
//
// Every frame on both sides is begun, cleared, drawn, ended and finished (glFinish), so the
// times are what the GL really took. On this machine the GL is Mesa's software renderer: the
// draw calls shade the vertices and set up and sort the triangles on the calling thread, and the
// rasterizer's threads shade the pixels while glFinish waits. The frame benchmarks report both
// parts per frame: "submit_ms" (the calling thread up to the end of the frame's draws, with its
// CPU time as "submit_cpu_ms", which a busy machine does not stretch) and "finish_ms" (the wait
// for the rasterizer). On idle cores the first part is paid in full and the second shared out.
#include "platform/foundation/math/Math.h"
#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/Light.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/render/AccumulationBuffer.h"
#include "platform/render/Display.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/GlShader.h"
#include "platform/render/SceneRenderer.h"
#include "tests/support/TempDir.h"

#include "tests/bench/InterleavedRuns.h"

#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

using namespace Du3;

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kTilesX = 5, kTilesZ = 4;       // 20 meshes
constexpr int kQuadsX = 25, kQuadsZ = 50;     // per tile: 1,250 quads, 2,500 triangles
constexpr float kQuadX = 0.8f, kQuadZ = 0.5f; // the slope spans 100 m x 100 m
constexpr int kSubFrames = 16;

float Height(float x, float z)
{
    return 0.4f * Math::Sin(0.35f * x) * Math::Cos(0.25f * z) + 0.05f * z;
}

// A 256 x 256 RGBA picture with every mip level made by the GL, as a snow texture would be.
class SnowImage : public DynamicImageDefinition {
public:
    ImagePtr CreateImage() override
    {
        constexpr int size = 256;
        auto image = std::make_shared<Image>(Image::RGBA8888, size, size, 1, "snow");
        unsigned char* p = image->GetData();
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x, p += 4) {
                const bool dark = ((x / 32) + (y / 32)) % 2 != 0;
                const unsigned char grain = static_cast<unsigned char>((x * 7 + y * 13) % 23);
                p[0] = static_cast<unsigned char>((dark ? 170 : 230) + grain);
                p[1] = static_cast<unsigned char>((dark ? 180 : 225) + grain);
                p[2] = static_cast<unsigned char>((dark ? 200 : 220) + grain);
                p[3] = 255;
            }
        }
        return image;
    }
};

// One tile of the slope in world coordinates (vertices, uv and indices), kept also for the
// reference loop.
struct Tile {
    std::vector<Vector3> vertices;
    std::vector<Vector2> uv;
    std::vector<int32_t> indices;
};

Tile MakeTile(int tx, int tz)
{
    Tile tile;
    const float x0 = -50.0f + tx * kQuadsX * kQuadX, z0 = -50.0f + tz * kQuadsZ * kQuadZ;
    for (int iz = 0; iz <= kQuadsZ; ++iz) {
        for (int ix = 0; ix <= kQuadsX; ++ix) {
            const float x = x0 + ix * kQuadX, z = z0 + iz * kQuadZ;
            tile.vertices.emplace_back(x, Height(x, z), z);
            tile.uv.emplace_back(x / 4.0f, z / 4.0f);
        }
    }
    // Counter-clockwise seen from above (+y).
    for (int iz = 0; iz < kQuadsZ; ++iz) {
        for (int ix = 0; ix < kQuadsX; ++ix) {
            const int a = iz * (kQuadsX + 1) + ix, b = a + 1, c = a + kQuadsX + 1, d = c + 1;
            tile.indices.insert(tile.indices.end(), {a, c, b, b, c, d});
        }
    }
    return tile;
}

// The display, the renderers and the scene, made once for every benchmark of the run.
struct World {
    std::unique_ptr<Display> display;
    std::unique_ptr<GlRenderer> renderer;
    std::unique_ptr<SceneRenderer> scene;
    Pointer<Camera> camera;
    Pointer<Node> root;     // lit
    Pointer<Node> unlitRoot; // the same meshes' data without lights
    Pointer<Texture> texture;
    std::vector<Tile> tiles;
    int triangles = 0;

    // The reference loop's GL objects.
    unsigned program = 0, vertexArray = 0, vertexBuffer = 0, indexBuffer = 0;
    int transformLocation = -1;
    int indexCount = 0;
    float viewProjection[16] = {};

    bool Make()
    {
        DisplayMode mode;
        mode.width = kWidth;
        mode.height = kHeight;
        display = Display::Open(mode, "render benchmark");
        if (!display)
            return false;
        renderer = GlRenderer::Create(*display);
        if (!renderer)
            return false;
        scene = SceneRenderer::Create(*renderer, PlainFileReader("."));
        if (!scene)
            return false;

        // Looking straight down from 60 m: the frame shows 80 m x 60 m of the slope.
        camera = new Camera;
        camera->SetFrame(Vector3(0, 60, 0), Vector3(1, 0, 0), Vector3(0, 0, -1), Vector3(0, -1, 0));
        camera->SetFrustum(-2.0f / 3.0f, 2.0f / 3.0f, -0.5f, 0.5f, 1.0f, 200.0f);
        scene->SetCamera(camera);

        root = new Node;
        texture = new Texture(new SnowImage);
        texture->Apply = 2; // modulate the lit colour
        auto* sun = new Light(Light::LT_DIRECTIONAL);
        sun->Diffuse = ColorRGBA(1, 1, 1, 1);
        sun->SetDirection(Vector3(0.3f, -0.9f, -0.3f));
        auto* sky = new Light(Light::LT_AMBIENT);
        sky->Ambient = ColorRGBA(0.6f, 0.6f, 0.7f, 1);
        root->SetLight(sun);
        root->SetLight(sky);
        root->SetGlobalState(new MaterialState);
        unlitRoot = new Node;
        for (int tz = 0; tz < kTilesZ; ++tz) {
            for (int tx = 0; tx < kTilesX; ++tx) {
                tiles.push_back(MakeTile(tx, tz));
                const Tile& tile = tiles.back();
                Pointer<TriMesh> mesh = new TriMesh(new Vector3Array(tile.vertices), new IntArray(tile.indices), true);
                auto* effect = new Effect;
                effect->SetTexture(0, texture);
                effect->SetUV(0, new Vector2Array(tile.uv));
                mesh->SetEffect(effect);
                root->AttachChild(mesh);
                triangles += mesh->GetTriangleQuantity();
                Pointer<TriMesh> unlit = new TriMesh(mesh->GetVertices(), mesh->GetIndices());
                unlit->SetNormals(mesh->GetNormals());
                unlit->SetEffect(effect);
                unlitRoot->AttachChild(unlit);
            }
        }
        for (Node* node : {root.Get(), unlitRoot.Get()}) {
            node->UpdateGS();
            node->UpdateRS();
        }
        return MakeReference() && glGetError() == GL_NO_ERROR;
    }

    bool MakeReference()
    {
        static const char* const vertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
uniform mat4 transform;
out vec2 fragmentUv;
void main()
{
    gl_Position = transform * vec4(position, 1.0);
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
        program = BuildGlProgram(vertexShader, fragmentShader, "reference");
        if (!program)
            return false;
        transformLocation = glGetUniformLocation(program, "transform");
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "image"), 0);
        glUseProgram(0);

        std::vector<float> interleaved;
        std::vector<unsigned> indices;
        for (const Tile& tile : tiles) {
            const unsigned base = static_cast<unsigned>(interleaved.size() / 5);
            for (size_t i = 0; i < tile.vertices.size(); ++i) {
                interleaved.insert(interleaved.end(), {tile.vertices[i].x, tile.vertices[i].y, tile.vertices[i].z,
                                                       tile.uv[i].x, tile.uv[i].y});
            }
            for (int32_t index : tile.indices)
                indices.push_back(base + static_cast<unsigned>(index));
        }
        indexCount = static_cast<int>(indices.size());
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(1, &vertexBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(interleaved.size() * sizeof(float)), interleaved.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &indexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(unsigned)), indices.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glBindVertexArray(0);

        float view[16], projection[16];
        camera->GetViewMatrix(view);
        camera->GetProjectionMatrix(projection);
        // Column-major product projection x view.
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                float sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += projection[k * 4 + r] * view[c * 4 + k];
                viewProjection[c * 4 + r] = sum;
            }
        }
        // The reference samples the very texture the scene renderer made (same image, filters
        // and mip levels).
        return scene->GetGlTexture(*texture) != nullptr;
    }

    ~World()
    {
        if (vertexArray) {
            glDeleteBuffers(1, &indexBuffer);
            glDeleteBuffers(1, &vertexBuffer);
            glDeleteVertexArrays(1, &vertexArray);
        }
        if (program)
            glDeleteProgram(program);
        root = nullptr;
        unlitRoot = nullptr;
        texture = nullptr;
        scene.reset();
        renderer.reset();
        display.reset();
    }

    // The two parts of the frames drawn since the last ResetSplit, summed.
    struct FrameSplit {
        double submitSeconds = 0, submitCpuSeconds = 0, finishSeconds = 0;
    };
    FrameSplit split;
    std::chrono::steady_clock::time_point frameStart;
    double frameStartCpu = 0;

    static double ThreadCpuSeconds()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
    }

    void BeginFrame()
    {
        frameStart = std::chrono::steady_clock::now();
        frameStartCpu = ThreadCpuSeconds();
        renderer->BeginScene();
        renderer->SetBackgroundColor(0.5f, 0.6f, 0.8f, 1);
        renderer->ClearBuffers();
    }
    void EndFrame()
    {
        const auto submitted = std::chrono::steady_clock::now();
        split.submitCpuSeconds += ThreadCpuSeconds() - frameStartCpu;
        renderer->EndScene();
        glFinish();
        split.submitSeconds += std::chrono::duration<double>(submitted - frameStart).count();
        split.finishSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - submitted).count();
    }

    void DrawScene(Node* node)
    {
        BeginFrame();
        scene->DrawScene(node);
        EndFrame();
    }

    void DrawReference()
    {
        BeginFrame();
        glUseProgram(program);
        glUniformMatrix4fv(transformLocation, 1, GL_FALSE, viewProjection);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, scene->GetGlTexture(*texture)->GetId());
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(vertexArray);
        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
        glBindVertexArray(0);
        glUseProgram(0);
        EndFrame();
    }
};

World* gWorld = nullptr;

// The frame's two parts as counters, in milliseconds per frame.
void ReportSplit(benchmark::State& state, const World::FrameSplit& split)
{
    const auto perFrame = [&](double seconds) { return benchmark::Counter(seconds * 1e3, benchmark::Counter::kAvgIterations); };
    state.counters["submit_ms"] = perFrame(split.submitSeconds);
    state.counters["submit_cpu_ms"] = perFrame(split.submitCpuSeconds);
    state.counters["finish_ms"] = perFrame(split.finishSeconds);
}

void BM_LitSceneGraphFrame(benchmark::State& state)
{
    gWorld->split = {};
    for (auto _ : state)
        gWorld->DrawScene(gWorld->root);
    state.counters["triangles"] = gWorld->triangles;
    ReportSplit(state, gWorld->split);
}
BENCHMARK(BM_LitSceneGraphFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_UnlitSceneGraphFrame(benchmark::State& state)
{
    gWorld->split = {};
    for (auto _ : state)
        gWorld->DrawScene(gWorld->unlitRoot);
    state.counters["triangles"] = gWorld->triangles;
    ReportSplit(state, gWorld->split);
}
BENCHMARK(BM_UnlitSceneGraphFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The reference: the same triangles from buffers made once, sampled by a trivial shader.
void BM_MinimalGlFrameReference(benchmark::State& state)
{
    gWorld->split = {};
    for (auto _ : state)
        gWorld->DrawReference();
    state.counters["triangles"] = gWorld->indexCount / 3;
    ReportSplit(state, gWorld->split);
}
BENCHMARK(BM_MinimalGlFrameReference)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The CPU time of every thread of the process: the accumulation's and the writers' threads and
// the rasterizer's, which a busy machine has to find cores for.
double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Reports the process's CPU time since start as "all_cpu_ms" per iteration.
void ReportProcessCpu(benchmark::State& state, double startSeconds)
{
    state.counters["all_cpu_ms"] =
        benchmark::Counter((ProcessCpuSeconds() - startSeconds) * 1e3, benchmark::Counter::kAvgIterations);
}

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One TV image: 16 sub-frames accumulated and the average saved as a PNG, written to disk while
// the next image's frames are drawn, as in a TV job (the last one is waited for after the loop).
// The calling thread's time in Add ("add_ms", the 16 calls) and in Save and Clear ("save_ms") is
// what the accumulation keeps the next frame waiting for.
void BM_TvImage(benchmark::State& state)
{
    TempDir dir;
    AccumulationBuffer accumulation;
    accumulation.Init(*gWorld->renderer);
    const String name(dir.File("image").c_str());
    double addSeconds = 0, saveSeconds = 0;
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        for (int i = 0; i < kSubFrames; ++i) {
            gWorld->DrawScene(gWorld->root);
            const auto start = std::chrono::steady_clock::now();
            accumulation.Add();
            addSeconds += Since(start);
        }
        const auto start = std::chrono::steady_clock::now();
        accumulation.Save(name);
        accumulation.Clear();
        saveSeconds += Since(start);
    }
    ReportProcessCpu(state, cpuStart);
    state.counters["add_ms"] = benchmark::Counter(addSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["save_ms"] = benchmark::Counter(saveSeconds * 1e3, benchmark::Counter::kAvgIterations);
    accumulation.Flush();
    if (accumulation.GetFailedWrites() > 0)
        state.SkipWithError("a picture could not be written");
}
BENCHMARK(BM_TvImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The parts of a TV image. The 16 frames drawn and added (read back and summed) without saving:
// what accumulating adds to drawing.
void BM_SixteenFramesAddedReference(benchmark::State& state)
{
    AccumulationBuffer accumulation;
    accumulation.Init(*gWorld->renderer);
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        for (int i = 0; i < kSubFrames; ++i) {
            gWorld->DrawScene(gWorld->root);
            accumulation.Add();
        }
        accumulation.Clear();
    }
    ReportProcessCpu(state, cpuStart);
}
BENCHMARK(BM_SixteenFramesAddedReference)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Averaging 16 frames and writing the PNG, with nothing drawn beside it: what the writers do
// while a job draws the next image.
void BM_TvImageSavedAloneReference(benchmark::State& state)
{
    TempDir dir;
    AccumulationBuffer accumulation;
    accumulation.Init(*gWorld->renderer);
    // Each frame drawn before it is added, as a TV job does: a read-back has the next frame drawn
    // into the renderer's other frame buffer.
    for (int i = 0; i < kSubFrames; ++i) {
        gWorld->DrawScene(gWorld->root);
        accumulation.Add();
    }
    const String name(dir.File("image").c_str());
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        accumulation.Save(name);
        accumulation.Flush();
    }
    ReportProcessCpu(state, cpuStart);
    if (accumulation.GetFailedWrites() > 0)
        state.SkipWithError("a picture could not be written");
}
BENCHMARK(BM_TvImageSavedAloneReference)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The reference: the same 16 frames drawn.
void BM_SixteenFramesReference(benchmark::State& state)
{
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        for (int i = 0; i < kSubFrames; ++i)
            gWorld->DrawScene(gWorld->root);
    }
    ReportProcessCpu(state, cpuStart);
}
BENCHMARK(BM_SixteenFramesReference)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A second reference: the 16 frames drawn and read back, the part of accumulating that the
// renderer does.
void BM_SixteenFramesReadBackReference(benchmark::State& state)
{
    std::vector<unsigned char> frame;
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        for (int i = 0; i < kSubFrames; ++i) {
            gWorld->DrawScene(gWorld->root);
            gWorld->renderer->ReadFrame(frame);
        }
    }
    ReportProcessCpu(state, cpuStart);
}
BENCHMARK(BM_SixteenFramesReadBackReference)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the usual table, then the ratios the targets are stated in.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool counts = StandsForItsBenchmark(run);
            if (counts) {
                mSeconds[run.run_name.function_name] = run.GetAdjustedRealTime();
                for (const char* counter : {"submit_ms", "submit_cpu_ms", "finish_ms", "all_cpu_ms", "add_ms", "save_ms"}) {
                    if (auto found = run.counters.find(counter); found != run.counters.end())
                        mCounters[run.run_name.function_name][counter] = found->second.value;
                }
            }
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        Ratio("lit scene graph / minimal GL loop (target <= 1.3)", "BM_LitSceneGraphFrame", "BM_MinimalGlFrameReference");
        Ratio("unlit scene graph / minimal GL loop (target <= 1.3)", "BM_UnlitSceneGraphFrame",
              "BM_MinimalGlFrameReference");
        Ratio("TV image / 16 frames drawn (target <= 1.2)", "BM_TvImage", "BM_SixteenFramesReference");
        Ratio("TV image / 16 frames drawn and read back", "BM_TvImage", "BM_SixteenFramesReadBackReference");
        Ratio("16 frames drawn and added / 16 frames drawn (read-back and summing)", "BM_SixteenFramesAddedReference",
              "BM_SixteenFramesReference");
        Ratio("TV image / 16 frames drawn and added (averaging and queueing the picture)", "BM_TvImage",
              "BM_SixteenFramesAddedReference");
        Ratio("averaging and writing one picture alone / 16 frames drawn", "BM_TvImageSavedAloneReference",
              "BM_SixteenFramesReference");
        for (const auto& [name, what] : {std::pair<std::string, const char*>{"BM_LitSceneGraphFrame", "lit"},
                                         {"BM_UnlitSceneGraphFrame", "unlit"}, {"BM_MinimalGlFrameReference", "minimal GL loop"}}) {
            auto found = mCounters.find(name);
            if (found != mCounters.end()) {
                std::printf("%s frame: calling thread %.2f ms (CPU %.2f ms), waiting for the rasterizer %.2f ms\n", what,
                            found->second["submit_ms"], found->second["submit_cpu_ms"], found->second["finish_ms"]);
            }
        }
        if (mCounters.count("BM_TvImage")) {
            std::map<std::string, double>& tv = mCounters["BM_TvImage"];
            std::printf("TV image: the calling thread in Add %.2f ms, in Save and Clear %.2f ms\n", tv["add_ms"],
                        tv["save_ms"]);
            std::printf("CPU of every thread: TV image %.1f ms, 16 frames drawn %.1f ms, drawn and read back %.1f ms, "
                        "drawn and added %.1f ms, one picture averaged and written alone %.1f ms\n",
                        tv["all_cpu_ms"], mCounters["BM_SixteenFramesReference"]["all_cpu_ms"],
                        mCounters["BM_SixteenFramesReadBackReference"]["all_cpu_ms"],
                        mCounters["BM_SixteenFramesAddedReference"]["all_cpu_ms"],
                        mCounters["BM_TvImageSavedAloneReference"]["all_cpu_ms"]);
        }
        std::printf("GL: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    }

private:
    void Ratio(const char* what, const std::string& ours, const std::string& reference)
    {
        const double a = mSeconds[ours], b = mSeconds[reference];
        if (a > 0 && b > 0)
            std::printf("%s: %.3f\n", what, a / b);
    }
    std::map<std::string, double> mSeconds;
    std::map<std::string, std::map<std::string, double>> mCounters;
};

} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!InitializeInterleavedRuns(argc, argv, 10))
        return 1;
    World world;
    if (!world.Make()) {
        std::fprintf(stderr, "could not set up the display, the renderers or the scene\n");
        return 1;
    }
    gWorld = &world;
    // For a profiler: PROFILE_FRAMES=N draws N frames of the lit slope (PROFILE_WHAT=u the unlit
    // one, r the reference) and nothing else, then prints the frames' two parts (the first frame,
    // which builds the programs, left out); PROFILE_DUMP=FILE writes the last frame's RGBA bytes.
    if (const char* frames = std::getenv("PROFILE_FRAMES")) {
        const char* what = std::getenv("PROFILE_WHAT");
        for (int i = 0; i < std::atoi(frames); ++i) {
            // The first frame builds the programs.
            if (i == 1)
                world.split = {};
            if (what && what[0] == 'r') world.DrawReference();
            else if (what && what[0] == 'u') world.DrawScene(world.unlitRoot);
            else world.DrawScene(world.root);
        }
        const double count = std::max(1, std::atoi(frames) - 1);
        std::fprintf(stderr, "per frame: calling thread %.3f ms (CPU %.3f ms), waiting for the rasterizer %.3f ms\n",
                     world.split.submitSeconds * 1e3 / count, world.split.submitCpuSeconds * 1e3 / count,
                     world.split.finishSeconds * 1e3 / count);
        if (const char* dump = std::getenv("PROFILE_DUMP")) {
            std::vector<unsigned char> frame;
            world.renderer->ReadFrame(frame);
            FILE* out = fopen(dump, "wb");
            fwrite(frame.data(), 1, frame.size(), out);
            fclose(out);
        }
        return 0;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    gWorld = nullptr;
    return 0;
}
