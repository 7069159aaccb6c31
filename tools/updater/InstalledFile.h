#pragma once

#include "runtime/ProgramFile.h"

#include <cstddef>
#include <string_view>

// Paths of installed files as packages name them: relative, '/' between directories.
// IsProgramFile (runtime/ProgramFile.h) tells which are installed plain.

// The longest path an archive can hold.
inline constexpr size_t kMaxArchivePathLength = 122;

// A path that stays inside the installation: not empty, not absolute, no empty, "." or ".."
// component, no backslash or zero byte, at most kMaxArchivePathLength bytes.
bool IsSafeInstalledPath(std::string_view path);
