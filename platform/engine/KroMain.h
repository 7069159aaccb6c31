#pragma once

#include "runtime/String.h"

class KroApplication;
class Watchdog;

// The clock of the frame loop, in seconds; tests drive their own.
class FrameClock {
public:
    virtual ~FrameClock() = default;
    virtual double GetTime() = 0;
};

// Monotonic time since the clock was made.
class SteadyFrameClock : public FrameClock {
public:
    SteadyFrameClock();
    double GetTime() override;

private:
    long long mStartNs;
};

// Runs an application: loads the system options (and takes the data-file mode from them),
// makes the system object with a task manager, then PreStartup, CreateGuiSystem,
// CreateStringTable, Startup and PostStartup in this order; the first false or null result ends
// the run with exit code 1. Then each frame: Idle, HeartBeat (clock time), one task step, every
// queued event to HandleEvent, the current mode's Update (seconds since the last frame) and
// Draw; until KroSystem::Shutdown or, when frameLimit is not negative, that many frames.
// Returns the exit code given to Shutdown (0 when the frame limit ended the run).
int RunApplication(KroApplication& application, const String& commandLine, FrameClock& clock, int frameLimit = -1);

// The engine's main function that the program hands to Main: finds the program's exported
// createApplication, runs what it returns and deletes it.
int KroMain(void* instance, int showCommand, const String& commandLine, Watchdog* watchdog);
