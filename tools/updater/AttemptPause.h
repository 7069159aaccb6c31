#pragma once

#include <chrono>
#include <functional>
#include <thread>

// The wait between two attempts at something another process still holds (the updater's lock,
// the file of a program that is still running). Empty, it sleeps; tests put their own in to
// count the pauses or to act during one.
using AttemptPause = std::function<void(int milliseconds)>;

inline void PauseBeforeNextAttempt(const AttemptPause& pause, int milliseconds)
{
    if (pause)
        pause(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
