// The package archive reader (decompression and directory checks) over arbitrary bytes.
#include "tests/fuzz/GarArchiveCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckGarArchive(data, size);
    return 0;
}
