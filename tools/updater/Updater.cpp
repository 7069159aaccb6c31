/*
 * Drives one update run as a state machine over mRun.state, one step per Run call. Start builds
 * the version file request. VersionFile reads or downloads and decrypts each version file and
 * hands its text with mRun to the free CheckVersionFile. VersionKnown totals the package list, and
 * then each package is downloaded, size-checked, unscrambled in place and unpacked until the list
 * is empty. All downloads go through the single Transfer in mDownload. AdvanceDownload and
 * CheckResponse make the accept, retry or stop decision, and RetryDownload spends one retry budget
 * shared by the whole process.
 */
#include "tools/updater/Updater.h"

#include "tools/updater/InstalledFile.h"
#include "tools/updater/PatchedFile.h"
#include "tools/updater/UpdaterLog.h"
#include "tools/updater/UpdaterStrings.h"
#include "tools/updater/VersionFileDecryption.h"
#include "tools/updater/WideText.h"

#include "runtime/Scramble.h"
#include "runtime/Sha256.h"
#include "runtime/Transfer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Every retry of the process counts against one budget, whichever download it was for.
int gRetryCount = 0;

// Room for the status line and headers on top of a download's body limit.
constexpr int kHeaderAllowance = 64 * 1024;

// The raw answer of a refused download goes to the log; its beginning says enough.
constexpr size_t kLoggedAnswerLimit = 4096;

// Reads the whole file, appending to text. opened tells a missing file apart from a read error. A
// file larger than kVersionFileDownloadLimit also fails with opened set, so it is reported as a
// read error.
bool ReadLocalFile(const String& path, std::string& text, bool& opened)
{
    opened = false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    opened = true;
    char piece[4096];
    size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) {
        text.append(piece, got);
        if (text.size() > size_t(kVersionFileDownloadLimit)) {
            std::fclose(file);
            return false;
        }
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

} // namespace

// Splits host[:port]/path: "example.org:8080/v/list" gives host "example.org", port 8080 and path
// "/v/list". Without a colon the port is 80, and the path keeps its leading slash. A missing
// slash, an empty host, or a port that is not wholly a number from 1 to 65535 returns false.
bool SplitDownloadUrl(std::string_view url, String& host, int& port, String& path)
{
    const size_t slash = url.find('/');
    if (slash == std::string_view::npos)
        return false;
    std::string_view hostPart = url.substr(0, slash);
    port = 80;
    const size_t colon = hostPart.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view portText = hostPart.substr(colon + 1);
        int value = 0;
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        if (error != std::errc() || end != portText.data() + portText.size() || value < 1 || value > 65535)
            return false;
        port = value;
        hostPart = hostPart.substr(0, colon);
    }
    if (hostPart.empty())
        return false;
    host = String(hostPart);
    path = String(url.substr(slash));
    return true;
}

int GetDownloadRetryCount()
{
    return gRetryCount;
}

void ResetDownloadRetriesForTesting()
{
    gRetryCount = 0;
}

Updater::Updater(const UpdaterSettings& settings)
    : mSettings(settings), mStartTick(std::chrono::steady_clock::now()), mCurrentTick(mStartTick)
{
    mRun.interactive = settings.interactive;
    mRun.checkOwnUpdater = settings.checkOwnUpdater;
    mRun.maxVersionFiles = settings.maxVersionFiles;
    mRun.currentFileName = settings.programPath;
    // The run's updater hash starts as the digest of the running program. StepDownloadUpdater
    // later compares a downloaded updater with whatever this field holds at that time.
    mRun.ownUpdaterHash = Sha256Hex(Sha256File(settings.programPath.c_str()));
    mProxy = ReadProxySettings(settings.environment);
    if (mProxy.enabled)
        UpdaterLog("proxy " + mProxy.host.Std() + ":" + std::to_string(mProxy.port));
}

Updater::~Updater() = default;

UpdaterState Updater::GetState()
{
    return mRun.state;
}

bool Updater::IsUpToDate()
{
    return mRun.downloadList.empty();
}

