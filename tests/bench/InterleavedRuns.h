#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include <string>
#include <vector>

// Reads the benchmark options. Without any, each benchmark runs `repetitions` times, interleaved
// with the others, so that a change of load on a shared machine hits ours and the reference
// alike, and only the aggregates are reported (compare the medians). False when an option is not
// understood.
inline bool InitializeInterleavedRuns(int argc, char** argv, int repetitions)
{
    static std::vector<std::string> defaults;
    std::vector<char*> args(argv, argv + argc);
    if (argc == 1) {
        defaults = {"--benchmark_repetitions=" + std::to_string(repetitions), "--benchmark_enable_random_interleaving=true",
                    "--benchmark_report_aggregates_only=true"};
        for (std::string& option : defaults)
            args.push_back(option.data());
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

// The run that stands for its benchmark: the median when repeated, else the one run.
inline bool StandsForItsBenchmark(const benchmark::BenchmarkReporter::Run& run)
{
    return run.run_type == benchmark::BenchmarkReporter::Run::RT_Iteration ? run.repetitions <= 1
                                                                          : run.aggregate_name == "median";
}

// Prints the usual table, then a counter's median of two benchmarks and their ratio as one line:
// "<what>: <ours> <unit>, <reference text> <reference> <unit>, <ratio text> = <ratio>".
class CounterRatioReporter : public benchmark::ConsoleReporter {
public:
    CounterRatioReporter(std::string counter, std::string ours, std::string reference, std::string line)
        : mCounter(std::move(counter)), mOurs(std::move(ours)), mReference(std::move(reference)),
          mLine(std::move(line))
    {
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto found = run.counters.find(mCounter);
            if (StandsForItsBenchmark(run) && found != run.counters.end())
                mValues[run.run_name.function_name] = found->second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double ours = mValues[mOurs], reference = mValues[mReference];
        if (ours > 0 && reference > 0)
            std::printf(mLine.c_str(), ours, reference, ours / reference);
    }

private:
    std::string mCounter, mOurs, mReference;
    // A printf format taking ours, the reference and the ratio.
    std::string mLine;
    std::map<std::string, double> mValues;
};
