// The updater program "updater.exe": updates the installation and starts the game under its
// watchdog, runs the silent check, and carries the publisher's tools.
#include "tools/updater/ErrorBox.h"
#include "tools/updater/UpdaterLog.h"
#include "tools/updater/UpdaterMain.h"
#include "tools/updater/UpdaterMessageBox.h"
#include "tools/updater/UpdaterProgram.h"
#include "tools/updater/UpdaterStrings.h"
#include "tools/updater/UpdaterWindow.h"

#include "runtime/Log.h"
#include "runtime/Main.h"
#include "runtime/WinWatchdogServer.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// The check mode's window is never shown, so there is none: the same steps run on the timer alone.
class HiddenWindow : public UpdaterWindowView {
public:
    void SetStatusText(const std::wstring&) override {}
    void SetInfoText(const std::wstring&) override {}
    void SetButtonText(const std::wstring&) override {}
    void InvalidateProgress() override {}
    void Close() override {}
};

// Steps the controller until it closes. It waits up to 100 ms before each step, or less once the
// run has moved on. The controller's check code becomes the exit code.
int RunHidden(UpdaterProgram& program)
{
    HiddenWindow hidden;
    UpdaterWindowController controller(program.GetRun(), false, hidden, program, stdout);
    while (!controller.IsClosed()) {
        controller.WaitForStep(100);
        controller.Step();
    }
    return controller.GetCheckCode();
}

int RunWindow(UpdaterProgram& program)
{
    // A window that cannot be created gives -1, which UpdaterMain turns into the start-failed
    // code.
    std::unique_ptr<UpdaterWindow> window = UpdaterWindow::Create(true, SKIRACE_UPDATER_FONT);
    if (!window)
        return -1;
    UpdaterWindowController controller(program.GetRun(), true, *window, program, stdout);
    // The controller is attached before RunLoop, so it is in place for the whole loop. Its check
    // code is read only after the loop returns.
    window->Attach(&controller);
    window->RunLoop();
    return controller.GetCheckCode();
}

} // namespace

void ReportChildExit(const String& program, const String& arguments, int exitCode, const String& logFile)
{
    (void)program;
    (void)arguments;
    (void)logFile;
    LogError("TODO: implement ReportCrash!!!, exitcode was %i", exitCode);
}

int UpdaterMain(void* instance, int showCommand, const String& commandLine, Watchdog* watchdog)
{
    (void)instance;
    (void)showCommand;
    UpdaterServices services = DefaultUpdaterServices();
    services.watchdog = watchdog;
    UpdaterProgram program(std::move(services), true);
    // Boxes are for a player at the screen; the check mode logs what it would have shown.
    SetMessageBoxHandler([&program](const std::wstring& text, bool errorIcon) {
        if (program.IsInteractive())
            ShowSdlMessage(text, errorIcon);
        else
            LogWideError(text);
    });
    SetErrorBoxHandler([&program](const std::wstring& message) {
        if (program.IsInteractive())
            ShowSdlMessage(message, true);
        else
            LogWideError(message);
    });

    int exitCode = kCheckStartFailed;
    // A failed start takes its exit code from the program itself. The strings are not loaded and
    // no window or loop runs.
    if (!program.InitUpdater(commandLine)) {
        exitCode = program.GetEndCode();
        program.CleanupUpdater();
    } else {
        LoadUpdaterStrings(program.GetOptions().language.View());
        exitCode = program.IsInteractive() ? RunWindow(program) : RunHidden(program);
        // A negative code means the window could not be created. The lock is released explicitly,
        // FinishUpdater is not run, and the exit code becomes start-failed.
        if (exitCode < 0) {
            program.ReleaseLock();
            program.CleanupUpdater();
            exitCode = kCheckStartFailed;
        } else {
            // A failing FinishUpdater turns even an up-to-date verdict into the start-failed code.
            if (!program.FinishUpdater())
                exitCode = kCheckStartFailed;
            program.CleanupUpdater();
            UpdaterLog("return " + std::to_string(exitCode));
            // Only a watchdog that is a server and also a WinWatchdogServer goes on to Serve. This
            // happens after cleanup, with ReportChildExit as its report of failed children.
            if (watchdog && watchdog->IsServer()) {
                if (auto* server = dynamic_cast<WinWatchdogServer*>(watchdog))
                    server->Serve("server", commandLine, ReportChildExit);
            }
        }
    }
    // The handlers refer to the local program, so they are cleared before it goes out of scope.
    // Later message boxes then go to the updater log.
    SetMessageBoxHandler(nullptr);
    SetErrorBoxHandler(nullptr);
    return exitCode;
}
