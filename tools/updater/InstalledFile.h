#pragma once

#include <cstddef>
#include <string_view>

// Paths of installed files as packages name them: relative, '/' between directories.

// True for a program or library (last extension ".exe", ".dll" or ".so", without regard to case): it is
// installed plain and executable. Every other installed file is stored scrambled, keyed by its
// relative path.
bool IsProgramFile(std::string_view path);

// The longest path an archive can hold.
inline constexpr size_t kMaxArchivePathLength = 122;

// A path that stays inside the installation: not empty, not absolute, no empty, "." or ".."
// component, no backslash or zero byte, at most kMaxArchivePathLength bytes.
bool IsSafeInstalledPath(std::string_view path);