String Updater::GetFileName()
{
    return mRun.currentFileName;
}

String Updater::GetVersionHash()
{
    return mRun.versionHash;
}

std::wstring Updater::GetErrorText()
{
    return mRun.errorText;
}

int64_t Updater::GetTotalBytes()
{
    // The total is never below 1, so a progress fraction can divide by it. While the updater
    // itself downloads, the total is that transfer's announced length.
    if (mRun.state == UpdaterState::DownloadUpdater)
        return mDownload ? std::max<int64_t>(mDownload->GetContentLength(), 1) : 1;
    return std::max<int64_t>(mTotalBytes, 1);
}

int64_t Updater::GetReceivedBytes()
{
    return mReceivedBytes + (mDownload ? mDownload->GetReceivedBytes() : 0);
}

uint32_t Updater::GetElapsedMs()
{
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(mCurrentTick - mStartTick).count());
}

int Updater::GetPaketsDone() const
{
    // paketCount grows in VersionKnown, and each installed package leaves the front of the list,
    // so the difference counts the packages finished.
    return mRun.paketCount - static_cast<int>(mRun.downloadList.size());
}

void Updater::CheckVersionFile(std::string_view text, bool first)
{
    ::CheckVersionFile(mRun, *this, text, first);
}

void Updater::DropDownload()
{
    mDownload.reset();
}

void Updater::Download(const String& url)
{
    // The old transfer goes first, so a URL that cannot be used leaves mDownload empty, and the
    // next step reports the missing transfer.
    mDownload.reset();
    if (url.IsEmpty()) {
        Fail(L"Couldn't download URL: no url.\n");
        return;
    }
    mRun.currentUrl = url;
    UpdaterLog("download " + url.Std());
    String host, path;
    int port = 80;
    if (!SplitDownloadUrl(url.View(), host, port, path)) {
        Fail(L"Couldn't download URL: bad format.\n" + WideText(url.View()));
        return;
    }
    // Version files get the fixed limit and everything else the configured one. The transfer may
    // take kHeaderAllowance more for headers, while CheckResponse holds the body to mAnswerLimit.
    const int limit = mRun.state == UpdaterState::VersionFile || mRun.state == UpdaterState::Start
                          ? kVersionFileDownloadLimit
                          : mSettings.downloadLimit;
    mAnswerLimit = limit;
    mDownload = std::make_unique<Transfer>(host, port, path, String(), mProxy.enabled ? mProxy.host : String(),
                                           mProxy.enabled ? mProxy.port : 0, limit + kHeaderAllowance);
}

void Updater::Fail(const std::wstring& text)
{
    mRun.errorText = text;
    mRun.state = UpdaterState::Error;
}

bool Updater::RetryDownload()
{
    // With the budget at 0, 1 or 2 the proxy setting is kept. At 3, 4 or 5 the proxy is switched
    // off for the rest of the run. The seventh call finds 6 and ends the run as offline.
    if (gRetryCount >= 6) {
        UpdaterLog("offline");
        mRun.state = UpdaterState::Offline;
        return false;
    }
    if (gRetryCount >= 3)
        mProxy.enabled = false;
    ++gRetryCount;
    UpdaterLog(mProxy.enabled ? "retry with proxy" : "retry without proxy");
    mDownload.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(mSettings.retryPauseMs));
    Transfer::ReleaseConnection();
    std::this_thread::sleep_for(std::chrono::milliseconds(mSettings.retryPauseMs));
    return true;
}

