// The physics step of a world like a skier's: 20 never-sleeping bodies (a long box and bone-like
// ellipsoids and boxes, resting on the snow and against each other) over a 20,000-triangle height
// map. The reference is the same world with its bodies far apart in the air, where a step
// integrates, hashes and queries the terrain but finds no contact: the difference is the cost of
// the contacts.
#include "game/physics/CollisionSetP2.h"
#include "game/physics/CuboidShapeP2.h"
#include "game/physics/EllipsoidShapeP2.h"
#include "game/physics/SystemP2.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct SkierWorld {
    explicit SkierWorld(bool apart)
    {
        // 100 x 100 squares of 2 m: 20,000 triangles with a gentle wave.
        const int n = 100;
        for (int iz = 0; iz <= n; ++iz) {
            for (int ix = 0; ix <= n; ++ix) {
                float x = -100.0f + 2.0f * ix, z = -100.0f + 2.0f * iz;
                vertices.emplace_back(x, 0.05f * Math::Sin(0.3f * x) * Math::Cos(0.2f * z), z);
            }
        }
        for (int iz = 0; iz < n; ++iz) {
            for (int ix = 0; ix < n; ++ix) {
                int a = iz * (n + 1) + ix, b = a + 1, c = a + n + 1, d = c + 1;
                indices.insert(indices.end(), {a, c, d, a, d, b});
            }
        }
        TriMeshViewP2 view;
        view.vertices = vertices.data();
        view.vertexCount = static_cast<int>(vertices.size());
        view.indices = indices.data();
        view.triangleCount = static_cast<int>(indices.size() / 3);
        map = set.AddHeightMap(std::make_unique<HeightMapTriMeshP2>());
        map->AddTriMesh(view);
        GeometricShapeP2* mainBody = set.AddShape(std::make_unique<CuboidShapeP2>(0.4f, 0.1f, 1.2f));
        GeometricShapeP2* bone = set.AddShape(std::make_unique<EllipsoidShapeP2>(0.08f, 0.2f, 0.08f));
        GeometricShapeP2* ski = set.AddShape(std::make_unique<CuboidShapeP2>(0.05f, 0.02f, 0.8f));
        set.Build();
        world.mHeightMaps.push_back(map);

        auto add = [&](GeometricShapeP2* shape, float mass, const Vector3& position) {
            Vector3 at = apart ? Vector3(-90.0f + 9.0f * static_cast<float>(world.mBodies.size()), 20.0f, 0.0f) : position;
            auto* body = new RigidBodyP2(shape, shape->mUnitInertia * mass, mass, at, Matrix3::Identity(), false);
            body->mNoGravity = apart;
            body->mSlideFriction = 0.2f;
            body->mStickSpeed = 0.1f;
            body->mNeverSleeps = true;
            world.AddBody(body);
        };
        add(mainBody, 100.0f, Vector3(0, 0.12f, 0));
        add(ski, 2.0f, Vector3(-0.2f, 0.02f, 0));
        add(ski, 2.0f, Vector3(0.2f, 0.02f, 0));
        for (int i = 0; i < 17; ++i)
            add(bone, 4.0f, Vector3(-0.6f + 0.15f * (i % 9), 0.25f + 0.3f * (i / 9), -0.4f + 0.1f * i));
        // As in the skier's model: the main body never meets a bone, and each bone never meets
        // the one it is joined to.
        for (size_t i = 1; i < world.mBodies.size(); ++i) {
            RigidBodyP2::ExcludeCollision(world.mBodies[0], world.mBodies[i]);
            if (i > 3)
                RigidBodyP2::ExcludeCollision(world.mBodies[i - 1], world.mBodies[i]);
        }
        world.AddBodies();
        // Let the pile settle before measuring.
        for (int i = 0; i < 300; ++i)
            world.Step(false);
    }
    std::vector<Vector3> vertices;
    std::vector<int> indices;
    CollisionSetP2 set;
    HeightMapP2* map;
    SystemP2 world{0.01f};
};

void Run(benchmark::State& state, bool apart)
{
    SkierWorld scene(apart);
    double contacts = 0;
    for (auto _ : state) {
        scene.world.Step(false);
        contacts += static_cast<double>(scene.world.mContacts.size());
    }
    state.counters["steps_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["contacts_per_step"] = contacts / static_cast<double>(state.iterations());
}

void BM_StepSkierWorld(benchmark::State& state)
{
    Run(state, false);
}

// The reference: the same bodies far apart in the air, touching nothing.
void BM_StepFreeFlightReference(benchmark::State& state)
{
    Run(state, true);
}

}  // namespace

BENCHMARK(BM_StepSkierWorld)->MinTime(2.0);
BENCHMARK(BM_StepFreeFlightReference)->MinTime(2.0);

BENCHMARK_MAIN();
