#pragma once

// The state of one update run.
enum class UpdaterState {
    Start = 0,           // nothing requested yet
    Offline = 1,         // downloads failed after all retries
    VersionFile = 2,     // waiting for a version file (the first or an older one of the chain)
    VersionKnown = 3,    // the download list is settled
    DownloadUpdater = 4, // a new updater program is needed (and, interactive, being downloaded)
    UpdaterSaved = 5,    // the new updater program is saved under a temporary name
    DownloadPaket = 6,   // the first package of the download list is being downloaded
    PaketInstalled = 7,  // that package was installed
    Done = 8,            // nothing (more) to download
    Error = 9,           // stopped; the error text says why
};