Updater::Response Updater::CheckResponse()
{
    const char* body = mDownload->GetBody();
    bool retry = mDownload->IsFailed() || !body;
    if (!retry && mDownload->GetContentLength() > mAnswerLimit)
        retry = true; // past the cap: a failed download like any other
    // A transfer that ended without failing but brought no body leaves the NoData text, which
    // stays if the retries run out.
    if (!mDownload->IsFailed() && !body)
        mRun.errorText = UpdaterString(UpdaterStringId::NoData);
    if (!retry) {
        const int status = mDownload->GetStatusCode();
        if (status == 200) {
            const int length = mDownload->GetContentLength();
            // A 200 answer whose body starts with "<!DOCTYPE" is an HTML page, not the requested
            // file, and it stops the run instead of being retried.
            if (length >= 9 && std::string_view(body, 9) == "<!DOCTYPE") {
                Fail(UpdaterString(UpdaterStringId::NoData));
                return Stopped;
            }
            return Accept;
        }
        mRun.errorText = L"Server did not have the file:\n" + WideText(mRun.currentUrl.View()) + L"\nHTTP " +
                         std::to_wstring(status);
        // A real HTTP status other than 200 stops the run and logs at most kLoggedAnswerLimit
        // bytes of the raw answer. A status of 0 or less falls through to a retry, with the
        // message kept.
        if (status > 0) {
            mRun.state = UpdaterState::Error;
            const char* raw = mDownload->GetData();
            if (raw) {
                const std::string_view answer(raw);
                UpdaterLog(answer.substr(0, kLoggedAnswerLimit));
            }
            return Stopped;
        }
    }
    return RetryDownload() ? Retried : Stopped;
}

// Returns true when this step stopped the run, either by an error or by the retries running out.
// Calls in Offline, UpdaterSaved or Done return false, and calls in Error return true.
bool Updater::Run()
{
    mCurrentTick = std::chrono::steady_clock::now();
    switch (mRun.state) {
    case UpdaterState::Start:
        if (mSettings.host.IsEmpty()) {
            mRun.state = UpdaterState::Error;
            return true;
        }
        // A write that was cut short (the updater was killed) may have left its temporary file.
        if (mSettings.interactive)
            RemovePatchLeftovers();
        mRun.state = UpdaterState::VersionFile;
        if (mSettings.localVersionFile.IsEmpty()) {
            // The first version file is requested with the query string; the local-file branch
            // stores the same address without it.
            Download(mSettings.host + ":" + String(std::to_string(mSettings.port)) + mSettings.versionFilePath +
                     "?" + MakeQueryString());
        } else {
            // Older version files of the chain come from the server's version directory.
            mRun.currentUrl = mSettings.host + ":" + String(std::to_string(mSettings.port)) + mSettings.versionFilePath;
        }
        return mRun.state == UpdaterState::Error;
    case UpdaterState::VersionFile:
        return StepVersionFile();
    case UpdaterState::VersionKnown:
        // Sizes come from the package list. The count is added to whatever was counted before, and
        // GetPaketsDone works from that sum.
        mTotalBytes = 0;
        for (const Paket& paket : mRun.downloadList)
            mTotalBytes += paket.size;
        mRun.paketCount += static_cast<int>(mRun.downloadList.size());
        StartNextPaket();
        return mRun.state == UpdaterState::Error;
    case UpdaterState::DownloadUpdater:
        return StepDownloadUpdater();
    case UpdaterState::DownloadPaket:
        return StepDownloadPaket();
    case UpdaterState::PaketInstalled:
        StartNextPaket();
        return mRun.state == UpdaterState::Error;
    case UpdaterState::Offline:
    case UpdaterState::UpdaterSaved:
    case UpdaterState::Done:
        return false;
    case UpdaterState::Error:
    default:
        return true;
    }
}

bool Updater::IsStepDue()
{
    switch (mRun.state) {
    case UpdaterState::Start:
    case UpdaterState::VersionKnown:
    case UpdaterState::PaketInstalled:
        return true;
    case UpdaterState::VersionFile:
        // An unread local version file is due at once. After that the step waits for the transfer
        // as the download states do. Having no transfer at all also counts as due, so the step can
        // report it.
        if (!mSettings.localVersionFile.IsEmpty() && !mLocalRead)
            return true;
        [[fallthrough]];
    case UpdaterState::DownloadUpdater:
    case UpdaterState::DownloadPaket:
        return !mDownload || mDownload->IsUpdateDue();
    default:
        return false;
    }
}

