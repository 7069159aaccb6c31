/*
 * Drives the updater window from the update run. Each Step calls the run once, reads its state and
 * turns it into view texts, a check code, requests to the surrounding program, or closing.
 * Interactive runs keep stepping and show progress. Check mode closes at the first state that
 * decides the verdict. After Close, Step does nothing and WaitForStep only sleeps.
 */
#include "tools/updater/UpdaterWindowController.h"

#include "tools/updater/UpdaterLog.h"
#include "tools/updater/UpdaterMessageBox.h"
#include "tools/updater/UpdaterStrings.h"
#include "tools/updater/UpdaterWindowLayout.h"
#include "tools/updater/WideText.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// The states whose steps refresh the download display; Display uses it to tell whether the
// previous step already showed downloads.
bool IsDisplayState(UpdaterState state)
{
    return state == UpdaterState::VersionFile || state == UpdaterState::DownloadUpdater ||
           state == UpdaterState::DownloadPaket;
}

// Clears the step guard however the step ends.
class StepGuard {
public:
    // The destructor clears the flag on every exit path, an exception out of Run included, so
    // later steps are not locked out.
    explicit StepGuard(bool& flag) : mFlag(flag) { mFlag = true; }
    ~StepGuard() { mFlag = false; }

private:
    bool& mFlag;
};

} // namespace

// Sizes are cut to whole KB by integer division, so a 1023-byte package shows 0 KB.
std::wstring PaketStatusText(int paketCount, int64_t totalBytes, int paketNumber, const String& fileName,
                             int64_t paketSize)
{
    return UpdaterString(UpdaterStringId::Pakets) + L" " + std::to_wstring(paketCount) + L", " +
           std::to_wstring(totalBytes / 1024) + L" KB\n" + std::to_wstring(paketNumber) + L", " +
           WideText(fileName.View()) + L", " + std::to_wstring(paketSize / 1024) + L" KB";
}

std::wstring RemainingTimeText(int64_t s, int64_t total, int64_t received)
{
    int64_t remaining = s;
    // After 10 s with 250 of 1000 bytes: 10*1000/250 - 10 + 1 = 31, shown as 0:31. With nothing
    // received, the elapsed time is shown instead.
    if (received > 0)
        remaining = std::max<int64_t>(0, s * total / received - s + 1);
    const int64_t seconds = remaining % 60;
    std::wstring text = UpdaterString(UpdaterStringId::Remain) + L" " + std::to_wstring(remaining / 60) + L":" +
                        (seconds < 10 ? L"0" : L"") + std::to_wstring(seconds) + L"\n" +
                        std::to_wstring(received / 1024) + L" KB, ";
    // This is the average over all elapsed seconds, divided by at least 1 at second 0. 512000
    // bytes in 10 s is 51200 B/s, shown as 50 KB/s.
    const int64_t rate = received / std::max<int64_t>(1, s);
    if (rate > 2000)
        text += std::to_wstring(rate / 1024) + L" KB/s";
    else
        text += std::to_wstring(rate) + L" B/s";
    return text;
}

UpdaterWindowController::UpdaterWindowController(UpdateRun* run, bool interactive, UpdaterWindowView& view,
                                                 UpdaterRunEnd& end, std::FILE* output)
    : mRun(run), mInteractive(interactive), mView(view), mEnd(end), mOutput(output)
{
}

void UpdaterWindowController::ShowRunError(const std::wstring& text)
{
    std::wstring message = UpdaterString(UpdaterStringId::Error) + L"\n" + text;
    if (mInteractive)
        ShowUpdaterMessage(message, true);
    else
        LogWideError(message);
}

void UpdaterWindowController::Close()
{
    // The view is closed once, however many branches or Skip calls reach this.
    if (mClosed)
        return;
    mClosed = true;
    mView.Close();
}

void UpdaterWindowController::WriteVersionHash(const char* format)
{
    if (!mOutput)
        return;
    std::fprintf(mOutput, format, mRun->GetVersionHash().c_str());
    // Flushing puts each line into the stream at once instead of leaving it buffered.
    std::fflush(mOutput);
}

void UpdaterWindowController::Skip()
{
    if (mClosed)
        return;
    mEnd.SetProgramToRun();
    Close();
}

int UpdaterWindowController::ProgressFill(int width) const
{
    if (!mRun)
        return 0;
    return ProgressFillWidth(width, mRun->GetTotalBytes(), mRun->GetReceivedBytes());
}

void UpdaterWindowController::WaitForStep(int maxMs)
{
    // Without a run, or once closed, it sleeps the whole interval.
    if (mRun && !mClosed)
        mRun->WaitForStep(maxMs);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(maxMs));
}

