/*
 * Carries out the file work of updater renewal with POSIX calls. OwnName and NeedsRenewal decide
 * from the command-line path whether this process is a fresh updater. DeleteTemporaryUpdater
 * removes the temporary program. ReplaceUpdater streams the running program through CopyInto and
 * WriteAll into a temporary file beside the updater file, then renames it over that file.
 */
#include "tools/updater/SelfRenewal.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool WriteAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        // Zero bytes written counts as failure, so the loop cannot spin on a descriptor that
        // accepts nothing.
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool CopyInto(int source, int target)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t got = read(source, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!WriteAll(target, buffer.data(), static_cast<size_t>(got)))
            return false;
    }
}

} // namespace

String OwnName(const String& path)
{
    std::string_view text = path.View();
    size_t cut = text.find_last_of("/\\");
    return String(cut == std::string_view::npos ? text : text.substr(cut + 1));
}

bool NeedsRenewal(const String& ownName, const String& updaterName)
{
    return ownName.ToLower() != updaterName.ToLower();
}

bool DeleteTemporaryUpdater(const String& file, const RenewalTries& tries)
{
    for (int attempt = 0; attempt < tries.attempts; ++attempt) {
        if (attempt > 0)
            PauseBeforeNextAttempt(tries.pause, tries.pauseMs);
        if (unlink(file.c_str()) == 0 || errno == ENOENT)
            return true;
    }
    return false;
}

bool ReplaceUpdater(const String& ownPath, const String& updaterFile)
{
    int source = open(ownPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return false;
    // mkostemp fills in the six X characters, and the temporary file lies in the updater file's
    // own directory.
    std::string temporary = updaterFile.Std() + ".XXXXXX";
    int target = mkostemp(temporary.data(), O_CLOEXEC);
    if (target < 0) {
        close(source);
        return false;
    }
    bool written = fchmod(target, 0755) == 0 && CopyInto(source, target) && fsync(target) == 0;
    close(source);
    // close can report a write error that was put off until then, so its result joins the outcome;
    // the target is closed even when the copy failed.
    written = close(target) == 0 && written;
    if (!written || std::rename(temporary.c_str(), updaterFile.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
