#include "platform/foundation/object/Main.h"

#include <cstddef>
#include <vector>

namespace Du3 {

namespace {

struct ListedInitializer {
    Main::Initializer initializer;
    bool ran;
};

std::vector<ListedInitializer>& Initializers()
{
    // Made on first use: initializers are added by static initialisers of other files.
    static std::vector<ListedInitializer> initializers;
    return initializers;
}

} // namespace

void Main::AddInitializer(Initializer initializer)
{
    if (!initializer)
        return;
    for (const ListedInitializer& listed : Initializers()) {
        if (listed.initializer == initializer)
            return;
    }
    Initializers().push_back({initializer, false});
}

void Main::Initialize()
{
    auto& initializers = Initializers();
    // By index: an initializer may add further ones, which run in the same pass.
    for (std::size_t i = 0; i < initializers.size(); ++i) {
        if (initializers[i].ran)
            continue;
        initializers[i].ran = true;
        Main::Initializer initializer = initializers[i].initializer;
        initializer();
    }
}

} // namespace Du3
