#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>

// Creates prefix + six random letters and digits as a new file (O_CREAT | O_EXCL | O_NOFOLLOW,
// close-on-exec) with mode, less the umask, as mkstemp does; tries further names while one is
// taken. The descriptor (open for writing) and the name in path; -1 when no file could be made.
int CreateUniqueFile(const std::string& prefix, mode_t mode, std::string& path);

// Removes what an interrupted save (a killed process) left in folder: every entry named
// namePrefix + any text + nameSuffix + ".tmp." + six letters and digits, the names TemporaryFile
// makes. Returns how many were removed.
int RemoveStaleTemporaryFiles(const std::string& folder, const std::string& namePrefix, const std::string& nameSuffix);

// A file written under a name of its own beside its target and then renamed over the target, so
// that a reader sees the old file or the whole new one. Its name is unique and made as a new
// file, so that nothing planted beside the target (a symbolic link under a name a writer might
// use) is written through.
class TemporaryFile {
public:
    // Creates target + ".tmp." + six random characters; check IsOpen.
    explicit TemporaryFile(const std::string& target, mode_t mode = 0666);
    // Removes the temporary file unless it was committed.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool IsOpen() const { return mDescriptor >= 0; }
    int GetDescriptor() const { return mDescriptor; }
    // A stdio stream over the file (made once; Commit closes it).
    FILE* GetStream();
    const std::string& GetPath() const { return mPath; }

    // Flushes and closes the file (with sync, after it has reached the disk) and renames it over
    // the target (with sync, the folder's entry too). False when any step failed; the temporary
    // file is then gone and the target as it was.
    bool Commit(bool sync);

private:
    bool Close(bool sync);

    std::string mTarget;
    std::string mPath;
    int mDescriptor = -1;
    FILE* mpStream = nullptr;
    bool mCommitted = false;
};
