/*
 * Reads installation files by path relative to a root: NormalizePath turns a path into its
 * '/'-separated key or refuses it, and GetFullPath, FileExists and ReadFile build on it. ReadFile
 * opens, size-checks and reads a file whole, then unscrambles it with that key unless data files
 * are Plain or it is a program file. GetResourceReader wraps ReadFile for image and sound loading.
 */
#include "platform/engine/FileIO.h"

#include "runtime/Log.h"
#include "runtime/ProgramFile.h"
#include "runtime/Scramble.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileIO::FileIO(std::string root, DataFiles dataFiles) : mRoot(std::move(root)), mDataFiles(dataFiles) {}

bool FileIO::NormalizePath(const String& path, String& normalized)
{
    std::string text = path.Std();
    for (char& c : text)
        if (c == '\\')
            c = '/';
    // Checked after the separator swap, so "\\x" is refused as absolute too.
    if (text.empty() || text[0] == '/')
        return false;
    std::string result;
    size_t start = 0;
    // The <= takes the last part after the final '/' as well: "a\\.\\b//c" becomes "a/./b//c",
    // whose parts a, ., b, an empty one and c give "a/b/c".
    while (start <= text.size()) {
        size_t stop = text.find('/', start);
        if (stop == std::string::npos)
            stop = text.size();
        std::string part = text.substr(start, stop - start);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".") {
            if (!result.empty())
                result += '/';
            result += part;
        }
        start = stop + 1;
    }
    // A path of only "." steps or separators leaves nothing and is refused.
    if (result.empty())
        return false;
    normalized = String(std::move(result));
    return true;
}

bool FileIO::IsProgramFile(const String& path)
{
    // As the updater installs them.
    return ::IsProgramFile(path.View());
}

std::string FileIO::GetFullPath(const String& path) const
{
    String normalized;
    if (!NormalizePath(path, normalized))
        return std::string();
    return mRoot + "/" + normalized.Std();
}

bool FileIO::FileExists(const String& path) const
{
    std::string full = GetFullPath(path);
    struct stat info {};
    return !full.empty() && stat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FileIO::ReadFile(const String& path, std::string& contents, size_t limit) const
{
    String normalized;
    if (!NormalizePath(path, normalized)) {
        LogError("refused file path '%s'", path.c_str());
        return false;
    }
    std::string full = mRoot + "/" + normalized.Std();
    // Non-blocking, so that a FIFO in place of a data file cannot stall the open.
    int fd = open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        LogError("could not open file '%s' in '%s'", normalized.c_str(), mRoot.c_str());
        return false;
    }
    struct stat info {};
    // The size is checked before any allocation, so an oversized file is never read; directories
    // and devices are refused here as well.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<unsigned long long>(info.st_size) > limit) {
        close(fd);
        LogError("could not read file '%s'", normalized.c_str());
        return false;
    }
    std::string bytes;
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    // EINTR retries. An end of file or an error before the fstat size stops the loop and fails the
    // read below, and bytes beyond that size, if the file grew, are not read.
    while (done < bytes.size()) {
        ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    if (done != bytes.size()) {
        LogError("could not read file '%s'", normalized.c_str());
        return false;
    }
    // The key is the normalized path, so "a\\b.png" and "a/b.png" unscramble alike.
    if (mDataFiles == DataFiles::Scrambled && !IsProgramFile(normalized))
        Scramble(normalized.View(), bytes.data(), bytes.size());
    contents = std::move(bytes);
    return true;
}

ResourceReader FileIO::GetResourceReader() const
{
    // The reader captures this, which is why the FileIO must outlive it.
    return [this](const String& name, std::vector<unsigned char>& bytes) {
        std::string contents;
        if (!ReadFile(name, contents, kMaxResourceBytes))
            return false;
        bytes.assign(contents.begin(), contents.end());
        return true;
    };
}
