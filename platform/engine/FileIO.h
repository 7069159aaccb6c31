#pragma once

#include "platform/resource/ResourceReader.h"
#include "runtime/String.h"

#include <string>

// Read access to the files of the installation. Paths are relative to the installation folder
// and may use '\' or '/' as separator; absolute paths and ".." steps are refused, since the
// relative path is also the key of a scrambled file. With DataFiles::Scrambled (an
// installation) every file but a program (".exe", ".dll" or ".so" in any letter case) is unscrambled
// with its relative path as key; with DataFiles::Plain (a development run from the source tree's
// data/) files are read as they are.
class FileIO {
public:
    enum class DataFiles { Scrambled, Plain };

    explicit FileIO(std::string root = ".", DataFiles dataFiles = DataFiles::Scrambled);

    void SetRoot(const std::string& root) { mRoot = root; }
    const std::string& GetRoot() const { return mRoot; }
    void SetDataFiles(DataFiles dataFiles) { mDataFiles = dataFiles; }
    DataFiles GetDataFiles() const { return mDataFiles; }

    // The relative path with '/' separators, the key of a scrambled file; false for an absolute
    // path, a ".." step or an empty path.
    static bool NormalizePath(const String& path, String& normalized);
    // True when the path names a file the installation stores unscrambled.
    static bool IsProgramFile(const String& path);

    // True when the installation holds a regular file of that path.
    bool FileExists(const String& path) const;
    // The file's contents as the game sees them (unscrambled as needed); false, with a logged
    // error, when it cannot be read. Files larger than the limit (bytes) are refused.
    bool ReadFile(const String& path, std::string& contents, size_t limit = size_t(1) << 30) const;
    // This file access as the reader of images and sounds (the file access must outlive it).
    ResourceReader GetResourceReader() const;
    // The file system path of an installation file; empty when the path is refused.
    std::string GetFullPath(const String& path) const;

private:
    std::string mRoot;
    DataFiles mDataFiles;
};
