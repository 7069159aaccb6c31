#pragma once

#include "tools/updater/UpdateRun.h"

#include <cstdint>
#include <cstdio>
#include <string>

// What a step may ask of the program around the window.
class UpdaterRunEnd {
public:
    virtual ~UpdaterRunEnd() = default;
    // The -execute program is to be started once the run has finished.
    virtual void SetProgramToRun() = 0;
    // The saved new updater is to be started in place of the game.
    virtual void RestartWithNewUpdater() = 0;
};

// What a step changes in the window.
class UpdaterWindowView {
public:
    virtual ~UpdaterWindowView() = default;
    virtual void SetStatusText(const std::wstring& text) = 0;
    virtual void SetInfoText(const std::wstring& text) = 0;
    virtual void SetButtonText(const std::wstring& text) = 0;
    // The progress bar is to be drawn again.
    virtual void InvalidateProgress() = 0;
    // Destroys the window, which ends the run.
    virtual void Close() = 0;
};

// The window's logic: its 100 ms timer step over the update run (stepped sooner when the run's
// download moves on), the texts it shows, the button and the check code that becomes the exit
// code. In check mode the window stays hidden and the
// same steps end at the first verdict.
class UpdaterWindowController {
public:
    // `run` may be null (nothing to step); `output` receives the version hash lines.
    UpdaterWindowController(UpdateRun* run, bool interactive, UpdaterWindowView& view, UpdaterRunEnd& end,
                            std::FILE* output);

    // The timer step.
    void Step();
    // True when the run could take its next step at once (its download moved on); the loop then
    // steps without waiting out the timer.
    bool IsStepDue() const { return mRun && !mClosed && mRun->IsStepDue(); }
    // Waits until a step is due, at most maxMs (the timer's interval).
    void WaitForStep(int maxMs);
    // The button: the run ends and the game is started once it has finished.
    void Skip();

    int GetCheckCode() const { return mCheckCode; }
    bool IsClosed() const { return mClosed; }
    // The filled part of a progress bar `width` pixels wide.
    int ProgressFill(int width) const;

private:
    void ShowRunError(const std::wstring& text);
    void Close();
    void Display(UpdaterState state);
    void WriteVersionHash(const char* format);

    UpdateRun* mRun;
    bool mInteractive;
    UpdaterWindowView& mView;
    UpdaterRunEnd& mEnd;
    std::FILE* mOutput;
    int mCheckCode = kCheckError;
    bool mInStep = false;
    bool mClosed = false;
    bool mHasLastState = false;
    UpdaterState mLastState = UpdaterState::Start;
    int64_t mLastSecond = -1;
};

// The status line while packages download: "Pakets 5, 2048 KB\n3, name, 512 KB".
std::wstring PaketStatusText(int paketCount, int64_t totalBytes, int paketNumber, const String& fileName,
                             int64_t paketSize);
// The info text: the remaining time, what has arrived and the transfer rate.
std::wstring RemainingTimeText(int64_t elapsedSeconds, int64_t totalBytes, int64_t receivedBytes);
