#include "game/app/GameConfig.h"
#include "platform/engine/KroSystem.h"
#include "tests/bench/InterleavedRuns.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

// Reading a track's checkpoints from the application configuration, against parsing the same
// document: both should grow in proportion to the number of checkpoints, so their ratio stays the
// same from 10,000 to 40,000 checkpoints. A reader that searched the list once per checkpoint
// (as it once did: 17 s for 40,000) shows as a ratio that grows with the count.
namespace {

// One track whose checkpoints stand in the file in the reverse order of their ids.
std::string Configuration(int checkpoints)
{
    std::string text = "<config><tracks><track id=\"1\" name=\"long\" startposition=\"0\"><checkpoints>";
    for (int id = checkpoints; id >= 1; --id)
        text += "<checkpoint id=\"" + std::to_string(id) + "\" position=\"" + std::to_string(id * 10) + "\"/>";
    return text + "</checkpoints></track></tracks></config>";
}

void GetTrack(benchmark::State& state)
{
    const std::string text = Configuration(static_cast<int>(state.range(0)));
    GameConfig config(KroSystem::ParseXmlDocument(text, "AppConfig.xml"), 1, "en");
    for (auto _ : state) {
        String name;
        int start = 0;
        TArray<int> positions;
        benchmark::DoNotOptimize(config.GetTrack(1, name, start, positions));
    }
}
BENCHMARK(GetTrack)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void ReferenceParse(benchmark::State& state)
{
    const std::string text = Configuration(static_cast<int>(state.range(0)));
    for (auto _ : state)
        std::unique_ptr<TiXmlDocument>(KroSystem::ParseXmlDocument(text, "AppConfig.xml"));
}
BENCHMARK(ReferenceParse)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Prints the usual table, then reading / parsing at each count.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (StandsForItsBenchmark(run))
                mSeconds[run.run_name.function_name][run.run_name.args] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [count, reading] : mSeconds["GetTrack"]) {
            const double parsing = mSeconds["ReferenceParse"][count];
            if (parsing > 0)
                std::printf("%s checkpoints: GetTrack / parsing the document = %.3f\n", count.c_str(), reading / parsing);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> mSeconds;
};

} // namespace

int main(int argc, char** argv)
{
    if (!InitializeInterleavedRuns(argc, argv, 5))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
