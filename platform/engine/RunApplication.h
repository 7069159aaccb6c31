#pragma once

#include "platform/engine/KroSystem.h"
#include "platform/engine/TaskManager.h"
#include "runtime/String.h"

#include <memory>

class KroApplication;
class SystemShell;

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

// One run of an application, frame by frame (RunApplication below runs it to its end; tests step
// it themselves).
//
// Start runs the foundation's initializers (Du3::Main::Initialize), loads the system options
// (and takes the data-file mode from them), makes the system object with a task manager, attaches
// the shell, then calls PreStartup, CreateGuiSystem, CreateStringTable, Startup and PostStartup in
// this order; the first false or null result ends the start-up. Each Frame: the application time
// from the clock, Idle, HeartBeat (that time), one task step, the frame services' Update, every
// queued event to the services' HandleEvent and, when none used it, to the application's
// HandleEvent, the services' UpdateAfterEvents, the current mode's Update (seconds since the last
// frame) and Draw, the services' FinishFrame.
// Finish deletes an owned application while the system and the shell's services still stand,
// then the shell closes them and the system goes.
class ApplicationRun {
public:
    // The application stays the caller's.
    ApplicationRun(KroApplication& application, const String& commandLine, FrameClock& clock,
                   SystemShell* shell = nullptr);
    // The run owns the application and deletes it in Finish (or its destructor).
    ApplicationRun(std::unique_ptr<KroApplication> application, const String& commandLine, FrameClock& clock,
                   SystemShell* shell = nullptr);
    // Finishes a run that was not finished.
    ~ApplicationRun();
    ApplicationRun(const ApplicationRun&) = delete;
    ApplicationRun& operator=(const ApplicationRun&) = delete;

    // False when a start-up step failed (logged); the run's exit code is then 1.
    bool Start();
    // One frame; false, without running one, once shutdown has been asked for (or before a
    // successful Start).
    bool Frame();
    // Ends the run; the exit code given to KroSystem::Shutdown, 0 when the run ended otherwise,
    // 1 after a failed start-up. Only the first call does anything.
    int Finish();

    KroSystem& GetSystem() { return mSystem; }
    KroApplication* GetApplication() const { return mpApplication; }

private:
    bool StartUp();

    std::unique_ptr<KroApplication> mOwned;
    KroApplication* mpApplication;
    String mCommandLine;
    FrameClock& mClock;
    SystemShell* mpShell;
    KroSystem mSystem;
    TaskManager mTaskManager;
    KroSystem* mpOuterSystem = nullptr;
    bool mStarted = false;
    bool mRunning = false;
    bool mFinished = false;
    int mExitCode = 1;
    double mLastTime = 0;
};

// Runs the application until KroSystem::Shutdown or, when frameLimit is not negative, that many
// frames. Returns the exit code given to Shutdown (0 when the frame limit ended the run), 1 when
// the start-up failed.
int RunApplication(KroApplication& application, const String& commandLine, FrameClock& clock, int frameLimit = -1);
// The owning form: the application is deleted after the last frame while the system and the
// shell's services still stand; then the shell closes them.
int RunApplication(std::unique_ptr<KroApplication> application, const String& commandLine, FrameClock& clock,
                   SystemShell* shell, int frameLimit = -1);
