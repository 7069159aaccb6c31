// The version-file parser over arbitrary text. Package blocks hash the files they name, so the
// parser runs in an empty folder of its own.
#include "tools/updater/VersionFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace {
char gFolder[] = "/tmp/skirace-fuzz-version-XXXXXX";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!mkdtemp(gFolder) || chdir(gFolder) != 0)
        std::abort();
    std::atexit([] { rmdir(gFolder); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const VersionFile file = VersionFile::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (file.error && file.errorText.empty())
        std::abort();
    return 0;
}
