#pragma once

// The process-supervision interface handed to every application main.
class Watchdog {
public:
    virtual ~Watchdog() = default;
    virtual bool IsServer() const = 0;
};

// The watchdog Main creates for the process; the caller owns it.
Watchdog* CreateProcessWatchdog();
