// Download throughput of the HTTP client against curl, both fetching the same 64 MiB answer from
// the same loopback server in the same run. Prints the client's share of curl's throughput; the
// client should reach at least half with the product's 200 ms worker step. Each round includes
// the transfer's construction and destruction. A 1 ms step is measured for comparison: the
// worker never waits for its step while there is work, so both should be alike.
#include "runtime/HTTPConnection.h"
#include "runtime/Transfer.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

namespace {

constexpr int kAnswerBytes = 64 * 1024 * 1024;

LoopbackHttpServer& Server()
{
    static LoopbackHttpServer server(
        {{LoopbackHttpServer::SendBytes(LoopbackHttpServer::Answer(200, std::string(kAnswerBytes, 'z')))}});
    return server;
}

void DownloadWithClient(benchmark::State& state, int stepMs)
{
    HTTPTimings timings;
    timings.stepMs = stepMs;
    HTTPConnection::setTimings(timings);
    HTTPConnection::startup(std::getenv("HTTP_BENCH_LOG") ? std::getenv("HTTP_BENCH_LOG") : "/dev/null");
    for (auto _ : state) {
        Transfer transfer("127.0.0.1", Server().Port(), "/big", "", "", 0, kAnswerBytes + 4096);
        while (!transfer.Update())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (transfer.IsFailed() || transfer.GetContentLength() != kAnswerBytes)
            state.SkipWithError("download failed");
        Transfer::ReleaseConnection();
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
BENCHMARK(BM_ClientFastStep)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ClientProductStep)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each benchmark's throughput for the ratio printed at the end.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            auto found = run.counters.find("bytes_per_second");
            if (found != run.counters.end() && !run.error_occurred)
                rates[run.run_name.function_name] = found->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double curl = reporter.rates["BM_Curl"];
    if (curl > 0) {
        for (const char* name : {"BM_ClientFastStep", "BM_ClientProductStep"})
            std::printf("%s / BM_Curl throughput: %.2f\n", name, reporter.rates[name] / curl);
    }
    benchmark::Shutdown();
    return 0;
}
