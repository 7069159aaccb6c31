#pragma once

#include <functional>
#include <string>

// Where the updater's error messages go. ShowErrorBox forms the system's message for
// `systemError` (an errno value that belongs to the failure; 0 gives none), a line break and the
// text, and hands it to the installed handler: the window shows it in a message box, the check
// mode logs it. Without a handler the text goes to the updater log (LogWideError).
using ErrorBoxHandler = std::function<void(const std::wstring& message)>;

void SetErrorBoxHandler(ErrorBoxHandler handler);
void ShowErrorBox(const std::wstring& text, int systemError);
