#pragma once

#include "runtime/Command.h"
#include "runtime/String.h"

// What the command line asks the updater to do. The first mode switch present decides, in the
// order -hash, -check, -execute, -release, -install; later ones are not read.
enum class UpdaterMode {
    None,
    Hash,    // print SHA-256 digests of the files named on the command line
    Check,   // silent check, verdict as exit code
    Execute, // interactive update, then start the program as the watchdog child "game"
    Release, // write the packages, hash list and version file of a new build
    Install, // unpack a local package archive
};

struct UpdaterOptions {
    String ownPath; // the first argument that is no option: the running program as it was started
    UpdaterMode mode = UpdaterMode::None;
    String language;
    String edition;
    String endowment;
    String executeProgram;
    // Release inputs; source and target end in a directory separator.
    String oldVersion;
    String oldHashes;
    String newVersion;
    String newHashes;
    String source;
    String target;
    String tag;
    String url;
    String deleteFile;        // a temporary updater to delete at start (interactive only)
    bool test = false;        // use the test update server
    String localVersionFile;  // take the first version file from this plain file
    bool noHash = false;      // skip the own-updater hash test
    String updaterName = "updater.exe";

    // False in check mode: nothing is downloaded and nothing is shown.
    bool IsInteractive() const { return mode != UpdaterMode::Check; }
};

// Reads every option from `command`, which keeps track of what was consumed, so that the hash
// and install modes can take their file arguments from it afterwards. False when the own path or
// a required option is missing or no mode is given; `options` may then be partly filled.
bool ReadOptions(Command& command, UpdaterOptions& options);

// Appends the process's arguments (commandLine without its first token, the program) to text,
// each as a blank and the argument; an empty argument and one holding a blank or tab in double
// quotes, so that a restarted updater reads the same arguments.
void RebuildArguments(String& text, const String& commandLine);

// The server path of the first version file for an edition and endowment (at most 255 bytes).
String VersionFilePath(const String& edition, const String& endowment);
