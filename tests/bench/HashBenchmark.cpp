// SHA-256 against OpenSSL's software path, and the scrambler's throughput.
//
// OpenSSL picks its SHA-256 code from the CPU flags when the library loads, so the program
// restarts itself once with OPENSSL_ia32cap masking the SHA extensions: the reference is then
// OpenSSL's best code without dedicated SHA instructions, and ours is measured against it on the
// rounds such a processor would run (the vector schedule where it has AVX2 and BMI2) and on the
// plain C++ rounds. Ours on the processor's SHA instructions (where it has them) is measured on
// its own.
#include "runtime/Scramble.h"
#include "runtime/Sha256.h"

#include "tests/bench/InterleavedRuns.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kBufferBytes = size_t(64) << 20;

const std::vector<unsigned char>& Buffer()
{
    static const std::vector<unsigned char> buffer = [] {
        std::vector<unsigned char> bytes(kBufferBytes);
        uint32_t x = 12345;
        for (auto& b : bytes) {
            x = x * 1103515245u + 12345u;
            b = static_cast<unsigned char>(x >> 24);
        }
        return bytes;
    }();
    return buffer;
}

void HashBuffer(benchmark::State& state, Sha256Rounds limit)
{
    const auto& buffer = Buffer();
    Sha256LimitRoundsForTesting(limit);
    if (Sha256RoundsInUse() != limit) {
        state.SkipWithError("the processor lacks what these rounds need");
        Sha256LimitRoundsForTesting(Sha256Rounds::ShaInstructions);
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Sha256Buffer(buffer.data(), buffer.size()));
    Sha256LimitRoundsForTesting(Sha256Rounds::ShaInstructions);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}

// What a processor without SHA instructions runs: the vector schedule where it has AVX2 and
// BMI2.
void BM_Sha256Ours(benchmark::State& state)
{
    HashBuffer(state, Sha256Rounds::Vector);
}
BENCHMARK(BM_Sha256Ours)->Unit(benchmark::kMillisecond);

// The plain C++ rounds, for processors without those too.
void BM_Sha256OursPortable(benchmark::State& state)
{
    HashBuffer(state, Sha256Rounds::Portable);
}
BENCHMARK(BM_Sha256OursPortable)->Unit(benchmark::kMillisecond);

void BM_Sha256OursShaInstructions(benchmark::State& state)
{
    HashBuffer(state, Sha256Rounds::ShaInstructions);
}
BENCHMARK(BM_Sha256OursShaInstructions)->Unit(benchmark::kMillisecond);

void BM_Sha256OpenSsl(benchmark::State& state)
{
    const auto& buffer = Buffer();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(buffer.data(), buffer.size(), digest, &length, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}
BENCHMARK(BM_Sha256OpenSsl)->Unit(benchmark::kMillisecond);

void BM_Scramble(benchmark::State& state)
{
    std::vector<unsigned char> buffer(Buffer());
    for (auto _ : state) {
        Scramble("data/tracks/track01.wmof", buffer.data(), buffer.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}
BENCHMARK(BM_Scramble)->Unit(benchmark::kMillisecond);

// Prints the usual table, then the figures the targets are stated in.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool counts = StandsForItsBenchmark(run);
            auto found = run.counters.find("bytes_per_second");
            if (counts && found != run.counters.end())
                mBytesPerSecond[run.run_name.function_name] = found->second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double reference = mBytesPerSecond["BM_Sha256OpenSsl"];
        for (const char* name : {"BM_Sha256Ours", "BM_Sha256OursPortable"}) {
            const double ours = mBytesPerSecond[name];
            if (ours > 0 && reference > 0)
                std::printf("SHA-256 %s: %.0f MB/s, OpenSSL software %.0f MB/s, time ours/OpenSSL = %.2f\n", name,
                            ours / 1e6, reference / 1e6, reference / ours);
        }
        const double instructions = mBytesPerSecond["BM_Sha256OursShaInstructions"];
        if (instructions > 0)
            std::printf("SHA-256 on the SHA instructions: %.0f MB/s\n", instructions / 1e6);
        const double scramble = mBytesPerSecond["BM_Scramble"];
        if (scramble > 0)
            std::printf("Scramble: %.2f GB/s\n", scramble / 1e9);
    }

private:
    std::map<std::string, double> mBytesPerSecond;
};

} // namespace

int main(int argc, char** argv)
{
    // Bit 29 of the extended feature word is the SHA extensions.
    if (!std::getenv("OPENSSL_ia32cap")) {
        setenv("OPENSSL_ia32cap", ":~0x20000000", 1);
        execv("/proc/self/exe", argv);
        std::perror("restart with OPENSSL_ia32cap");
        return 1;
    }
    if (!InitializeInterleavedRuns(argc, argv, 5))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
