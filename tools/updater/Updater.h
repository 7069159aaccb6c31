#pragma once

#include "tools/updater/GarArchive.h"
#include "tools/updater/ProxySettings.h"
#include "tools/updater/UpdaterPublicKey.h"
#include "tools/updater/UpdaterState.h"
#include "tools/updater/VersionCheck.h"

#include "runtime/String.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include "tools/updater/UpdaterStrings.h"

#include <optional>
#include <string>
#include <string_view>

class Transfer;

// The verdict of a non-interactive check; also the exit code of the check mode.
enum class CheckCode {
    UpToDate = 0,
    PaketsNeeded = 1,
    Error = 2,       // or not finished
    Offline = 3,
    StartFailed = 4,
    NewUpdater = 5,
};

// Largest downloads the updater accepts, body bytes; a longer answer fails the transfer.
inline constexpr int kVersionFileDownloadLimit = 1 << 20;
inline constexpr int kProgramDownloadLimit = 1 << 30; // the updater program and a package archive

// What the start-up hands to the one Updater of a process.
struct UpdaterSettings {
    String host;                 // the update server's host name; empty makes the run fail
    int port = 80;
    String programPath;          // the running program as written on its command line
    String versionFilePath;      // "/vqm9/versions/version.EDITION.ENDOWMENT.txt.bin"
    String localVersionFile;     // -local: the first version file from this plain file
    bool interactive = true;     // false in check mode: nothing is downloaded
    bool checkOwnUpdater = true; // false with -nohash
    std::string publicKeyText = UpdaterPublicKey; // the publisher's key (a deployment setting)
    int downloadLimit = kProgramDownloadLimit;    // the updater program and package archives
    int retryPauseMs = 100;      // each of the two pauses of a retry
    int maxVersionFiles = 64;    // version files one walk along the chain may read
    uint64_t archiveExpansionLimit = kArchiveExpansionLimit; // stated plain size per compressed byte
    EnvironmentReader environment = nullptr; // where the proxy variable is read; null: getenv
};

// One update run: fetches the newest version file, walks the chain of older ones, downloads a
// new updater program or the needed packages one after another and installs them. Its owner
// calls Run every 100 ms, or sooner when WaitForStep says the run has moved on, and reads the
// state and the progress figures between calls; nothing blocks except local work and the pauses
// of a retry. Used from one thread only.
class Updater : public UpdaterDownloads {
public:
    explicit Updater(const UpdaterSettings& settings);
    ~Updater() override;
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // One step; true when the run has stopped (Error, Offline, or a download that failed for
    // good), false when Run should be called again.
    virtual bool Run();
    // True when Run has something to do at once: the state moves on by itself, or the current
    // download has moved on since the last step. False while the download waits for the network
    // and in the final states.
    bool IsStepDue();
    // Waits on the calling thread until a step is due, at most maxMs: an owner that steps the
    // run every maxMs steps it as soon as its download has moved on.
    void WaitForStep(int maxMs);
    virtual UpdaterState GetState();
    // True when the download list is empty.
    virtual bool IsUpToDate();
    // The current file name: in state UpdaterSaved, the name the new updater program was saved
    // under (in the working directory).
    virtual String GetFileName();
    // 32 lowercase hex digits once the first version file is known, else empty.
    virtual String GetVersionHash();
    // The collected error messages.
    virtual std::wstring GetErrorText();
    // In state DownloadUpdater the current download's content length (1 without one); else the
    // sum of the package sizes of the run, at least 1. Bytes.
    virtual int64_t GetTotalBytes();
    // Bytes of the installed packages plus those the current download has received.
    virtual int64_t GetReceivedBytes();
    // Milliseconds since construction, up to the last Run.
    virtual uint32_t GetElapsedMs();

    // Packages counted for this run minus those still to download.
    int GetPaketsDone() const;
    int GetPaketCount() const { return mRun.paketCount; }
    const ProxySettings& GetProxy() const { return mProxy; }
    const UpdaterRun& GetRun() const { return mRun; }

    // The version-file step (VersionCheck.h) on this run.
    void CheckVersionFile(std::string_view text, bool first);

    // UpdaterDownloads
    void DropDownload() override;
    // Starts the download of host[:port]/path; it becomes the current download. On a malformed
    // address the state becomes Error and there is no current download.
    void Download(const String& url) override;

private:
    enum Response { Accept = 0, Retried = 1, Stopped = 2 };
    Response CheckResponse();
    // Advances the running download: nothing once its answer can be used, else the step's result
    // (false while it runs; after a missing download, a retry or a stop, whether the step is over).
    std::optional<bool> AdvanceDownload(UpdaterStringId missingText, void (Updater::*retry)());
    void RetryCurrentDownload();
    bool RetryDownload();
    void StartNextPaket();
    bool InstallPaket();
    bool StepVersionFile();
    bool StepDownloadUpdater();
    bool StepDownloadPaket();
    void Fail(const std::wstring& text);

    UpdaterSettings mSettings;
    UpdaterRun mRun;
    ProxySettings mProxy;
    std::unique_ptr<Transfer> mDownload;
    int mAnswerLimit = 0;     // of the current download, body bytes
    bool mLocalRead = false;  // the local version file has been taken
    int mVersionFileCount = 0;
    int64_t mTotalBytes = 1;
    int64_t mReceivedBytes = 0;
    std::chrono::steady_clock::time_point mStartTick;
    std::chrono::steady_clock::time_point mCurrentTick;
};

// The verdict of a non-interactive check after a step: none while the check must go on (states
// Start and VersionFile). `stepStopped` is Run's result.
std::optional<CheckCode> CheckVerdict(Updater& updater, bool stepStopped);

// The process-wide count of download retries: at most six per process (the first three with
// the proxy, the next three without), never reset by the program. Tests reset it.
int GetDownloadRetryCount();
void ResetDownloadRetriesForTesting();

// Splits host[:port]/path; false when there is no '/', the host is empty or the port is not a
// decimal number from 1 to 65535.
bool SplitDownloadUrl(std::string_view url, String& host, int& port, String& path);
