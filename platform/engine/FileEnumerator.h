#pragma once

#include "runtime/String.h"
#include "runtime/TArray.h"

#include <initializer_list>

// Lists files of a folder of the player's (the own-music folder), not of the installation.
class FileEnumerator {
public:
    // The paths (folder + "/" + relative name) of the regular files whose name matches one of the
    // shell patterns ('*', '?', '[...]', without regard to letter case), sorted by path; with
    // recursive, subfolders are searched too (symbolic links to folders are not followed). At
    // most limit paths are returned. An empty or unreadable folder gives none.
    static TArray<String> Enumerate(const String& folder, std::initializer_list<const char*> patterns, bool recursive,
                                    int limit);
};
