#pragma once

#include "tools/updater/UpdaterState.h"

#include "runtime/String.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

// What the window and the check loop see of one update run. The program's run is the Updater;
// tests drive the window's steps with runs of their own.
class UpdateRun {
public:
    virtual ~UpdateRun() = default;
    // One step; true once the run has stopped (an error, offline, a failed download).
    virtual bool Run() = 0;
    // True when a step has something to do at once (the run's download moved on).
    virtual bool IsStepDue() const { return false; }
    // Waits until a step is due, at most maxMs.
    virtual void WaitForStep(int maxMs) { std::this_thread::sleep_for(std::chrono::milliseconds(maxMs)); }
    virtual UpdaterState GetState() const = 0;
    // The download list is not empty or packages were counted for this run.
    virtual bool ArePaketsNeeded() const = 0;
    virtual bool HasDownloads() const = 0;
    // The size of the first package of the download list (0 when there is none).
    virtual int32_t GetFirstPaketSize() const = 0;
    virtual int GetPaketCount() const = 0;
    virtual int GetPaketsDone() const = 0;
    virtual int32_t GetUpdateNumber() const = 0;
    // The current file name; in state UpdaterSaved the temporary name of the new updater.
    virtual String GetFileName() const = 0;
    virtual String GetVersionHash() const = 0;
    virtual std::wstring GetErrorText() const = 0;
    virtual int64_t GetTotalBytes() const = 0;
    virtual int64_t GetReceivedBytes() const = 0;
    virtual int64_t GetElapsedMs() const = 0;
};

// The verdicts of a silent check as exit codes of the check mode (the values of CheckCode).
inline constexpr int kCheckUpToDate = 0;
inline constexpr int kCheckPaketsNeeded = 1;
inline constexpr int kCheckError = 2; // or not finished
inline constexpr int kCheckOffline = 3;
inline constexpr int kCheckStartFailed = 4;
inline constexpr int kCheckNewUpdater = 5;
