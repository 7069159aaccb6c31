#pragma once

#include <cstddef>
#include <string_view>

// Writes one installed file relative to the working directory: scrambles `data` in place with
// the path as key unless it is a program (IsProgramFile), creates the missing directories and
// replaces the file atomically. True when every byte reached the disk.
bool WritePatchedFile(std::string_view path, void* data, size_t length);

// Writes bytes that are already in their installed form (scrambled or a program): a temporary
// file ".patch-XXXXXX" in the same directory, flushed to disk, then renamed over the target, so
// an interrupted update never leaves a truncated file and a running program keeps its old file.
// Programs get mode 0755, data files 0644. The folders on the way are opened one by one without
// following a symbolic link (missing ones are made), so nothing is written outside the
// installation through a linked folder: such a path fails. Logs nothing.
bool WriteInstalledFile(std::string_view path, const void* data, size_t length);

// Creates every directory named by a prefix of `path` that ends before a '/', never through a
// symbolic link. A failure other than an existing directory goes to the error box
// ("CreateDirectory " + directory). Always true.
bool CreateDirectories(std::string_view path);

// Removes, below the working directory (without following links to folders), the temporary files
// of WriteInstalledFile that an interrupted write left behind: regular files named ".patch-"
// and six letters or digits, nothing else. Each removal is logged. Returns how many went.
int RemovePatchLeftovers();