void UpdaterWindowController::Step()
{
    // A call made while a step is running returns at once, as does any call after Close.
    if (mInStep || !mRun || mClosed)
        return;
    StepGuard guard(mInStep);

    // A true result ends the run here: any error is shown, and the button reads Play. In check
    // mode the code is Offline if the run stopped offline, else Error.
    if (mRun->Run()) {
        std::wstring error = mRun->GetErrorText();
        if (!error.empty())
            ShowRunError(error);
        if (mInteractive)
            mEnd.SetProgramToRun();
        else
            mCheckCode = mRun->GetState() == UpdaterState::Offline ? kCheckOffline : kCheckError;
        mView.SetButtonText(UpdaterString(UpdaterStringId::Play));
        Close();
        return;
    }

    const UpdaterState state = mRun->GetState();
    // A state counts as entered on the first step and whenever it differs from the last one. The
    // one-time actions below therefore happen once per state.
    const bool entered = !mHasLastState || state != mLastState;
    if (entered)
        UpdaterLog("state " + std::to_string(static_cast<int>(state)));

    switch (state) {
    case UpdaterState::Start:
    case UpdaterState::PaketInstalled:
        // In check mode, a run still at its start or just past an installed package gives no
        // verdict, so it ends as an error.
        if (!mInteractive) {
            mCheckCode = kCheckError;
            Close();
        }
        break;
    case UpdaterState::Offline:
        mCheckCode = kCheckOffline;
        if (mInteractive)
            mEnd.SetProgramToRun();
        Close();
        break;
    case UpdaterState::VersionFile:
        if (mInteractive)
            Display(state);
        break;
    case UpdaterState::VersionKnown:
        // Check mode ends here: packages still needed give kCheckPaketsNeeded, otherwise the hash
        // is printed and the run counts as up to date.
        if (!mInteractive) {
            if (mRun->ArePaketsNeeded()) {
                mCheckCode = kCheckPaketsNeeded;
            } else {
                WriteVersionHash("%s\n");
                mCheckCode = kCheckUpToDate;
            }
            Close();
        }
        break;
    case UpdaterState::DownloadUpdater:
        if (entered)
            mView.SetStatusText(UpdaterString(UpdaterStringId::NewUpdater));
        if (mInteractive) {
            Display(state);
        } else {
            mCheckCode = kCheckNewUpdater;
            Close();
        }
        break;
    case UpdaterState::UpdaterSaved:
        mCheckCode = kCheckError;
        // The surrounding program is asked to start the saved updater, and the window closes in
        // both modes.
        mEnd.RestartWithNewUpdater();
        Close();
        break;
    case UpdaterState::DownloadPaket:
        if (mInteractive) {
            Display(state);
        } else {
            mCheckCode = kCheckError;
            Close();
        }
        break;
    case UpdaterState::Done:
        if (entered) {
            mCheckCode = kCheckError;
            WriteVersionHash("set versionhash %s\n");
            if (mInteractive)
                mEnd.SetProgramToRun();
            Close();
        }
        break;
    case UpdaterState::Error:
        if (entered) {
            mCheckCode = kCheckError;
            ShowRunError(mRun->GetErrorText());
            if (mInteractive)
                mEnd.SetProgramToRun();
            Close();
        }
        break;
    }
    // This is recorded after every branch, also after Close, so the next step compares against
    // this state.
    mLastState = state;
    mHasLastState = true;
}

void UpdaterWindowController::Display(UpdaterState state)
{
    // The package line is set only on arriving from outside the display states, so moving among
    // them keeps the status set on entry.
    if ((!mHasLastState || !IsDisplayState(mLastState)) && mRun->HasDownloads())
        mView.SetStatusText(PaketStatusText(mRun->GetPaketCount(), mRun->GetTotalBytes(), mRun->GetPaketsDone() + 1,
                                            mRun->GetFileName(), mRun->GetFirstPaketSize()));
    if (state == UpdaterState::VersionFile) {
        std::wstring text = UpdaterString(UpdaterStringId::CheckingVersion) + L"\n";
        if (mRun->GetUpdateNumber() > 0)
            text += std::to_wstring(mRun->GetUpdateNumber());
        mView.SetStatusText(text);
    }
    const int64_t received = mRun->GetReceivedBytes();
    const int64_t total = std::max<int64_t>(0, mRun->GetTotalBytes());
    const int64_t second = mRun->GetElapsedMs() / 1000;
    // The info text and bar refresh once per whole elapsed second. The -1 start value lets second
    // 0 show too.
    if (second == mLastSecond)
        return;
    mLastSecond = second;
    mView.SetInfoText(RemainingTimeText(second, total, received));
    mView.InvalidateProgress();
}
