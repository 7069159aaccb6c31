/*
 * Lists the matching regular files of one folder, or of its whole tree, by walking it with
 * std::filesystem, collecting every matching path, sorting them and returning at most limit of
 * them.
 */
#include "platform/engine/FileEnumerator.h"

#include <algorithm>
#include <filesystem>
#include <fnmatch.h>
#include <string>
#include <vector>

TArray<String> FileEnumerator::Enumerate(const String& folder, std::initializer_list<const char*> patterns,
                                         bool recursive, int limit)
{
    TArray<String> found;
    // Nothing is walked for an empty folder name or for a limit of zero or less.
    if (folder.IsEmpty() || limit <= 0)
        return found;
    std::vector<std::string> paths;
    // The error_code overloads report failures here instead of throwing; an error at the start or
    // at any step ends the walk, keeping the paths found so far.
    std::error_code error;
    auto matches = [&patterns](const std::filesystem::directory_entry& entry) {
        std::error_code ignored;
        if (!entry.is_regular_file(ignored))
            return false;
        std::string name = entry.path().filename().string();
        for (const char* pattern : patterns)
            if (fnmatch(pattern, name.c_str(), FNM_CASEFOLD) == 0)
                return true;
        return false;
    };
    if (recursive) {
        std::filesystem::recursive_directory_iterator it(folder.Std(), std::filesystem::directory_options::skip_permission_denied,
                                                         error);
        for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (matches(*it))
                paths.push_back(it->path().string());
    } else {
        std::filesystem::directory_iterator it(folder.Std(), std::filesystem::directory_options::skip_permission_denied, error);
        for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
            if (matches(*it))
                paths.push_back(it->path().string());
    }
    // Sorting before cutting makes the limit keep the first paths in byte order, not directory
    // order: with limit 2 and b.mp3, c.mp3, a.ogg found, the result is a.ogg and b.mp3.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        if (found.GetQuantity() >= limit)
            break;
        found.Append(String(path));
    }
    return found;
}
