#pragma once

#include "tools/updater/Paket.h"
#include "tools/updater/UpdaterState.h"
#include "tools/updater/VersionFile.h"
#include "tools/updater/VersionFileDecryption.h"

#include "runtime/Sha256.h"
#include "runtime/String.h"

#include <string>
#include <string_view>
#include <vector>

// What the version-file step asks of the download machinery. The updater implements it with its
// HTTP transfers; tests record the calls.
class UpdaterDownloads {
public:
    virtual ~UpdaterDownloads() = default;
    // Deletes the current download, if there is one.
    virtual void DropDownload() = 0;
    // Starts downloading `url` (host[:port]/path); it becomes the current download and the
    // run's current URL.
    virtual void Download(const String& url) = 0;
};

// The part of the updater's state that the version files decide.
struct UpdaterRun {
    UpdaterState state = UpdaterState::Start;
    bool interactive = true;     // false in check mode: nothing is downloaded
    bool checkOwnUpdater = true; // false with -nohash
    std::wstring errorText;
    String currentFileName;   // the program's own path, later the current download's file name
    String ownUpdaterHash;    // Sha256Hex of the running program; after a self-update test that
                              // found it outdated, the hash the new program must have
    String versionHash;       // 32 lowercase hex digits of the newest version file, once known
    String currentUrl;
    int32_t updateNumber = 0; // of the newest version file that needed its predecessor
    std::vector<VersionFile> chain;  // version files read in this run, newest first
    std::vector<Paket> downloadList; // in download order
    int paketCount = 0;
    LoadedPublicKey publicKey;
    // The walk along older version files reads at most this many files, the first included.
    int maxVersionFiles = 64;
    // Digests of the texts read in this walk: a file that comes again ends the walk.
    std::vector<Sha256Digest> filesRead;
};

// Consumes one decrypted version file (`text` up to its first zero byte): sets the version
// hash (first file only), parses, tests the own updater, and either asks for the previous
// version file or settles the download list. `first` is true for the first version file of a
// run and for a local file. The walk ends in Error ("Bad version chain! ...") at a file read
// before in this walk, at an older file whose update number is not below that of the file that
// named it, and where it would read more than `maxVersionFiles` files.
void CheckVersionFile(UpdaterRun& run, UpdaterDownloads& downloads, std::string_view text, bool first);

// A text that makes a request address unique: a millisecond tick and the two halves of a
// nanosecond counter (monotonic clock), each lowercase hex without leading zeros.
String MakeQueryString();
