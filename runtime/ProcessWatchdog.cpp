#include "runtime/Watchdog.h"

namespace {
// Stands in until the supervising server is built: supervises nothing.
class IdleWatchdog : public Watchdog {
public:
    bool IsServer() const override { return true; }
};
} // namespace

Watchdog* CreateProcessWatchdog()
{
    return new IdleWatchdog;
}
