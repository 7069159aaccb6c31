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
