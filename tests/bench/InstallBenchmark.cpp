// Installing a large package with the updater against curl downloading the same package's bzip2
// stream and bunzip2 decompressing it, both from the same loopback update server in the same run.
// The release (about 360 MiB of files that compress to a package of about 200 MiB) is made with
// the release tool and published into a temporary folder at start. Prints the updater's time as a
// multiple of the reference's; the goal is at most 1.5.
//
// The updater runs with the HTTP client's product step (200 ms), once driven every 100 ms as the
// program drives it and once driven every millisecond, and with a 1 ms step, which shows the share
// of the client's step. The reference's stream is the package unscrambled and without its 4-byte
// size, so that bunzip2 can read it: the same compressed bytes.
#include "tools/updater/Updater.h"

#include "runtime/HTTPConnection.h"
#include "runtime/Sha256.h"
#include "runtime/Transfer.h"

#include "tests/bench/GameLikeContent.h"
#include "tests/bench/LoopbackReleases.h"
#include "tests/support/ScopedWorkingDirectory.h"
#include "tests/support/UpdaterRunLoop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kBigFileCount = 18;
constexpr size_t kBigFileBytes = size_t(20) << 20;

// Two releases on a loopback update server: the first holds a few small files, the second adds
// the big ones, which all go into its patch package. The installation is at the first release.
class InstallSetup : public LoopbackReleases {
public:
    InstallSetup()
    {
        if (!KeyMade())
            return;
        const fs::path build = Build();
        WriteFileBytes((build / "data/AppConfig.xml").string(), "<AppConfig/>\n");
        mOk = Release(1);

        fs::create_directories(Installation());
        WriteFileBytes((Installation() / "updater.exe").string(), kUpdaterProgram);
        mOk = mOk && Install(1, -1) && Install(1, 0); // the second run finds it up to date

        std::mt19937_64 random(20261215);
        for (int i = 0; i < kBigFileCount; ++i) {
            const std::string name = i == 0 ? "Game.exe" : "data/track" + std::to_string(i) + ".trk";
            mBigFiles.push_back(name);
            const std::string content = MakeGameLikeContent(random, kBigFileBytes);
            mPlainBytes += content.size();
            WriteFileBytes((build / name).string(), content);
        }
        mOk = mOk && Release(2);
        fs::remove_all(build);

        // The reference reads the package's own compressed stream.
        mPackageBytes = AddReferenceStream("r2_patch.gar");
        mOk = mOk && mPackageBytes > 0;
        std::printf("package %.1f MiB, its files %.1f MiB\n", double(mPackageBytes) / (1 << 20),
                    double(mPlainBytes) / (1 << 20));
        std::fflush(stdout);
    }

    bool Ok() const { return mOk; }
    size_t PackageBytes() const { return mPackageBytes; }
    // The bytes of the files in the package.
    size_t PlainBytes() const { return mPlainBytes; }

    // Removes the second release's big files: the installation is back at the first release.
    void ResetInstallation()
    {
        for (const std::string& name : mBigFiles)
            fs::remove(Installation() / name);
    }

    // Every big file is there with its size.
    bool BigFilesInstalled() const
    {
        std::error_code error;
        for (const std::string& name : mBigFiles)
            if (fs::file_size(Installation() / name, error) != kBigFileBytes || error)
                return false;
        return true;
    }

    // Drives an update of the installation to its end, calling Run every `pollMs`; true when it
    // ended Done with `pakets` packages installed (any number for -1).
    bool Install(int pollMs, int pakets)
    {
        ScopedWorkingDirectory inside(Installation());
        Updater updater(Settings());
        RunUpdaterToEnd(updater, std::chrono::milliseconds(pollMs), std::chrono::seconds(600));
        return updater.GetState() == UpdaterState::Done && (pakets < 0 || updater.GetPaketsDone() == pakets);
    }

private:
    std::vector<std::string> mBigFiles;
    size_t mPlainBytes = 0;
    size_t mPackageBytes = 0;
    bool mOk = false;
};

std::unique_ptr<InstallSetup> gSetup;

InstallSetup& Setup()
{
    return SharedSetup(gSetup);
}

void BM_CurlBunzip2(benchmark::State& state)
{
    InstallSetup& setup = Setup();
    ReferenceRounds(state, setup, setup.PlainBytes());
}

// Arguments: the HTTP client's worker step and the pause between Run calls, milliseconds.
void BM_UpdaterInstall(benchmark::State& state)
{
    InstallSetup& setup = Setup();
    if (!setup.Ok()) {
        state.SkipWithError("set-up failed");
        return;
    }
    HTTPTimings timings;
    timings.stepMs = int(state.range(0));
    HTTPConnection::setTimings(timings);
    HTTPConnection::startup("/dev/null");
    for (auto _ : state) {
        state.PauseTiming();
        setup.ResetInstallation();
        state.ResumeTiming();
        if (!setup.Install(int(state.range(1)), 1)) {
            state.SkipWithError("the update failed");
            break;
        }
        state.PauseTiming();
        Transfer::ReleaseConnection();
        if (!setup.BigFilesInstalled())
            state.SkipWithError("files missing after the update");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(setup.PackageBytes()));
    HTTPConnection::shutdown();
    HTTPConnection::setTimings(HTTPTimings());
}

// Repeated and interleaved (main turns interleaving on), so that a change of the machine's load
// during the run falls on every variant alike.
BENCHMARK(BM_CurlBunzip2)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(2);
BENCHMARK(BM_UpdaterInstall)
    ->ArgNames({"step", "poll"})
    ->Args({200, 100})
    ->Args({200, 1})
    ->Args({1, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(2);

// Sums each variant's time and iterations over its repetitions for the ratios printed at the end.
class TimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            totals[name].first += run.real_accumulated_time;
            totals[name].second += double(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double SecondsPerIteration(const std::string& name) const
    {
        const auto found = totals.find(name);
        return found == totals.end() ? 0 : found->second.first / found->second.second;
    }
    std::map<std::string, std::pair<double, double>> totals; // seconds, iterations
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data()); // a later flag overrides it
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double reference = reporter.SecondsPerIteration("BM_CurlBunzip2");
    if (reference > 0) {
        for (const auto& [name, total] : reporter.totals)
            if (name.rfind("BM_UpdaterInstall", 0) == 0)
                std::printf("%s / BM_CurlBunzip2 time: %.2f\n", name.c_str(), reporter.SecondsPerIteration(name) / reference);
    }
    gSetup.reset();
    benchmark::Shutdown();
    return 0;
}
