#pragma once

#include "runtime/Watchdog.h"

// The supervising side of the watchdog; the operating system's implementation derives from it.
class WatchdogServer : public Watchdog {};
