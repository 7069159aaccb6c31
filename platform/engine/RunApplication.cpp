/*
 * Drives one application run. ApplicationRun installs its own KroSystem as KroSystem::mpSystem for
 * the run, performs the start-up steps, steps frames against a FrameClock, and restores the
 * earlier pointer in Finish. The flags mStarted, mRunning and mFinished make repeated Start and
 * Finish calls return their first result, and keep Frame from running outside a started,
 * unfinished run. RunApplication wraps this in a loop that ends on shutdown or after a frame
 * count.
 */
#include "platform/engine/RunApplication.h"

#include "platform/engine/Event.h"
#include "platform/engine/KroApplication.h"
#include "platform/engine/Mode.h"
#include "platform/engine/SystemShell.h"
#include "platform/foundation/object/Main.h"
#include "runtime/Command.h"
#include "runtime/Log.h"

#include <chrono>

namespace {

// steady_clock is monotonic, so changes to the wall clock do not make frame times jump.
long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}

SteadyFrameClock::SteadyFrameClock() : mStartNs(NowNs()) {}

double SteadyFrameClock::GetTime()
{
    // For example, 1,500,000,000 ns since construction gives 1.5 seconds.
    return static_cast<double>(NowNs() - mStartNs) * 1e-9;
}

ApplicationRun::ApplicationRun(KroApplication& application, const String& commandLine, FrameClock& clock,
                               SystemShell* shell)
    : mpApplication(&application), mCommandLine(commandLine), mClock(clock), mpShell(shell)
{
}

// mOwned is declared before mpApplication, so mOwned.get() already sees the moved-in application.
ApplicationRun::ApplicationRun(std::unique_ptr<KroApplication> application, const String& commandLine,
                               FrameClock& clock, SystemShell* shell)
    : mOwned(std::move(application)), mpApplication(mOwned.get()), mCommandLine(commandLine), mClock(clock),
      mpShell(shell)
{
}

ApplicationRun::~ApplicationRun()
{
    // Finish only acts once, so a run that was finished explicitly is left alone here.
    Finish();
}

bool ApplicationRun::Start()
{
    // A second call repeats nothing and returns the first result.
    if (mStarted)
        return mRunning;
    mStarted = true;
    // Every stream factory is in the table before the application loads anything.
    Du3::Main::Initialize();
    SystemConfigBase& options = KroSystem::GetSystemConfig();
    // Load is true only when options of an earlier run were read, so its negation marks a first
    // start.
    mpApplication->SetFirstStart(!options.Load());
    // The data-file mode is set before the application loads anything.
    KroSystem::GetFileIO().SetDataFiles(options.GetDataFiles());

    mSystem.mpApplication = mpApplication;
    mSystem.mpTaskManager = &mTaskManager;
    mSystem.mpShell = mpShell;
    mSystem.SetCommandLine(mCommandLine);
    // The outer pointer is kept so Finish can put it back.
    mpOuterSystem = KroSystem::mpSystem;
    KroSystem::mpSystem = &mSystem;
    if (mpShell)
        mpShell->Attach(mSystem);

    // A failed start-up leaves mRunning false and mExitCode at its initial 1.
    mRunning = StartUp();
    // The clock is read after start-up, so the first frame's dt does not include the time start-up
    // took.
    mLastTime = mClock.GetTime();
    return mRunning;
}

bool ApplicationRun::StartUp()
{
    // One parsed command line is shared by PreStartup and PostStartup.
    Command command(mCommandLine.c_str());
    FileIO& fileAccess = KroSystem::GetFileIO();
    KroApplication& application = *mpApplication;
    if (!application.PreStartup(fileAccess, command)) {
        LogError("start-up failed: PreStartup");
        return false;
    }
    // Each step runs only when the one before succeeded. Objects created by earlier steps stay in
    // mSystem after a failure.
    mSystem.mpGuiSystem = application.CreateGuiSystem();
    if (!mSystem.mpGuiSystem) {
        LogError("start-up failed: CreateGuiSystem");
        return false;
    }
    mSystem.mpStringTable = application.CreateStringTable(fileAccess);
    if (!mSystem.mpStringTable) {
        LogError("start-up failed: CreateStringTable");
        return false;
    }
    if (!application.Startup()) {
        LogError("start-up failed: Startup");
        return false;
    }
    if (!application.PostStartup(command)) {
        LogError("start-up failed: PostStartup");
        return false;
    }
    return true;
}

bool ApplicationRun::Frame()
{
    if (!mRunning || mSystem.IsShutdownRequested())
        return false;
    KroApplication& application = *mpApplication;
    // For example, a last time of 2.000 and now 2.016 give dt 0.016 for the mode's Update, while
    // HeartBeat gets the absolute time.
    const double now = mClock.GetTime();
    const double dt = now - mLastTime;
    mLastTime = now;
    mSystem.SetApplicationTime(now);
    application.Idle();
    application.HeartBeat(now);
    mTaskManager.Update();
    mSystem.UpdateFrameServices();
    // Events are taken one at a time, so events queued by handlers during this loop are handled in
    // the same frame.
    while (std::unique_ptr<Event> event = mSystem.TakeEvent()) {
        if (!mSystem.FrameServicesHandleEvent(*event))
            application.HandleEvent(*event);
    }
    mSystem.UpdateFrameServicesAfterEvents(now);
    // Without a current mode nothing is updated or drawn.
    if (Mode* mode = application.GetCurrentMode()) {
        mode->Update(dt);
        mode->Draw();
    }
    // Key taps are cleared after the mode has seen them in this frame.
    KroSystem::ForgetKeyTaps();
    mSystem.FinishFrameServices();
    return true;
}

int ApplicationRun::Finish()
{
    if (mFinished)
        return mExitCode;
    mFinished = true;
    // A requested shutdown gives its code, and any other end of a running run gives 0. A failed
    // start-up keeps 1.
    if (mRunning)
        mExitCode = mSystem.IsShutdownRequested() ? mSystem.GetExitCode() : 0;
    // The application goes while everything it uses still stands; then the shell closes the rest.
    mOwned.reset();
    // A run that never started has no system pointer or shell to undo.
    if (mStarted) {
        if (mpShell)
            mpShell->Detach(mSystem);
        // Events still queued may refer to what is gone now.
        while (mSystem.TakeEvent()) {
        }
        KroSystem::mpSystem = mpOuterSystem;
    }
    // From here on, Frame returns false.
    mRunning = false;
    return mExitCode;
}

namespace {

int RunToTheEnd(ApplicationRun& run, int frameLimit)
{
    if (run.Start()) {
        // A negative frameLimit runs until shutdown. A limit of 0 still starts and finishes, but
        // runs no frame.
        for (int frame = 0; frameLimit < 0 || frame < frameLimit; ++frame) {
            if (!run.Frame())
                break;
        }
    }
    return run.Finish();
}

}

int RunApplication(KroApplication& application, const String& commandLine, FrameClock& clock, int frameLimit)
{
    // The borrowing form has no shell.
    ApplicationRun run(application, commandLine, clock);
    return RunToTheEnd(run, frameLimit);
}

int RunApplication(std::unique_ptr<KroApplication> application, const String& commandLine, FrameClock& clock,
                   SystemShell* shell, int frameLimit)
{
    ApplicationRun run(std::move(application), commandLine, clock, shell);
    return RunToTheEnd(run, frameLimit);
}
