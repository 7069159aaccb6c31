#pragma once

#include "runtime/Command.h"
#include "runtime/String.h"

#include <optional>
#include <string>
#include <vector>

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
// a required option is missing or empty (only -old_hashes may be empty), no mode is given, or
// help is asked for (-help, --help, -h); `problem` then says what is wrong (empty for help and
// for a command line without any option) and `options` may be partly filled.
bool ReadOptions(Command& command, UpdaterOptions& options, std::string& problem);
bool ReadOptions(Command& command, UpdaterOptions& options);

// The options of `command` that nothing read: every unused argument that begins with '-', but
// not -command and its value, which the watchdog runs at the end.
std::vector<String> UnknownOptions(const Command& command);

// What the program prints for -help and with a problem in its options.
extern const char kUpdaterUsage[];

// Appends the process's arguments (commandLine without its first token, the program) to text,
// each as a blank and the argument; an empty argument and one holding a blank or tab in double
// quotes, so that a restarted updater reads the same arguments.
void RebuildArguments(String& text, const String& commandLine);

// The server path of the first version file for an edition and endowment, each with every byte
// outside the unreserved set (letters, digits, '-', '.', '_', '~') percent-encoded, so that
// neither can change the request's path or query; none when the path would be longer than
// 255 bytes.
std::optional<String> VersionFilePath(const String& edition, const String& endowment);
