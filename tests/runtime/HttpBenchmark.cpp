// Download throughput of the HTTP client against curl, both fetching the same 64 MiB answer from
// the same loopback server in the same run. Prints the client's share of curl's throughput (the
// ratio of the medians over the repetitions).
//
// - Cold: each round is a fresh process (this program started again to make one download), as
//   curl's rounds are: the process start, the client's start-up and the first touch of the
//   answer's memory count. This is what an updater run pays for its packages. Measured with the
//   client's large-page hint for the answer's buffer and without it.
// - Warm: the rounds repeat downloads in this process, with the product's 200 ms worker step and
//   with a 1 ms step; the worker never waits for its step while there is work, so both should be
//   alike. Each round includes the transfer's construction and destruction.
#include "runtime/HTTPConnection.h"
#include "runtime/Transfer.h"

#include "tests/bench/InterleavedRuns.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kAnswerBytes = 64 * 1024 * 1024;
const char kDownloadOption[] = "--download-once";

LoopbackHttpServer& Server()
{
    static LoopbackHttpServer server(
        {{LoopbackHttpServer::SendBytes(LoopbackHttpServer::Answer(200, std::string(kAnswerBytes, 'z')))}});
    return server;
}

// One download of the big answer from 127.0.0.1:port; true when it arrived whole.
bool DownloadOnce(int port)
{
    Transfer transfer("127.0.0.1", port, "/big", "", "", 0, kAnswerBytes + 4096);
    while (!transfer.Update())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const bool ok = !transfer.IsFailed() && transfer.GetContentLength() == kAnswerBytes;
    Transfer::ReleaseConnection();
    return ok;
}

const char* LogName()
{
    return std::getenv("HTTP_BENCH_LOG") ? std::getenv("HTTP_BENCH_LOG") : "/dev/null";
}

std::string OwnPath()
{
    char path[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

void ColdDownloads(benchmark::State& state, const char* largePages)
{
    const std::string self = OwnPath();
    const std::string port = std::to_string(Server().Port());
    for (auto _ : state) {
        if (RunChildProcess({self, kDownloadOption, port, largePages}) != 0)
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kAnswerBytes);
}

void BM_ClientColdProcess(benchmark::State& state)
{
    ColdDownloads(state, "large-pages");
}

void BM_ClientColdProcessWithoutLargePages(benchmark::State& state)
{
    ColdDownloads(state, "small-pages");
}

void DownloadWithClient(benchmark::State& state, int stepMs)
{
    HTTPTimings timings;
    timings.stepMs = stepMs;
    HTTPConnection::setTimings(timings);
    HTTPConnection::startup(LogName());
    for (auto _ : state) {
        if (!DownloadOnce(Server().Port()))
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kAnswerBytes);
    HTTPConnection::shutdown();
    HTTPConnection::setTimings(HTTPTimings());
}

void BM_ClientFastStep(benchmark::State& state)
{
    DownloadWithClient(state, 1);
}

void BM_ClientProductStep(benchmark::State& state)
{
    DownloadWithClient(state, 200);
}

void BM_Curl(benchmark::State& state)
{
    std::string url = "http://127.0.0.1:" + std::to_string(Server().Port()) + "/big";
    for (auto _ : state) {
        if (RunChildProcess({"curl", "-s", "-o", "/dev/null", url}) != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kAnswerBytes);
}

BENCHMARK(BM_Curl)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ClientColdProcess)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ClientColdProcessWithoutLargePages)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ClientFastStep)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ClientProductStep)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the throughput that stands for each benchmark (the median when repeated) for the ratios
// printed at the end.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            auto found = run.counters.find("bytes_per_second");
            if (found != run.counters.end() && !run.error_occurred && StandsForItsBenchmark(run))
                rates[run.run_name.function_name] = found->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], kDownloadOption) == 0) {
        HTTPConnection::setLargePageHint(std::strcmp(argv[3], "large-pages") == 0);
        HTTPConnection::startup(LogName());
        const bool ok = DownloadOnce(std::atoi(argv[2]));
        HTTPConnection::shutdown();
        return ok ? 0 : 1;
    }
    if (!InitializeInterleavedRuns(argc, argv, 5))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double curl = reporter.rates["BM_Curl"];
    if (curl > 0) {
        for (const char* name : {"BM_ClientColdProcess", "BM_ClientColdProcessWithoutLargePages", "BM_ClientFastStep",
                                 "BM_ClientProductStep"})
            std::printf("%s / BM_Curl throughput: %.2f\n", name, reporter.rates[name] / curl);
    }
    benchmark::Shutdown();
    return 0;
}
