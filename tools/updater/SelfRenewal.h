#pragma once

#include "tools/updater/AttemptPause.h"

#include "runtime/String.h"

// Renewal of the updater program across three processes: the running updater saves a new
// program under a temporary name and starts it; the temporary updater puts a copy of itself in
// place of the updater file and starts that with -delete; the renewed updater deletes the
// temporary file.

// The file name part of a path as written on a command line: after its last '/' or '\'.
String OwnName(const String& path);

// True when the running program is not the updater file (names compared without regard to
// case): it is a freshly downloaded updater that has to replace the updater file.
bool NeedsRenewal(const String& ownName, const String& updaterName);

// How long the renewed updater waits for the temporary one to end and free its file.
struct RenewalTries {
    int attempts = 180;
    int pauseMs = 300;
    AttemptPause pause = {}; // waits out each pause; empty, it sleeps
};

// Deletes the temporary updater. Tries again only while the file still exists; a file that is
// already gone counts as deleted.
bool DeleteTemporaryUpdater(const String& file, const RenewalTries& tries);

// Puts a copy of the program ownPath in place of updaterFile: written to a temporary file in the
// same directory with mode 0755, flushed to disk and renamed over the target, so the updater file
// is never missing or half written and an old updater still running keeps its own file.
bool ReplaceUpdater(const String& ownPath, const String& updaterFile);
