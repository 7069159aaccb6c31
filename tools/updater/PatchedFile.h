#pragma once

#include <cstddef>
#include <string_view>

// Writes one installed file relative to the working directory: scrambles `data` in place with
// the path as key unless it is a program (IsProgramFile), creates the missing directories and
// replaces the file atomically. True when every byte reached the disk.
bool WritePatchedFile(std::string_view path, void* data, size_t length);

// Writes bytes that are already in their installed form (scrambled or a program): a temporary
// file in the same directory, flushed to disk, then renamed over the target, so an interrupted
// update never leaves a truncated file and a running program keeps its old file. Programs get
// mode 0755, data files 0644. Logs nothing.
bool WriteInstalledFile(std::string_view path, const void* data, size_t length);

// Creates every directory named by a prefix of `path` that ends before a '/'. A failure other
// than an existing directory goes to the error box ("CreateDirectory " + directory). Always true.
bool CreateDirectories(std::string_view path);
