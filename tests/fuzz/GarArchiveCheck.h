#pragma once

#include "tools/updater/GarArchive.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Reads an archive as the updater does and aborts where the reader breaks its word: a file
// outside the data, or a refusal without a reason.
inline void CheckGarArchive(const uint8_t* data, size_t size)
{
    std::wstring error;
    // A small cap keeps every input's buffer within the fuzzer's memory limit.
    const auto contents = ReadGarArchive(data, size, error, uint64_t(1) << 20);
    if (contents) {
        for (const GarFile& file : contents->files)
            if (file.offset + file.length > contents->plainLength)
                std::abort();
    } else if (error.empty()) {
        std::abort();
    }
}
