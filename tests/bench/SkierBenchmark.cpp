// The demo skier racing down the demo track's height map, accelerating, one world step per
// iteration: the controller, the rag doll and its joints, the balance manipulator, the mixer and
// the contacts. The reference is the same bodies on the same map stepped with no manipulator at
// all (no controller, doll or joints), so the ratio is the skier's own cost on top of the bodies'
// collisions. Every 1000 steps, outside the timing, both are put back at the start at speed.
#include "tests/bench/InterleavedRuns.h"
#include "tests/game/physics/SkierFixture.h"

#include <cstdio>
#include <map>

namespace {

using namespace SkierFixture;

// At the start moving at 15 along the curve: settled and racing for the skier, the bodies only
// placed for the reference (settling would bring the joints back).
void PlaceAtStart(Rig& rig, bool skier)
{
    const SegmentedCurve& curve = *Loaded().trackCurve;
    Vector3 start = curve.GetPosition(1.0f);
    start.y = HeightAt(*Loaded().trackGround, start.x, start.z) + 0.1f;
    Vector3 tangent;
    curve.GetTangent(curve.GetTime(1.0f), tangent);
    if (skier)
        rig.controller->PlaceAndSettle(start, tangent * 15.0f, MakeFrameFromDirection(tangent));
    else
        rig.controller->SetPose(start, MakeFrameFromDirection(tangent), tangent * 15.0f);
}

void Run(benchmark::State& state, bool skier)
{
    Rig rig(Loaded().trackGround.get(), true);
    if (!rig.Make()) {
        state.SkipWithError("the skier was not built");
        return;
    }
    rig.controller->SetInput(SKIER_KEY_ACCELERATE, true);
    if (!skier) {
        std::vector<ManipulatorP2*> active = rig.world.GetActiveManipulators();
        for (ManipulatorP2* manipulator : active)
            rig.world.DeactivateManipulator(manipulator);
    }
    PlaceAtStart(rig, skier);
    rig.Steps(100);
    int steps = 0;
    for (auto _ : state) {
        rig.world.Step(false);
        if (++steps == 1000) {
            state.PauseTiming();
            steps = 0;
            PlaceAtStart(rig, skier);
            state.ResumeTiming();
        }
    }
    state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                            benchmark::Counter::kIsRate);
}

void BM_SkierStep(benchmark::State& state) { Run(state, true); }
void BM_ReferenceBodiesWithoutManipulatorsStep(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_ReferenceBodiesWithoutManipulatorsStep);
BENCHMARK(BM_SkierStep);

} // namespace

int main(int argc, char** argv)
{
    if (!InitializeInterleavedRuns(argc, argv, 5))
        return 1;
    CounterRatioReporter reporter("steps_per_second", "BM_SkierStep", "BM_ReferenceBodiesWithoutManipulatorsStep",
                                  "Skier: %.0f steps/s, the bodies alone %.0f steps/s, skier/reference = %.2f\n");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
