#include "tests/support/StreamFixtures.h"

// Nothing refers to this file: its registration runs only when the fixture library is linked
// whole, which is what the registration test checks.
namespace {
[[maybe_unused]] const bool gStreamFixturesRegistered = (RegisterStreamFixtures(), true);
}
