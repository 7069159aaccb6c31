// A recorded training run on the demo track replayed headless through RaceMode::Update (frames of
// 1/60 s), counted in steps per second. The reference steps the same skier's world for the same
// run without race rules or listeners: the world alone (SystemP2::Step with the recorded keys
// applied as the replay reads them). The ratio is what the race's frame, the replay's key reading,
// the rules, the events and the cameras cost on top of the physics.
//
// The run is the part before the finish (11 s: the start, accelerating, a few turns, the kicker),
// where the rules change nothing of the physics, so both sides ski the very same run (checked:
// the main body ends in the same place, else the benchmark fails). Each iteration replays it 11
// times, two minutes of racing.
#include "game/physics/SkierKey.h"
#include "game/physics/SkierPhysics.h"
#include "tests/bench/InterleavedRuns.h"
#include "tests/game/race/SkierRaceFixture.h"

#include <cstdio>
#include <map>

namespace {

using namespace SkierRace;

constexpr unsigned kRunSteps = 1100;
constexpr int kRunsPerIteration = 11;

// The recorded run: training, accelerate held, two short turns.
Du3::Pointer<RaceData> RecordRun()
{
    HeadlessRace race;
    Skier* skier = race.NewSkier(0, 2024);
    if (!skier || !skier->HasPhysics())
        return nullptr;
    race.StartPhysics();
    struct Change {
        unsigned step;
        int key;
        bool pressed;
    };
    const Change changes[] = {{0, SKIER_KEY_ACCELERATE, true}, {400, SKIER_KEY_RIGHT, true},
                              {425, SKIER_KEY_RIGHT, false}, {440, SKIER_KEY_LEFT, true},
                              {465, SKIER_KEY_LEFT, false}};
    size_t next = 0;
    while (skier->GetWorld()->mStepCount < kRunSteps + 200) {
        for (; next < std::size(changes) && changes[next].step <= skier->GetWorld()->mStepCount; ++next)
            skier->SetKey(changes[next].key, changes[next].pressed);
        race.Update(1.0 / 60.0);
    }
    return Du3::Pointer<RaceData>(skier->GetOwnRun());
}

const RaceData* TheRun()
{
    static const Du3::Pointer<RaceData> run = RecordRun();
    return run;
}

// A replay of the run in a race of its own, started; for the world alone, the skier's rules and
// the cameras are taken off its world's listeners.
struct Prepared {
    std::unique_ptr<HeadlessRace> race;
    Skier* skier = nullptr;
};

Prepared Prepare(const RaceData* run, bool race)
{
    Prepared prepared;
    prepared.race = std::make_unique<HeadlessRace>();
    prepared.skier = prepared.race->NewReplay(const_cast<RaceData*>(run));
    if (!prepared.skier || !prepared.skier->HasPhysics())
        return Prepared();
    prepared.race->StartPhysics();
    if (!race) {
        SystemP2& world = *prepared.skier->GetWorld();
        for (InterfaceP2* listener : std::vector<InterfaceP2*>(world.GetListeners()))
            world.RemoveInterface(listener);
    }
    return prepared;
}

// Runs it to the race's frame that reaches kRunSteps (a frame may run two steps), or alone to
// that many steps; where the main body ends.
Vector3 RunPrepared(Prepared& prepared, bool race, unsigned steps)
{
    Skier& skier = *prepared.skier;
    SystemP2& world = *skier.GetWorld();
    if (race) {
        while (skier.GetRunState() != RUN_STATE_STOPPED && world.mStepCount < kRunSteps)
            prepared.race->Update(1.0 / 60.0);
    } else {
        KeyEventStream& keys = *skier.GetRecordedRun()->GetKeyEvents();
        while (world.mStepCount < steps) {
            int key = 0;
            bool pressed = false;
            while (keys.ReadEvent(int(world.mStepCount), key, pressed))
                skier.GetController()->SetInput(key, pressed);
            world.Step(false);
        }
    }
    return skier.GetMainBody()->mPosition;
}

void Replay(benchmark::State& state, bool race)
{
    const RaceData* run = TheRun();
    Prepared first[2] = {run ? Prepare(run, true) : Prepared(), run ? Prepare(run, false) : Prepared()};
    if (!first[0].skier || !first[1].skier) {
        state.SkipWithError("no run recorded or replayed");
        return;
    }
    const Vector3 raced = RunPrepared(first[0], true, kRunSteps);
    const unsigned steps = first[0].skier->GetWorld()->mStepCount;
    if (!(raced == RunPrepared(first[1], false, steps))) {
        state.SkipWithError("the two sides do not ski the same run");
        return;
    }
    int64_t done = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRunsPerIteration; ++i) {
            state.PauseTiming();
            Prepared prepared = Prepare(run, race);
            state.ResumeTiming();
            RunPrepared(prepared, race, steps);
            done += prepared.skier->GetWorld()->mStepCount;
            state.PauseTiming();
            prepared = Prepared();
            state.ResumeTiming();
        }
    }
    state.counters["steps_per_second"] = benchmark::Counter(double(done), benchmark::Counter::kIsRate);
}

void BM_ReplayThroughTheRace(benchmark::State& state) { Replay(state, true); }
void BM_ReferenceWorldAloneStep(benchmark::State& state) { Replay(state, false); }

BENCHMARK(BM_ReferenceWorldAloneStep)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReplayThroughTheRace)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (!InitializeInterleavedRuns(argc, argv, 3))
        return 1;
    CounterRatioReporter reporter("steps_per_second", "BM_ReplayThroughTheRace", "BM_ReferenceWorldAloneStep",
                                  "Replay: %.0f steps/s, the world alone %.0f steps/s, replay/reference = %.2f\n");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