void Updater::WaitForStep(int maxMs)
{
    if (IsStepDue())
        return;
    if (mDownload)
        mDownload->WaitForProgress(maxMs);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(maxMs));
}

bool Updater::StepVersionFile()
{
    // The local file is read only once, on the first VersionFile step, and it counts as the first
    // version file.
    if (!mSettings.localVersionFile.IsEmpty() && !mLocalRead) {
        mLocalRead = true;
        std::string text;
        bool opened = false;
        if (!ReadLocalFile(mSettings.localVersionFile, text, opened)) {
            Fail((opened ? L"read error from local file: " : L"local file not found: ") +
                 WideText(mSettings.localVersionFile.View()));
            return true;
        }
        // Taken as plain text: the option serves tests with an unencrypted file.
        CheckVersionFile(text, true);
        ++mVersionFileCount;
        return mRun.state == UpdaterState::Error;
    }
    if (std::optional<bool> finished = AdvanceDownload(UpdaterStringId::NoConnection, &Updater::RetryCurrentDownload))
        return *finished;
    std::wstring reason;
    std::optional<std::string> text;
    // The public key is loaded on the first downloaded version file and kept for the rest of the
    // chain.
    if (!mRun.publicKey.IsLoaded() && LoadPublicKey(mRun.publicKey, mSettings.publicKeyText) != 0)
        reason = L"bad key to decrypt data";
    else
        text = DecryptVersionFile(mDownload->GetBody(), size_t(mDownload->GetContentLength()), mRun.publicKey, reason);
    if (!text) {
        LogWideError(reason);
        Fail(L"no data decrypted");
        return true;
    }
    CheckVersionFile(*text, mVersionFileCount == 0);
    ++mVersionFileCount;
    return mRun.state == UpdaterState::Error;
}

// Shared start of the download steps. It returns true or false as the step's result when the
// transfer is missing, still running, retried or stopped. nullopt means an accepted body is ready
// in mDownload. A retry restarts the download through the given member and ends the step as
// stopped only if that set Error.
std::optional<bool> Updater::AdvanceDownload(UpdaterStringId missingText, void (Updater::*retry)())
{
    if (!mDownload) {
        Fail(UpdaterString(missingText));
        return true;
    }
    if (!mDownload->Update())
        return false;
    switch (CheckResponse()) {
    case Retried:
        (this->*retry)();
        return mRun.state == UpdaterState::Error;
    case Stopped:
        return true;
    case Accept:
        break;
    }
    return std::nullopt;
}

void Updater::RetryCurrentDownload()
{
    // Download takes the address by reference and replaces currentUrl: pass a copy.
    const String url = mRun.currentUrl;
    Download(url);
}

bool Updater::StepDownloadUpdater()
{
    if (std::optional<bool> finished = AdvanceDownload(UpdaterStringId::FailDownUpdater, &Updater::RetryCurrentDownload))
        return *finished;
    const int length = mDownload->GetContentLength();
    // The body is copied before the transfer is dropped, since it lives in the transfer's buffer.
    std::vector<char> program(mDownload->GetBody(), mDownload->GetBody() + length);
    mDownload.reset();
    // Only the program the version file names may be saved and later started.
    if (Sha256Hex(Sha256Buffer(program.data(), program.size())) != mRun.ownUpdaterHash) {
        mRun.errorText += UpdaterString(UpdaterStringId::FailDownUpdater);
        mRun.state = UpdaterState::Error;
        return true;
    }
    // The saved name is the query string, an underscore and the current file name. A name that
    // fails IsSafeInstalledPath or contains a '/' is refused, so it cannot point into a subfolder.
    const String name = MakeQueryString() + "_" + mRun.currentFileName;
    if (!IsSafeInstalledPath(name.View()) || name.View().find('/') != std::string_view::npos ||
        !WritePatchedFile(name.View(), program.data(), program.size())) {
        mRun.errorText += UpdaterString(UpdaterStringId::FailFileUpdate) + WideText(name.View());
        mRun.state = UpdaterState::Error;
        return true;
    }
    mRun.currentFileName = name;
    mRun.state = UpdaterState::UpdaterSaved;
    return false;
}

