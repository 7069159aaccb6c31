/*
 * Routes the updater's message boxes through one process-wide handler and falls back to the
 * updater log when none is set. Start-up errors become a box when interactive, else log and
 * standard-error lines.
 */
#include "tools/updater/UpdaterMessageBox.h"

#include "tools/updater/UpdaterLog.h"

#include <utility>

namespace {

MessageBoxHandler& Handler()
{
    static MessageBoxHandler handler;
    return handler;
}

} // namespace

void SetMessageBoxHandler(MessageBoxHandler handler)
{
    Handler() = std::move(handler);
}

void ShowUpdaterMessage(const std::wstring& text, bool errorIcon)
{
    if (Handler())
        Handler()(text, errorIcon);
    else
        LogWideError(text);
}

void ReportStartupError(const std::wstring& text, bool interactive)
{
    if (interactive) {
        ShowUpdaterMessage(text, true);
        return;
    }
    LogWideError(text);
    WriteToStandardError(text);
}
