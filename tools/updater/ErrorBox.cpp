#include "tools/updater/ErrorBox.h"

#include "tools/updater/UpdaterLog.h"
#include "tools/updater/WideText.h"

#include <cstring>
#include <utility>

namespace {

ErrorBoxHandler& Handler()
{
    static ErrorBoxHandler handler;
    return handler;
}

} // namespace

void SetErrorBoxHandler(ErrorBoxHandler handler)
{
    Handler() = std::move(handler);
}

void ShowErrorBox(const std::wstring& text, int error)
{
    std::wstring message;
    if (error != 0) {
        char buffer[256];
        // The GNU form returns the text, which may or may not be in the buffer.
        const char* system = strerror_r(error, buffer, sizeof buffer);
        message += WideText(system);
    }
    message += L"\n";
    message += text;
    if (Handler())
        Handler()(message);
    else
        LogWideError(message);
}
