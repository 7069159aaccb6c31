// A limp 16-bone rag doll lying on a height map, stepped (the skier after a fall). The reference
// is the same world with every joint taken off the world's active manipulators: the same bodies
// on the same terrain, so the difference is the cost of the joints and the doll's display writes.
// The counter "steps_per_second" is the figure to hold against 10,000.
#include "tests/game/physics/RagDollFixture.h"

#include <benchmark/benchmark.h>

namespace {

void Settle(RagDollWorld& w, bool jointed)
{
    w.mDoll->SetLimp(true);
    if (!jointed) {
        for (const RagDollLinkP2* link : w.mDoll->GetLinks()) {
            w.mWorld.DeactivateManipulator(link->mpJoint);
            if (link->mpLimitJoint)
                w.mWorld.DeactivateManipulator(link->mpLimitJoint);
        }
    }
    w.mDoll->SetPose(Vector3(0, 0.3f, 0), Matrix3::FromAxisAngle(Vector3(1, 0, 0), 0.3f));
    for (int i = 0; i < 300; ++i)
        w.mWorld.Step(false);
}

void Run(benchmark::State& state, bool jointed)
{
    RagDollWorld w(false);
    Settle(w, jointed);
    for (auto _ : state)
        w.mWorld.Step(false);
    state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                            benchmark::Counter::kIsRate);
}

void BM_LimpRagDollStep(benchmark::State& state) { Run(state, true); }
void BM_ReferenceUnjointedBodiesStep(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_ReferenceUnjointedBodiesStep);
BENCHMARK(BM_LimpRagDollStep);

}  // namespace

BENCHMARK_MAIN();
