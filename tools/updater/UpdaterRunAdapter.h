/*
 * Forwards every UpdateRun call to one Updater, so the window and the check loop see only the
 * interface. Only ArePaketsNeeded, HasDownloads and GetFirstPaketSize compute anything, and they
 * work from the run's download list.
 */
#pragma once

#include "tools/updater/UpdateRun.h"
#include "tools/updater/Updater.h"

// The program's update run: the Updater, as the window and the check loop see it.
class UpdaterRunAdapter : public UpdateRun {
public:
    explicit UpdaterRunAdapter(const UpdaterSettings& settings) : mUpdater(settings) {}

    bool Run() override { return mUpdater.Run(); }
    bool IsStepDue() const override { return mUpdater.IsStepDue(); }
    void WaitForStep(int maxMs) override { mUpdater.WaitForStep(maxMs); }
    UpdaterState GetState() const override { return mUpdater.GetState(); }
    // Packages count as needed while any download is listed or the Updater reports a positive
    // package count. An empty list with count 0 gives false.
    bool ArePaketsNeeded() const override { return HasDownloads() || mUpdater.GetPaketCount() > 0; }
    bool HasDownloads() const override { return !mUpdater.GetRun().downloadList.empty(); }
    int32_t GetFirstPaketSize() const override
    {
        const auto& list = mUpdater.GetRun().downloadList;
        // An empty list gives 0 instead of reading front() of an empty container.
        return list.empty() ? 0 : list.front().size;
    }
    int GetPaketCount() const override { return mUpdater.GetPaketCount(); }
    int GetPaketsDone() const override { return mUpdater.GetPaketsDone(); }
    int32_t GetUpdateNumber() const override { return mUpdater.GetRun().updateNumber; }
    String GetFileName() const override { return mUpdater.GetFileName(); }
    String GetVersionHash() const override { return mUpdater.GetVersionHash(); }
    std::wstring GetErrorText() const override { return mUpdater.GetErrorText(); }
    int64_t GetTotalBytes() const override { return mUpdater.GetTotalBytes(); }
    int64_t GetReceivedBytes() const override { return mUpdater.GetReceivedBytes(); }
    int64_t GetElapsedMs() const override { return mUpdater.GetElapsedMs(); }

private:
    // The Updater's getters are not const; reading them changes nothing.
    mutable Updater mUpdater;
};
