/*
 * Walks version files from the newest release back to the installed one, then settles the packages
 * to download. Each call either requests the previous file and returns with the state unchanged,
 * or ends the walk by setting a state. The caller feeds each downloaded text back in. run.chain
 * and run.filesRead carry the walk between calls.
 */
#include "tools/updater/VersionCheck.h"

#include "tools/updater/UpdaterLog.h"

#include "runtime/HexText.h"
#include "runtime/Md5.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// The package of a release that brings the release before it up to date: its patch.
const Paket* PatchOf(const VersionFile& file)
{
    // Packages are numbered in file order, so index 0 is in front of whichever list holds it;
    // either way the result is the file's first package.
    if (!file.needed.empty() && file.needed.front().index == 0)
        return &file.needed.front();
    if (!file.installed.empty())
        return &file.installed.front();
    return nullptr;
}

} // namespace

void CheckVersionFile(UpdaterRun& run, UpdaterDownloads& downloads, std::string_view text, bool first)
{
    text = text.substr(0, text.find('\0'));
    if (first && !text.empty()) {
        uint8_t digest[16];
        // Only the first file, the newest release, yields the version hash: the hex of its
        // ModifiedMD5 digest.
        ModifiedMD5(digest, text.data(), text.size());
        run.versionHash = BinToHex(digest, sizeof digest);
    }

    // A server could answer every request of the walk with the same signed file, or send it
    // round a loop of genuine files: the walk must come to an end by itself.
    const auto badChain = [&run](const std::wstring& reason) {
        run.errorText = L"Bad version chain! (" + reason + L")";
        run.state = UpdaterState::Error;
    };
    const Sha256Digest digest = Sha256Buffer(text.data(), text.size());
    if (std::find(run.filesRead.begin(), run.filesRead.end(), digest) != run.filesRead.end()) {
        UpdaterLog("version file read twice");
        return badChain(L"a file came twice");
    }
    run.filesRead.push_back(digest);

    VersionFile file = VersionFile::Parse(text);
    UpdaterLog("version " + std::to_string(file.updateNumber));
    if (file.error) {
        run.errorText = file.errorText;
        run.state = UpdaterState::Error;
        return;
    }
    // Update numbers must fall strictly along the walk: a file 12 that names one numbered 12 or 13
    // ends it.
    if (!run.chain.empty() && file.updateNumber >= run.chain.back().updateNumber)
        return badChain(L"update number " + std::to_wstring(file.updateNumber) + L" not below " +
                        std::to_wstring(run.chain.back().updateNumber));

    // In check mode an outdated updater only sets the state. Interactively, the expected hash and
    // file name become the new updater's before its download starts.
    if (first && run.checkOwnUpdater && run.ownUpdaterHash != file.updaterHash) {
        downloads.DropDownload();
        run.state = UpdaterState::DownloadUpdater;
        if (run.interactive) {
            run.ownUpdaterHash = file.updaterHash;
            run.currentFileName = file.updaterFileName;
            downloads.Download(file.updaterUrl);
        }
        return;
    }

    downloads.DropDownload();

    if (file.needed.empty()) {
        // This release is installed: every newer release read before it contributes its patch,
        // the oldest first.
        for (const VersionFile& newer : run.chain) {
            if (const Paket* patch = PatchOf(newer))
                run.downloadList.insert(run.downloadList.begin(), *patch);
        }
        run.state = UpdaterState::VersionKnown;
        return;
    }

    run.chain.push_back(file);
    if (!file.previousFile.IsEmpty() && file.updateNumber != 0) {
        if (run.interactive) {
            // The chain already holds this file, so with 64 allowed, the 64th file may not request
            // a 65th.
            if (static_cast<int>(run.chain.size()) >= run.maxVersionFiles)
                return badChain(L"more than " + std::to_wstring(run.maxVersionFiles) + L" files");
            run.updateNumber = file.updateNumber;
            const std::string& current = run.currentUrl.Std();
            const size_t slash = current.rfind('/');
            // The previous file lies beside the current one: host/dir/v12 leads to
            // host/dir/<previous>?<query>.
            const std::string directory = slash == std::string::npos ? std::string() : current.substr(0, slash);
            downloads.Download(String(directory + "/" + file.previousFile.Std() + "?" + MakeQueryString().Std()));
            return;
        }
        // Check mode does not follow the chain; this file's needed count is enough.
        run.paketCount = static_cast<int>(file.needed.size());
        run.state = UpdaterState::VersionKnown;
        return;
    }

    // The walk ended at a file without a predecessor, so everything the newest file needs is
    // downloaded.
    const VersionFile& newest = run.chain.front();
    run.downloadList.insert(run.downloadList.end(), newest.needed.begin(), newest.needed.end());
    run.state = UpdaterState::VersionKnown;
}

String MakeQueryString()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t nanoseconds = uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
    const uint32_t tickMs = static_cast<uint32_t>(nanoseconds / 1000000u);
    char text[32];
    // Each value has at most eight hex digits, so 24 characters and the zero fit in 32.
    std::snprintf(text, sizeof text, "%x%x%x", tickMs, static_cast<uint32_t>(nanoseconds),
                  static_cast<uint32_t>(nanoseconds >> 32));
    return String(text);
}
