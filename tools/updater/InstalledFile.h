#pragma once

#include "runtime/ProgramFile.h"

#include <cstddef>
#include <string_view>

// Paths of installed files as packages name them: relative, '/' between directories.
// IsProgramFile (runtime/ProgramFile.h) tells which are installed plain.

// The longest path an archive can hold.
inline constexpr size_t kMaxArchivePathLength = 122;

// A path that stays inside the installation: not empty, not absolute, no empty, "." or ".."
// component, no backslash and no control character (a byte below 0x20 or 0x7F: a line break
// would split the version file's lines and the updater log's), at most kMaxArchivePathLength
// bytes.
bool IsSafeInstalledPath(std::string_view path);

// Whether the text holds a control character (a byte below 0x20, or 0x7F).
bool HasControlCharacter(std::string_view text);
