#pragma once

#include <string_view>

// True for a program or library (last extension ".exe", ".dll" or ".so", without regard to case;
// '/' separates directories): an installation holds it plain and executable. Every other
// installed file is stored scrambled, keyed by its relative path. The updater that writes an
// installation and the game that reads it both decide by this one rule.
bool IsProgramFile(std::string_view path);
