// The exports of libupdatercheck.so.
#include "tools/updater/UpdaterCheck.h"

#include "tools/updater/CheckVersion.h"

#include <cstring>

// The output is emptied first, so every path that returns 0 leaves the empty text whenever
// capacity is at least 1.
extern "C" __attribute__((visibility("default"))) int CheckVersion(char* versionHash, size_t capacity,
                                                                   const char* commandLine)
{
    if (versionHash && capacity > 0)
        versionHash[0] = '\0';
    String hash;
    const bool upToDate = CheckVersion(hash, String(commandLine));
    if (!upToDate)
        return 0;
    // The hash and its terminating zero must both fit: a 32-digit hash needs capacity 33, and
    // capacity 32 returns 0 with versionHash left empty.
    if (!versionHash || capacity <= static_cast<size_t>(hash.GetLength()))
        return 0;
    std::memcpy(versionHash, hash.c_str(), static_cast<size_t>(hash.GetLength()) + 1);
    return 1;
}
