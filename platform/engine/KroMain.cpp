/*
 * Drives an application from start-up to exit. KroMain finds the program's exported factory, makes
 * the application and hands it, with a steady clock, to RunApplication. RunApplication installs a
 * stack-local KroSystem as the process-wide system for the run and restores the previous one
 * afterwards. In between it runs the start-up chain and then the frame loop. Each frame reads the
 * clock once, so HeartBeat and the mode's dt share one time; it drains the event queue completely
 * and then updates and draws the current mode.
 */
#include "platform/engine/KroMain.h"

#include "platform/engine/Event.h"
#include "platform/engine/KroApplication.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/Mode.h"
#include "platform/engine/TaskManager.h"
#include "runtime/Command.h"
#include "runtime/Log.h"

#include <chrono>
#include <dlfcn.h>

namespace {

long long NowNs()
{
    // steady_clock's epoch is unspecified, so this value only means something as a difference,
    // which is how SteadyFrameClock uses it.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Stops at the first failing step, so later steps may rely on earlier ones; the GUI system and
// string table are stored into the system before Startup runs. Objects already created stay in the
// system when a later step fails.
bool StartUp(KroApplication& application, KroSystem& system, Command& command)
{
    FileIO& fileAccess = KroSystem::GetFileIO();
    if (!application.PreStartup(fileAccess, command)) {
        LogError("start-up failed: PreStartup");
        return false;
    }
    system.mpGuiSystem = application.CreateGuiSystem();
    if (!system.mpGuiSystem) {
        LogError("start-up failed: CreateGuiSystem");
        return false;
    }
    system.mpStringTable = application.CreateStringTable(fileAccess);
    if (!system.mpStringTable) {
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

}

SteadyFrameClock::SteadyFrameClock() : mStartNs(NowNs()) {}

double SteadyFrameClock::GetTime()
{
    // Example: 1,500,000,000 ns since construction gives 1.5 seconds.
    return static_cast<double>(NowNs() - mStartNs) * 1e-9;
}

int RunApplication(KroApplication& application, const String& commandLine, FrameClock& clock, int frameLimit)
{
    SystemConfigBase& options = KroSystem::GetSystemConfig();
    // A failed load of the options marks the run as a first start.
    application.SetFirstStart(!options.Load());
    KroSystem::GetFileIO().SetDataFiles(options.GetDataFiles());

    KroSystem system;
    TaskManager taskManager;
    system.mpApplication = &application;
    system.mpTaskManager = &taskManager;
    // The previous system is kept so a nested run, such as one inside a test that made its own
    // system, gets it back on return; mpSystem stops pointing at the local system before that
    // system is destroyed.
    KroSystem* outer = KroSystem::mpSystem;
    KroSystem::mpSystem = &system;

    Command command(commandLine.c_str());
    int exitCode = 1;
    if (StartUp(application, system, command)) {
        // Taken before the loop, so the first frame's dt is the time since start-up finished, not
        // since the clock was made.
        double last = clock.GetTime();
        // Shutdown is checked before each frame, so a shutdown requested during start-up runs no
        // frame; with frameLimit 3 the loop runs frames 0, 1 and 2.
        for (int frame = 0; !system.IsShutdownRequested() && (frameLimit < 0 || frame < frameLimit); ++frame) {
            double now = clock.GetTime();
            double dt = now - last;
            last = now;
            application.Idle();
            application.HeartBeat(now);
            taskManager.Update();
            system.UpdateFrameServices();
            // Events posted while an event is handled are taken in this same loop, so the queue is
            // empty when the mode updates.
            while (std::unique_ptr<Event> event = system.TakeEvent())
                application.HandleEvent(*event);
            if (Mode* mode = application.GetCurrentMode()) {
                mode->Update(dt);
                mode->Draw();
            }
        }
        // A loop ended by the frame limit reports 0; a failed start-up leaves 1.
        exitCode = system.IsShutdownRequested() ? system.GetExitCode() : 0;
    }
    KroSystem::mpSystem = outer;
    return exitCode;
}

int KroMain(void*, int, const String& commandLine, Watchdog*)
{
    // The factory is the program's own export (the program links with its symbols exported).
    using Factory = KroApplication* (*)();
    // RTLD_DEFAULT searches the global symbol scope, so the lookup needs no library handle.
    auto factory = reinterpret_cast<Factory>(dlsym(RTLD_DEFAULT, "createApplication"));
    if (!factory) {
        LogError("could not find createApplication");
        return 1;
    }
    KroApplication* application = factory();
    if (!application) {
        LogError("could not create application");
        return 1;
    }
    SteadyFrameClock clock;
    int exitCode = RunApplication(*application, commandLine, clock);
    // The application is owned here and deleted after the run, whatever the exit code.
    delete application;
    return exitCode;
}
