#include "game/race/RaceDataText.h"

#include "platform/foundation/object/Stream.h"
#include "platform/utility/Base64.h"
#include "runtime/Log.h"

#include <bzlib.h>

#include <vector>

namespace {

constexpr size_t kHeaderBytes = 8;
// bzip2 settings of every compressed text: block size 9 (x 100 kB), quiet, work factor 30.
constexpr int kBlockSize = 9;
constexpr int kVerbosity = 0;
constexpr int kWorkFactor = 30;
constexpr int kSmallDecompress = 0;

void WriteUint32(unsigned char* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t ReadUint32(const unsigned char* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

Du3::Pointer<RaceData> Refuse(const char* reason)
{
    LogError("race data refused: %s", reason);
    return nullptr;
}

} // namespace

bool EncodeRaceData(RaceDataText& text, const RaceData* data)
{
    if (!data)
        return false;
    Du3::Stream stream;
    stream.Insert(data);
    std::vector<unsigned char> saved;
    if (!stream.Save(saved) || saved.size() > MAX_RACE_DATA_BYTES)
        return false;

    // bzip2's bound on its output: the input plus 1 % plus 600 bytes.
    unsigned int capacity = static_cast<unsigned int>(saved.size() + saved.size() / 100 + 600);
    std::vector<unsigned char> record(kHeaderBytes + capacity);
    WriteUint32(record.data(), static_cast<uint32_t>(saved.size()));
    WriteUint32(record.data() + 4, static_cast<uint32_t>(RACE_DATA_TEXT_FORMAT));
    unsigned int compressed = capacity;
    int result = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(record.data() + kHeaderBytes), &compressed,
                                          reinterpret_cast<char*>(saved.data()), static_cast<unsigned int>(saved.size()),
                                          kBlockSize, kVerbosity, kWorkFactor);
    if (result != BZ_OK)
        return false;
    text = BinToBase64(record.data(), kHeaderBytes + compressed);
    return true;
}

Du3::Pointer<RaceData> DecodeRaceData(const RaceDataText& text)
{
    std::vector<uint8_t> bytes;
    if (!Base64ToBin(text, bytes))
        return Refuse("not Base64");
    if (bytes.size() <= 11)
        return Refuse("too short");
    if (ReadUint32(bytes.data() + 4) != static_cast<uint32_t>(RACE_DATA_TEXT_FORMAT))
        return Refuse("unknown format number");
    if (bytes[8] != 'B' || bytes[9] != 'Z' || bytes[10] != 'h')
        return Refuse("no bzip2 signature");

    // The announced size is foreign: bounded before anything is allocated for it.
    uint32_t size = ReadUint32(bytes.data());
    if (size > MAX_RACE_DATA_BYTES)
        return Refuse("announced size too large");
    // One byte more than announced, so that a stream that decompresses to more is told apart
    // from one that fills the announced size exactly.
    std::vector<unsigned char> plain(static_cast<size_t>(size) + 1);
    unsigned int plainSize = size + 1;
    int result = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(plain.data()), &plainSize,
                                            reinterpret_cast<char*>(bytes.data() + kHeaderBytes),
                                            static_cast<unsigned int>(bytes.size() - kHeaderBytes), kSmallDecompress,
                                            kVerbosity);
    if (result != BZ_OK)
        return Refuse("bzip2 stream does not decompress within the announced size");
    if (plainSize != size)
        return Refuse("decompressed size differs from the announced size");

    Du3::Stream stream;
    if (!stream.Load(plain.data(), plainSize))
        return Refuse("object stream does not load");
    auto* data = Du3::DynamicCast<RaceData>(stream.GetObjectCount() > 0 ? stream.GetObjectAt(0) : nullptr);
    if (!data)
        return Refuse("first object is not a race record");
    // Every replaying skier reads both; a foreign record without them is no run.
    if (!data->GetPlayerData() || !data->GetKeyEvents())
        return Refuse("race record without player data or key events");
    // Key changes of other keys stay: the skier records every key it is given and a replay steers
    // with the skier keys only.
    return data;
}
