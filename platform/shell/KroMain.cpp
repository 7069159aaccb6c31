/*
 * Finds the program's exported createApplication at run time, builds the application it returns,
 * and runs it with a platform shell and a steady frame clock, returning the run's exit code.
 */
#include "platform/shell/KroMain.h"

#include "platform/engine/KroApplication.h"
#include "platform/engine/RunApplication.h"
#include "platform/shell/PlatformShell.h"
#include "runtime/Log.h"

#include <dlfcn.h>

int KroMain(void*, int, const String& commandLine, Watchdog*)
{
    // The factory is the program's own export (the program links with its symbols exported).
    using Factory = KroApplication* (*)();
    // RTLD_DEFAULT searches the global symbol scope, where the program's exported symbols appear.
    auto factory = reinterpret_cast<Factory>(dlsym(RTLD_DEFAULT, "createApplication"));
    if (!factory) {
        LogError("could not find createApplication");
        return 1;
    }
    std::unique_ptr<KroApplication> application(factory());
    if (!application) {
        LogError("could not create application");
        return 1;
    }
    PlatformShell shell;
    SteadyFrameClock clock;
    return RunApplication(std::move(application), commandLine, clock, &shell);
}
