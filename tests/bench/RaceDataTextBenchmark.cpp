/*
 * Builds one generated race record and times its RaceDataText encoding and decoding, then times
 * libbz2 packing and unpacking that record's saved object stream. TwoMinuteRun makes the same
 * record on every call, so all four benchmarks measure identical input, and SavedStream gives the
 * references their plain bytes. Building the record, encoding for the decode benchmark and
 * compressing for the decompress benchmark all happen before the timed loop.
 */
#include "game/physics/SkierKey.h"
#include "game/race/RaceDataText.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/utility/Base64.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <vector>

// Encoding and decoding the record of a two-minute run (12,000 steps of 0.01 s, about 2,000 key
// changes), against the bare bzip2 compression and decompression of the same object stream with
// the same settings: the reference that shows what the codec adds.
namespace {

Du3::Pointer<RaceData> TwoMinuteRun()
{
    Du3::Main::Initialize();
    auto* player = new PlayerData(1);
    player->SetPlayerName(L"Benchmark");
    Du3::Pointer<RaceData> run = new RaceData(player, 3, 1, 2, 987654);
    uint32_t state = 12345;
    int changes = 0;
    // Stops at 12,000 steps or 2,000 changes, whichever comes first.
    for (int step = 0; step < 12000 && changes < 2000; ++step) {
        // A fixed seed makes this sequence, and so the record, the same on every run.
        state = state * 1664525u + 1013904223u;
        // The top byte is below 43 in 43 of 256 cases, about 0.168.
        if ((state >> 24) < 43) { // about one step in six
            run->GetKeyEvents()->Push(step, static_cast<int>((state >> 8) % SKIER_KEY_COUNT), (state & 1) != 0);
            ++changes;
        }
    }
    // Checkpoints at 15,000 ms through 120,000 ms; the last equals the race time.
    for (int i = 0; i < 8; ++i)
        run->AddCheckpointTimeMs(15000 * (i + 1));
    run->SetRaceTimeMs(120000);
    return run;
}

std::vector<unsigned char> SavedStream(const RaceData* run)
{
    Du3::Stream stream;
    stream.Insert(run);
    std::vector<unsigned char> bytes;
    stream.Save(bytes);
    return bytes;
}

void EncodeRun(benchmark::State& state)
{
    Du3::Pointer<RaceData> run = TwoMinuteRun();
    for (auto _ : state) {
        RaceDataText text;
        benchmark::DoNotOptimize(EncodeRaceData(text, run));
    }
}
BENCHMARK(EncodeRun)->Unit(benchmark::kMillisecond);

void DecodeRun(benchmark::State& state)
{
    RaceDataText text;
    EncodeRaceData(text, TwoMinuteRun());
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeRaceData(text));
}
BENCHMARK(DecodeRun)->Unit(benchmark::kMillisecond);

void ReferenceBzip2Compress(benchmark::State& state)
{
    std::vector<unsigned char> plain = SavedStream(TwoMinuteRun());
    // Plain size plus 1% plus 600 bytes leaves room for bzip2 output larger than its input.
    std::vector<char> out(plain.size() + plain.size() / 100 + 600);
    for (auto _ : state) {
        // Reset each round because the call overwrites it with the compressed length.
        unsigned int size = static_cast<unsigned int>(out.size());
        // Block size 9, no verbose output, work factor 30.
        benchmark::DoNotOptimize(BZ2_bzBuffToBuffCompress(out.data(), &size, reinterpret_cast<char*>(plain.data()),
                                                          static_cast<unsigned int>(plain.size()), 9, 0, 30));
    }
}
BENCHMARK(ReferenceBzip2Compress)->Unit(benchmark::kMillisecond);

void ReferenceBzip2Decompress(benchmark::State& state)
{
    std::vector<unsigned char> plain = SavedStream(TwoMinuteRun());
    std::vector<char> packed(plain.size() + plain.size() / 100 + 600);
    unsigned int packedSize = static_cast<unsigned int>(packed.size());
    BZ2_bzBuffToBuffCompress(packed.data(), &packedSize, reinterpret_cast<char*>(plain.data()),
                             static_cast<unsigned int>(plain.size()), 9, 0, 30);
    // One byte more than the plain stream, which the decompressed data fits.
    std::vector<char> out(plain.size() + 1);
    for (auto _ : state) {
        unsigned int size = static_cast<unsigned int>(out.size());
        benchmark::DoNotOptimize(BZ2_bzBuffToBuffDecompress(out.data(), &size, packed.data(), packedSize, 0, 0));
    }
}
BENCHMARK(ReferenceBzip2Decompress)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
