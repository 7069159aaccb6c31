#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "tests/support/StreamFixtures.h"

#include <cstdlib>
#include <vector>

// Loads arbitrary bytes as an object stream of the fixture classes. Whatever loads must save
// again and load back, and nothing may stay alive once the streams are gone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool initialized = (Du3::Main::Initialize(), true);
    (void)initialized;
    {
        Du3::Stream loading;
        if (loading.Load(data, size)) {
            Du3::Stream saving;
            for (int i = 0; i < loading.GetObjectCount(); ++i)
                saving.Insert(loading.GetObjectAt(i));
            std::vector<unsigned char> bytes;
            Du3::Stream reloading;
            if (!saving.Save(bytes) || !reloading.Load(bytes) || reloading.GetObjectCount() != loading.GetObjectCount())
                std::abort();
        }
    }
    if (LiveCount::sLive != 0)
        std::abort();
    return 0;
}
