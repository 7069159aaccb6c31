#pragma once

#include <string>
#include <sys/types.h>

// The files the engine writes: the profile file and the system options.
namespace WritableFile {

// The environment variable that names the folder of the writable files (a development run's
// player folder, a test's temporary folder); it must be absolute.
constexpr const char* UserDirectoryVariable = "SKIRACE_USER_DIR";

// Where writable files live: the folder SKIRACE_USER_DIR names when it is set (created with mode
// 0700 as needed), else the installation folder when it is writable, else $XDG_DATA_HOME/skirace
// (default ~/.local/share/skirace), created with mode 0700 as needed.
std::string GetDirectory(const std::string& installation);

// Replaces the file at path with bytes so that a reader sees either the old or the new file,
// never a part: a temporary file of a unique name beside it (TemporaryFile, with mode), written,
// flushed to disk, then renamed over the old one. False, with a logged error, when any step
// fails, or when the file there is held (KeepAside); the old file then stays as it was.
bool SaveAtomically(const std::string& path, const std::string& bytes, mode_t mode);

// Renames a file that cannot be used to path + ".bad" (or ".bad.1" ... ".bad.99" when that is
// taken, else ".bad." + the UTC time + "." + a unique suffix) so that nothing of it is lost;
// returns the new name. When even that fails: empty, and the file is held, so that
// SaveAtomically never replaces it while it is there.
std::string KeepAside(const std::string& path);
// Whether the file at path could not be kept aside and is still there.
bool IsHeld(const std::string& path);

}
