#pragma once

#include <functional>
#include <string>

// The caption of the updater's window and of its message boxes.
inline constexpr char kUpdaterCaption[] = "Halvorn Tondle Updater";

// Where the updater's message boxes go: the program installs one that shows a box with the
// caption (and the error icon when asked); without one the text goes to the updater log.
using MessageBoxHandler = std::function<void(const std::wstring& text, bool errorIcon)>;

void SetMessageBoxHandler(MessageBoxHandler handler);
void ShowUpdaterMessage(const std::wstring& text, bool errorIcon);

// An error that ends the start: in interactive mode a message box (ShowUpdaterMessage), in check
// mode, where nothing is shown, the updater log and standard error.
void ReportStartupError(const std::wstring& text, bool interactive);
