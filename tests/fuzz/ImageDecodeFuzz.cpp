// Feeds arbitrary bytes to the image decoders (DDS, PNG, JPEG): no input may crash, hang,
// overrun or leak; a decoded image must be consistent with its own sizes.
#include "platform/image/ImageDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    // A small file may declare a picture of millions of pixels that takes seconds to decode
    // under the sanitizers; that is slow, not wrong, so the fuzzer keeps to smaller pictures.
    ImagePtr image = DecodeImage(data, size, "fuzz", error, 1 << 20);
    if (image) {
        for (int level = 0; level < image->GetLevelCount(); ++level) {
            const size_t expected = size_t(image->GetWidth(level)) * size_t(image->GetHeight(level)) *
                                    size_t(image->GetBytesPerPixel());
            if (image->GetDataSize(level) != expected) {
                std::abort();
            }
        }
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
