#include "game/race/RaceDataText.h"
#include "platform/foundation/object/Main.h"
#include "platform/utility/Base64.h"

#include <cstdlib>

// Decodes arbitrary bytes as the record behind a race-data text (Base64 is only the wrapping, so
// the fuzzer works on the record itself). Whatever decodes must encode and decode again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool initialized = (Du3::Main::Initialize(), true);
    (void)initialized;
    Du3::Pointer<RaceData> run = DecodeRaceData(BinToBase64(data, size));
    if (run) {
        RaceDataText text;
        if (!EncodeRaceData(text, run) || !DecodeRaceData(text))
            std::abort();
    }
    return 0;
}