bool Updater::StepDownloadPaket()
{
    // A retry goes through StartNextPaket, which downloads the front package again because it is
    // still listed.
    if (std::optional<bool> finished = AdvanceDownload(UpdaterStringId::NoConnection, &Updater::StartNextPaket))
        return *finished;
    // The state is set before installing, so on success the next Run call starts the following
    // package.
    mRun.state = UpdaterState::PaketInstalled;
    if (!InstallPaket()) {
        mRun.state = UpdaterState::Error;
        mDownload.reset();
        return true;
    }
    // The length is read before the transfer is dropped, and only then does the package leave the
    // list.
    mReceivedBytes += mDownload->GetContentLength();
    mDownload.reset();
    mRun.downloadList.erase(mRun.downloadList.begin());
    return false;
}

void Updater::StartNextPaket()
{
    if (mRun.downloadList.empty()) {
        mRun.state = UpdaterState::Done;
        return;
    }
    mRun.state = UpdaterState::DownloadPaket;
    // The URL's file name becomes the current name. It keys the unscrambling in InstallPaket and
    // names the archive in messages.
    mRun.currentFileName = UrlFileName(mRun.downloadList.front());
    Download(mRun.downloadList.front().url);
}

bool Updater::InstallPaket()
{
    UpdaterLog("paket " + mRun.currentFileName.Std());
    if (!mDownload) {
        mRun.errorText = L"Nothing to save.\n";
        return false;
    }
    const char* body = mDownload->GetBody();
    const int length = mDownload->GetContentLength();
    if (!body || length == 0) {
        mRun.errorText = L"no data to save.\n" + WideText(mRun.currentFileName.View());
        return false;
    }
    // The signed version file states the archive's size: anything else is not the published
    // archive, and is neither unscrambled nor decompressed.
    const Paket& paket = mRun.downloadList.front();
    // A listed size of 0 skips this check.
    if (paket.size > 0 && length != paket.size) {
        mRun.errorText = L"The package's size differs from the version file's: " + std::to_wstring(length) +
                         L" bytes received, " + std::to_wstring(paket.size) + L" listed.\nArchive: " +
                         WideText(mRun.currentFileName.View());
        return false;
    }
    // The body lives in the transfer's own buffer; unscrambling it there spares a copy of up
    // to a whole archive.
    char* archive = const_cast<char*>(body);
    // Unscrambled in place, with the package's file name as the key.
    Scramble(mRun.currentFileName.View(), archive, size_t(length));
    if (!UnpackArchive(archive, size_t(length), mRun.errorText, &paket, kArchivePlainSizeLimit,
                       mSettings.archiveExpansionLimit)) {
        mRun.errorText += L"\nArchive: " + WideText(mRun.currentFileName.View());
        return false;
    }
    return true;
}

// Maps the state after a check step to a check-mode verdict. It gives nullopt while version files
// are still being read, PaketsNeeded when packages are listed or were counted, and NewUpdater in
// the updater download state. Done, the package states and anything else give Error.
std::optional<CheckCode> CheckVerdict(Updater& updater, bool stepStopped)
{
    const UpdaterState state = updater.GetState();
    // A stopped step is Offline only when the retries ran out; any other stop is an error.
    if (stepStopped)
        return state == UpdaterState::Offline ? CheckCode::Offline : CheckCode::Error;
    switch (state) {
    case UpdaterState::Start:
    case UpdaterState::VersionFile:
        return std::nullopt;
    case UpdaterState::Offline:
        return CheckCode::Offline;
    case UpdaterState::VersionKnown:
        return !updater.IsUpToDate() || updater.GetPaketCount() > 0 ? CheckCode::PaketsNeeded : CheckCode::UpToDate;
    case UpdaterState::DownloadUpdater:
        return CheckCode::NewUpdater;
    default:
        return CheckCode::Error;
    }
}
