#include "runtime/TemporaryFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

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
    if (!mpStream && mDescriptor >= 0)
        mpStream = fdopen(mDescriptor, "wb");
    return mpStream;
}

bool TemporaryFile::Close(bool sync)
{
    if (mDescriptor < 0)
        return false;
    bool ok = !mpStream || std::fflush(mpStream) == 0;
    ok = (!sync || fsync(mDescriptor) == 0) && ok;
    ok = (mpStream ? std::fclose(mpStream) == 0 : close(mDescriptor) == 0) && ok;
    mpStream = nullptr;
    mDescriptor = -1;
    return ok;
}

bool TemporaryFile::Commit(bool sync)
{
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
