#pragma once

#include <benchmark/benchmark.h>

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
