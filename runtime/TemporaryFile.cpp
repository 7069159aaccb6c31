/*
 * Writes a file under a unique name beside its target and renames it over the target on Commit,
 * while the destructor unlinks whatever was not committed. Close is the one place that releases
 * the descriptor or stream. RemoveStaleTemporaryFiles matches the name pattern the constructor
 * makes.
 */
#include "runtime/TemporaryFile.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Example: "a/b.dat" gives "a", "/b.dat" gives "/" and "b.dat" gives ".".
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

int RemoveStaleTemporaryFiles(const std::string& folder, const std::string& namePrefix, const std::string& nameSuffix)
{
    static const std::string kMark = ".tmp.";
    constexpr size_t kRandomLength = 6;
    DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
    if (!listing)
        return 0;
    int removed = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        // Example: prefix "save", suffix ".dat" and name "save1.dat.tmp.Ab3xY9" give fixed 19 and
        // mark 9, where ".tmp." starts, with ".dat" right before it at 5.
        const size_t fixed = namePrefix.size() + nameSuffix.size() + kMark.size() + kRandomLength;
        if (name.size() < fixed || name.compare(0, namePrefix.size(), namePrefix) != 0)
            continue;
        const size_t mark = name.size() - kRandomLength - kMark.size();
        if (name.compare(mark, kMark.size(), kMark) != 0 ||
            name.compare(mark - nameSuffix.size(), nameSuffix.size(), nameSuffix) != 0)
            continue;
        bool random = true;
        for (size_t i = name.size() - kRandomLength; i < name.size(); ++i)
            random = random && IsLetterOrDigit(name[i]);
        const std::string path = (folder.empty() ? std::string() : folder + "/") + name;
        // Using lstat rather than stat means a symbolic link is judged and removed itself, not the
        // file it points to.
        struct stat info {};
        // Only files: a folder or anything else under such a name is not ours.
        if (random && lstat(path.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) &&
            unlink(path.c_str()) == 0)
            ++removed;
    }
    closedir(listing);
    return removed;
}

int CreateUniqueFile(const std::string& prefix, mode_t mode, std::string& path)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return -1;
        path = prefix;
        for (unsigned char byte : random)
            path += kLetters[byte % (sizeof kLetters - 1)];
        // O_EXCL fails with EEXIST on any existing entry, symbolic links included, so only a taken
        // name leads to another attempt; any other error stops the search.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    path.clear();
    return -1;
}

TemporaryFile::TemporaryFile(const std::string& target, mode_t mode) : mTarget(target)
{
    mDescriptor = CreateUniqueFile(target + ".tmp.", mode, mPath);
}

TemporaryFile::~TemporaryFile()
{
    Close(false);
    if (!mCommitted && !mPath.empty())
        unlink(mPath.c_str());
}

FILE* TemporaryFile::GetStream()
{
    // fdopen hands the descriptor to the stream, so from then on Close releases it with fclose
    // instead of close.
    if (!mpStream && mDescriptor >= 0)
        mpStream = fdopen(mDescriptor, "wb");
    return mpStream;
}

bool TemporaryFile::Close(bool sync)
{
    if (mDescriptor < 0)
        return false;
    // Each step runs even after an earlier one failed, so the descriptor is always released.
    // Flushing comes before fsync so that the synced data includes the stdio buffer.
    bool ok = !mpStream || std::fflush(mpStream) == 0;
    ok = (!sync || fsync(mDescriptor) == 0) && ok;
    ok = (mpStream ? std::fclose(mpStream) == 0 : close(mDescriptor) == 0) && ok;
    mpStream = nullptr;
    mDescriptor = -1;
    return ok;
}

bool TemporaryFile::Commit(bool sync)
{
    // When closing fails the rename is skipped, leaving the target untouched and the temporary
    // name for the destructor to unlink.
    if (!Close(sync) || rename(mPath.c_str(), mTarget.c_str()) != 0)
        return false;
    mCommitted = true;
    if (sync) {
        // The rename itself reaches the disk only with the folder's entry.
        const int folder = open(FolderOf(mTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            fsync(folder);
            close(folder);
        }
    }
    return true;
}
