// The package archive reader behind its decompression: arbitrary bytes are compressed into a
// valid bzip2 stream first (the fuzzer seldom makes one by itself), so that the directory
// checks see every kind of directory. The first byte chooses the stated plain size: the true
// size, or one more or less.
#include "tests/fuzz/GarArchiveCheck.h"

#include <bzlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// bzip2's compressor asks for about a megabyte of work space per stream; handed out from one
// buffer kept for the whole run, it costs no fresh pages per input.
struct Arena {
    alignas(16) static inline char bytes[size_t(4) << 20];
    static inline size_t used = 0;
    static void* Allocate(void*, int count, int size)
    {
        const size_t wanted = (size_t(count) * size_t(size) + 15) & ~size_t(15);
        if (wanted > sizeof bytes - used)
            return nullptr;
        used += wanted;
        return bytes + used - wanted;
    }
    static void Free(void*, void*) {}
};

// Compresses with block size 1 (quick; any stream decompresses the same); false when it fails.
bool Compress(const uint8_t* plain, size_t size, std::vector<uint8_t>& packed)
{
    bz_stream stream{};
    stream.bzalloc = Arena::Allocate;
    stream.bzfree = Arena::Free;
    Arena::used = 0;
    if (BZ2_bzCompressInit(&stream, 1, 0, 0) != BZ_OK)
        return false;
    packed.resize(size + size / 100 + 600);
    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(plain));
    stream.avail_in = static_cast<unsigned int>(size);
    stream.next_out = reinterpret_cast<char*>(packed.data());
    stream.avail_out = static_cast<unsigned int>(packed.size());
    const bool done = BZ2_bzCompress(&stream, BZ_FINISH) == BZ_STREAM_END;
    packed.resize(packed.size() - stream.avail_out);
    BZ2_bzCompressEnd(&stream);
    return done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int slack = data[0] % 3 - 1;
    std::vector<uint8_t> packed;
    if (!Compress(data + 1, size - 1, packed))
        std::abort();
    std::vector<uint8_t> archive(4);
    archive.insert(archive.end(), packed.begin(), packed.end());
    const size_t plainSize = size - 1;
    const uint32_t stated = static_cast<uint32_t>(static_cast<int64_t>(plainSize) + slack);
    for (int i = 0; i < 4; ++i)
        archive[size_t(i)] = static_cast<uint8_t>(stated >> (8 * i));

    CheckGarArchive(archive.data(), archive.size());
    return 0;
}
