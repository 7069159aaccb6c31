/*
 * Creates the process's Watchdog as a heap-allocated WinWatchdogServer.
 */
#include "runtime/WinWatchdogServer.h"

Watchdog* CreateProcessWatchdog()
{
    return new WinWatchdogServer;
}
