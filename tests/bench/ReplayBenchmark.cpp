// A two-minute training run on the demo track (12000 steps: accelerating, turns, the finish and
// the glide after it) replayed headless through RaceMode::Update, frames of 1/60 s, counted in
// steps per second. The reference steps the same skier's world for the same run without race
// rules or listeners: the world alone (SystemP2::Step with the recorded keys applied). The ratio is
// what the race's frame, the replay's key reading, the rules and the cameras cost on top.
#include "game/physics/SkierKey.h"
#include "game/physics/SkierPhysics.h"
#include "tests/bench/InterleavedRuns.h"
#include "tests/game/race/SkierRaceFixture.h"

#include <cstdio>
#include <map>

namespace {

using namespace SkierRace;

constexpr unsigned kRunSteps = 12000;

// The recorded run: training, accelerate held, a few turns.
Du3::Pointer<RaceData> RecordRun()
{
    HeadlessRace race;
    Skier* skier = race.NewSkier(0, 2024);
    if (!skier || !skier->HasPhysics())
        return nullptr;
    race.StartPhysics();
    skier->SetKey(SKIER_KEY_ACCELERATE, true);
    while (skier->GetWorld()->mStepCount < kRunSteps) {
        const unsigned step = skier->GetWorld()->mStepCount;
        if (step % 700 == 400)
            skier->SetKey(step % 1400 == 400 ? SKIER_KEY_LEFT : SKIER_KEY_RIGHT, true);
        if (step % 700 == 430)
            skier->SetKey(step % 1400 == 430 ? SKIER_KEY_LEFT : SKIER_KEY_RIGHT, false);
        race.Update(0.1);
    }
    return Du3::Pointer<RaceData>(skier->GetOwnRun());
}

const RaceData* TheRun()
{
    static const Du3::Pointer<RaceData> run = RecordRun();
    return run;
}

void Replay(benchmark::State& state, bool race)
{
    const RaceData* run = TheRun();
    if (!run) {
        state.SkipWithError("no run recorded");
        return;
    }
    int64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto mode = std::make_unique<HeadlessRace>();
        Skier* skier = mode->NewReplay(const_cast<RaceData*>(run));
        if (!skier || !skier->HasPhysics()) {
            state.SkipWithError("no replay");
            return;
        }
        mode->StartPhysics();
        SystemP2& world = *skier->GetWorld();
        if (!race) {
            // The world alone: the skier and the cameras off its listeners, the keys applied as
            // the replay reads them.
            for (InterfaceP2* listener : std::vector<InterfaceP2*>(world.GetListeners()))
                world.RemoveInterface(listener);
        }
        state.ResumeTiming();
        if (race) {
            while (skier->GetRunState() != RUN_STATE_STOPPED && world.mStepCount < kRunSteps)
                mode->Update(1.0 / 60.0);
        } else {
            KeyEventStream& keys = *skier->GetRecordedRun()->GetKeyEvents();
            while (world.mStepCount < kRunSteps) {
                int key = 0;
                bool pressed = false;
                while (keys.ReadEvent(int(world.mStepCount), key, pressed))
                    skier->GetController()->SetInput(key, pressed);
                world.Step(false);
            }
        }
        steps += world.mStepCount;
        state.PauseTiming();
        mode.reset();
        state.ResumeTiming();
    }
    state.counters["steps_per_second"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}

void BM_ReplayThroughTheRace(benchmark::State& state) { Replay(state, true); }
void BM_ReferenceWorldAloneStep(benchmark::State& state) { Replay(state, false); }

BENCHMARK(BM_ReferenceWorldAloneStep)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReplayThroughTheRace)->Unit(benchmark::kMillisecond)->Iterations(2);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto found = run.counters.find("steps_per_second");
            if (StandsForItsBenchmark(run) && found != run.counters.end())
                mStepsPerSecond[run.run_name.function_name] = found->second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double replay = mStepsPerSecond["BM_ReplayThroughTheRace"];
        const double reference = mStepsPerSecond["BM_ReferenceWorldAloneStep"];
        if (replay > 0 && reference > 0)
            std::printf("Replay: %.0f steps/s, the world alone %.0f steps/s, replay/reference = %.2f\n", replay,
                        reference, replay / reference);
    }

private:
    std::map<std::string, double> mStepsPerSecond;
};

} // namespace

int main(int argc, char** argv)
{
    if (!InitializeInterleavedRuns(argc, argv, 3))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
