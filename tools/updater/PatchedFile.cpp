#include "tools/updater/PatchedFile.h"

#include "tools/updater/ErrorBox.h"
#include "tools/updater/InstalledFile.h"
#include "tools/updater/UpdaterLog.h"

#include "runtime/Scramble.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const uint8_t* bytes, size_t length)
{
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

bool CreateDirectories(std::string_view path)
{
    for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
        if (slash == 0)
            continue;
        const std::string directory(path.substr(0, slash));
        if (mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
            const int error = errno;
            std::wstring text = L"CreateDirectory ";
            for (char c : directory)
                text += static_cast<wchar_t>(static_cast<unsigned char>(c));
            ShowErrorBox(text, error);
        }
    }
    return true;
}

bool WriteInstalledFile(std::string_view path, const void* data, size_t length)
{
    const std::string target(path);
    const size_t slash = target.rfind('/');
    std::string temporary = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".patch-XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, static_cast<const uint8_t*>(data), length) &&
                         fchmod(fd, IsProgramFile(path) ? 0755 : 0644) == 0 && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool WritePatchedFile(std::string_view path, void* data, size_t length)
{
    UpdaterLog("patch file: " + std::string(path));
    if (!IsProgramFile(path))
        Scramble(path, data, length);
    CreateDirectories(path);
    return WriteInstalledFile(path, data, length);
}
