// A fresh installation updated to a first release of ten packages of about 1 MiB each from the
// loopback update server, against curl fetching the same ten packages' bzip2 streams and bunzip2
// decompressing them, in the same run. The release (about 18 MiB of files) is made with the
// release tool and published into a temporary folder at start. Prints each variant's time as a
// multiple of the reference's (the ratio of the medians of interleaved repetitions); the goal is
// at most 1.3 for the program's window loop.
//
// The updater runs with the HTTP client's product timings (200 ms step) and is driven
// - by the program's window loop: the updater window (headless) and its controller in
//   interactive mode, stepping every 100 ms and as soon as the run's transfer has moved on;
// - by the window controller stepped every 100 ms and never sooner: what each package cost
//   before the loop waited on the transfer.
// The reference's streams are the packages unscrambled and without their 4-byte size, so that
// bunzip2 can read them: the same compressed bytes.
#include "tools/updater/UpdaterRunAdapter.h"
#include "tools/updater/UpdaterStrings.h"
#include "tools/updater/UpdaterWindow.h"
#include "tools/updater/UpdaterWindowController.h"

#include "runtime/HTTPConnection.h"
#include "runtime/Transfer.h"

#include "tests/bench/GameLikeContent.h"
#include "tests/bench/InterleavedRuns.h"
#include "tests/bench/LoopbackReleases.h"
#include "tests/support/ScopedWorkingDirectory.h"
#include "tests/support/UpdaterRunLoop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFileCount = 37;
constexpr size_t kFileBytes = size_t(512) << 10;

class NoRunEnd : public UpdaterRunEnd {
public:
    void SetProgramToRun() override {}
    void RestartWithNewUpdater() override {}
};

class NoView : public UpdaterWindowView {
public:
    void SetStatusText(const std::wstring&) override {}
    void SetInfoText(const std::wstring&) override {}
    void SetButtonText(const std::wstring&) override {}
    void InvalidateProgress() override {}
    void Close() override {}
};

// A first release on a loopback update server and an installation that holds only the updater.
class UpdateSetup : public LoopbackReleases {
public:
    UpdateSetup()
    {
        if (!KeyMade())
            return;
        const fs::path build = Build();
        std::mt19937_64 random(20270101);
        for (int i = 0; i < kFileCount; ++i) {
            const std::string name = "data/file" + std::to_string(i) + ".dat";
            mFiles.push_back(name);
            WriteFileBytes((build / name).string(), MakeGameLikeContent(random, kFileBytes));
        }
        mOk = Release(1);
        fs::remove_all(build);
        fs::create_directories(Installation());
        WriteFileBytes((Installation() / "updater.exe").string(), kUpdaterProgram);

        // The reference reads each package's own compressed stream.
        for (const std::string& package : Packages("r1_install_")) {
            const size_t bytes = AddReferenceStream(package);
            mPackageBytes += bytes;
            mOk = mOk && bytes > 0;
            ++mPackageCount;
        }
        std::printf("%d packages, %.1f MiB, their files %.1f MiB\n", mPackageCount,
                    double(mPackageBytes) / (1 << 20), double(kFileCount * kFileBytes) / (1 << 20));
        std::fflush(stdout);
        LoadUpdaterStrings("en");
    }

    bool Ok() const { return mOk; }
    size_t PackageBytes() const { return mPackageBytes; }
    int PackageCount() const { return mPackageCount; }

    // Back to the updater alone.
    void ResetInstallation()
    {
        for (const std::string& name : mFiles)
            fs::remove(Installation() / name);
        fs::remove(Installation() / "updater.log");
    }

    // Every file is there with its size.
    bool Installed() const
    {
        std::error_code error;
        for (const std::string& name : mFiles)
            if (fs::file_size(Installation() / name, error) != kFileBytes || error)
                return false;
        return true;
    }

private:
    std::vector<std::string> mFiles;
    size_t mPackageBytes = 0;
    int mPackageCount = 0;
    bool mOk = false;
};

std::unique_ptr<UpdateSetup> gSetup;

UpdateSetup& Setup()
{
    return SharedSetup(gSetup);
}

void BM_CurlBunzip2(benchmark::State& state)
{
    UpdateSetup& setup = Setup();
    ReferenceRounds(state, setup, size_t(kFileCount) * kFileBytes);
}

// Runs one update of the fresh installation with `drive`, which steps the run to its end; the
// timing leaves out the making of the window.
template <class Drive>
void UpdateRounds(benchmark::State& state, Drive drive)
{
    UpdateSetup& setup = Setup();
    if (!setup.Ok()) {
        state.SkipWithError("set-up failed");
        return;
    }
    HTTPConnection::startup("/dev/null");
    for (auto _ : state) {
        state.PauseTiming();
        setup.ResetInstallation();
        ResetDownloadRetriesForTesting();
        ScopedWorkingDirectory inside(setup.Installation());
        UpdaterRunAdapter run(setup.Settings());
        NoRunEnd end;
        state.ResumeTiming();
        const bool done = drive(state, run, end);
        state.PauseTiming();
        Transfer::ReleaseConnection();
        if (!done || run.GetState() != UpdaterState::Done || run.GetPaketsDone() != setup.PackageCount() ||
            !setup.Installed())
            state.SkipWithError("the update did not install every package");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(setup.PackageBytes()));
    HTTPConnection::shutdown();
}

void BM_UpdaterWindowLoop(benchmark::State& state)
{
    UpdateRounds(state, [](benchmark::State& state, UpdateRun& run, UpdaterRunEnd& end) {
        state.PauseTiming();
        std::unique_ptr<UpdaterWindow> window = UpdaterWindow::Create(true, SKIRACE_UPDATER_FONT);
        state.ResumeTiming();
        if (!window)
            return false;
        UpdaterWindowController controller(&run, true, *window, end, nullptr);
        window->Attach(&controller);
        window->RunLoop();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
        return true;
    });
}

void BM_UpdaterStepEvery100ms(benchmark::State& state)
{
    UpdateRounds(state, [](benchmark::State&, UpdateRun& run, UpdaterRunEnd& end) {
        NoView view;
        UpdaterWindowController controller(&run, true, view, end, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!controller.IsClosed() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            controller.Step();
        }
        return controller.IsClosed();
    });
}

BENCHMARK(BM_CurlBunzip2)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_UpdaterWindowLoop)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_UpdaterStepEvery100ms)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Prints the usual table, then each variant's time against the reference's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (StandsForItsBenchmark(run) && !run.error_occurred)
                mSeconds[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double reference = mSeconds["BM_CurlBunzip2"];
        for (const char* name : {"BM_UpdaterWindowLoop", "BM_UpdaterStepEvery100ms"})
            if (reference > 0 && mSeconds[name] > 0)
                std::printf("%s / BM_CurlBunzip2 time: %.2f\n", name, mSeconds[name] / reference);
    }

private:
    std::map<std::string, double> mSeconds;
};

} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!InitializeInterleavedRuns(argc, argv, 5))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    gSetup.reset();
    benchmark::Shutdown();
    return 0;
}
