// The skier's shadow update (ShadowMeshController::Update: ground search, projection along the
// light, height grid and lift) on the meshes of the generated race avatar, against the reference
// of the same vertices only transformed by their world transformations (the least a shadow in
// world coordinates costs per frame). Prints the shadow's time as a multiple of the reference's.
#include "game/app/AvatarBuilder.h"
#include "game/app/AvatarResources.h"
#include "game/app/AvatarSet.h"
#include "game/race/ShadowMesh.h"
#include "game/race/ShadowMeshController.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/StateLoading.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/scene/Node.h"
#include "tests/bench/InterleavedRuns.h"
#include "tests/game/race/ShadowFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// Walks the scene graph depth first and appends each mesh it finds. A culled spatial is skipped
// together with its whole subtree. The resulting order is the order in which the reference fills
// its flat output array.
void CollectMeshes(Du3::Spatial* spatial, std::vector<Du3::Pointer<Du3::TriMesh>>& meshes)
{
    if (!spatial || spatial->IsCulled())
        return;
    if (auto* mesh = Du3::DynamicCast<Du3::TriMesh>(spatial))
        meshes.emplace_back(mesh);
    if (auto* node = Du3::DynamicCast<Du3::Node>(spatial)) {
        for (int i = 0; i < node->GetQuantity(); ++i)
            CollectMeshes(node->GetChild(i), meshes);
    }
}

// The race avatar standing on a gentle slope, lit by a slanted sun, and its shadow.
struct ShadowWorld {
    // slope must be declared before heights, because the initializer list builds the height map
    // from the already-constructed slope. For example, the slope's height at x = 10, z = 0 is 0.1
    // × 10 = 1.
    ShadowWorld()
        : slope(-50, 50, -50, 50, 40, [](float x, float z) { return 0.1f * x - 0.27f * z; }), heights(MakeHeightMap({&slope}))
    {
        KroSystem::GetFileIO().SetRoot(SKIRACE_BUILD_DATA_DIR);
        KroSystem::GetFileIO().SetDataFiles(FileIO::DataFiles::Plain);
        Du3::Main::Initialize();
        AvatarSet set;
        set.dressCount = 1;
        set.skiCount = 1;
        set.shirtName = "tolvik";
        set.helmetName = "tolvik";
        StateLoading loading(nullptr);
        resources.LoadResources(loading, set);
        // On failure the constructor returns early and avatar stays null, which main reports as a
        // missing template.
        if (!resources.LoadTemplate(loading, nullptr, nullptr))
            return;
        avatar = resources.CreateAvatarNode(AVATAR_MALE, AVATAR_RACE, 0, 0, set, 8);
        // The slope is at height 0 at the origin, so the avatar starts 0.2 above the ground there.
        // UpdateGS runs before the meshes are collected and the shadow is made from them.
        avatar->SetLocalTranslate(Vector3(0, 0.2f, 0));
        avatar->UpdateGS();
        CollectMeshes(avatar, meshes);
        light = new Du3::Light(Du3::Light::LT_DIRECTIONAL);
        // The direction (0.3, -0.9, 0.3) has length √0.99 ≈ 0.995, so it is normalized before use.
        light->SetDirection(Vector3(0.3f, -0.9f, 0.3f).Normalized());
        shadow = ShadowMesh::CreateShadow(meshes, light, heights.get());
        controller = Du3::DynamicCast<ShadowMeshController>(shadow->GetController(0));
        controller->ProjectionPoint = Vector3(0, 0.9f, 0);
        for (const auto& mesh : meshes)
            vertexCount += mesh->GetVertexQuantity();
        transformed.resize(size_t(vertexCount));
    }

    TerrainGrid slope;
    std::unique_ptr<HeightMapP2> heights;
    AvatarResources resources;
    Du3::Pointer<Du3::Node> avatar;
    std::vector<Du3::Pointer<Du3::TriMesh>> meshes;
    Du3::Pointer<Du3::Light> light;
    Du3::Pointer<ShadowMesh> shadow;
    ShadowMeshController* controller = nullptr;
    int vertexCount = 0;
    std::vector<Vector3> transformed;
};

// main points this at its local ShadowWorld before any benchmark runs.
ShadowWorld* gWorld = nullptr;

void BM_ShadowUpdate(benchmark::State& state)
{
    double time = 0.0;
    for (auto _ : state) {
        // time advances by 0.01 each iteration, so every Update is given a new time.
        gWorld->controller->Update(time += 0.01);
        benchmark::DoNotOptimize(gWorld->shadow->GetVertices()->GetData().data());
    }
    state.counters["vertices"] = gWorld->vertexCount;
}
BENCHMARK(BM_ShadowUpdate);

void BM_TransformOnlyReference(benchmark::State& state)
{
    for (auto _ : state) {
        size_t next = 0;
        for (const auto& mesh : gWorld->meshes) {
            // Same mesh order as CollectMeshes, so next runs from 0 to vertexCount − 1 without
            // gaps.
            const Du3::Transformation& world = mesh->GetWorld();
            for (const Vector3& vertex : mesh->GetVertices()->GetData())
                gWorld->transformed[next++] = world.ApplyForward(vertex);
        }
        benchmark::DoNotOptimize(gWorld->transformed.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransformOnlyReference);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps the adjusted real time of each run that StandsForItsBenchmark accepts, keyed by
    // function name. A later run with the same name replaces the earlier one.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (StandsForItsBenchmark(run))
                mSeconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // operator[] yields 0 for a name never stored, which skips the ratio. For example, 2.4 µs
        // against 0.6 µs prints 4.00.
        const double ours = mSeconds["BM_ShadowUpdate"], reference = mSeconds["BM_TransformOnlyReference"];
        if (ours > 0 && reference > 0)
            std::printf("shadow update / world transformation only, %d vertices in %zu meshes: %.2f\n",
                        gWorld->vertexCount, gWorld->meshes.size(), ours / reference);
    }

private:
    std::map<std::string, double> mSeconds;
};

} // namespace

int main(int argc, char** argv)
{
    // The avatar is loaded once, before and outside any timing. world lives until main returns, so
    // gWorld stays valid throughout RunSpecifiedBenchmarks.
    ShadowWorld world;
    if (!world.avatar) {
        std::fprintf(stderr, "no skier template in %s\n", SKIRACE_BUILD_DATA_DIR);
        return 1;
    }
    gWorld = &world;
    if (!InitializeInterleavedRuns(argc, argv, 10))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
