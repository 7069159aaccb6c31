/*
 * Test doubles for the updater window controller. FakeUpdateRun replays a listed sequence of
 * states and answers every query from public fields a test sets. RecordingView keeps the last
 * texts shown and counts redraw and close requests, and RecordingRunEnd counts the two end-of-run
 * actions. A test hands these to the controller, advances it, then reads what was recorded.
 */
#pragma once

#include "tools/updater/UpdateRun.h"
#include "tools/updater/UpdaterWindowController.h"

#include <functional>
#include <string>
#include <vector>

// An update run that goes through the states a test lists, one per step.
class FakeUpdateRun : public UpdateRun {
public:
    struct Step {
        UpdaterState state;
        bool stopped = false; // Run returns true in this step
    };
    // Steps are taken in list order; an empty list leaves the run at Start, never stopped.
    explicit FakeUpdateRun(std::vector<Step> steps) : mSteps(std::move(steps)) {}

    // Once the list is used up the last step stays current, so further calls repeat its state and
    // stop flag; before the first call the state is Start and the run is not stopped.
    bool Run() override
    {
        ++runs;
        // onRun fires before the step advances, so it still sees the previous step's state.
        if (onRun)
            onRun();
        if (mNext < mSteps.size())
            mCurrent = mSteps[mNext++];
        return mCurrent.stopped;
    }
    UpdaterState GetState() const override { return mCurrent.state; }
    bool ArePaketsNeeded() const override { return paketsNeeded; }
    bool HasDownloads() const override { return hasDownloads; }
    int32_t GetFirstPaketSize() const override { return firstPaketSize; }
    int GetPaketCount() const override { return paketCount; }
    int GetPaketsDone() const override { return paketsDone; }
    int32_t GetUpdateNumber() const override { return updateNumber; }
    String GetFileName() const override { return fileName; }
    String GetVersionHash() const override { return versionHash; }
    std::wstring GetErrorText() const override { return errorText; }
    int64_t GetTotalBytes() const override { return totalBytes; }
    int64_t GetReceivedBytes() const override { return receivedBytes; }
    int64_t GetElapsedMs() const override { return elapsedMs; }

    int runs = 0;
    std::function<void()> onRun; // called at the start of every step
    bool paketsNeeded = false;
    bool hasDownloads = false;
    int32_t firstPaketSize = 0;
    int paketCount = 0;
    int paketsDone = 0;
    int32_t updateNumber = 0;
    String fileName;
    String versionHash = "0123456789abcdef0123456789abcdef";
    std::wstring errorText;
    int64_t totalBytes = 1;
    int64_t receivedBytes = 0;
    int64_t elapsedMs = 0;

private:
    std::vector<Step> mSteps;
    size_t mNext = 0;
    Step mCurrent{UpdaterState::Start};
};

// A window that remembers what the steps showed.
class RecordingView : public UpdaterWindowView {
public:
    void SetStatusText(const std::wstring& text) override { status = text; }
    void SetInfoText(const std::wstring& text) override { info = text; }
    void SetButtonText(const std::wstring& text) override { button = text; }
    void InvalidateProgress() override { ++invalidated; }
    void Close() override { ++closed; }

    std::wstring status;
    std::wstring info;
    std::wstring button;
    int invalidated = 0;
    int closed = 0;
};

class RecordingRunEnd : public UpdaterRunEnd {
public:
    void SetProgramToRun() override { ++programSet; }
    void RestartWithNewUpdater() override { ++restarts; }
    int programSet = 0;
    int restarts = 0;
};
