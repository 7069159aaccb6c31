/*
 * Checks a path named by a package before it is used: overlong, backslashed or control-character
 * paths fail, then each '/'-separated component is tested.
 */
#include "tools/updater/InstalledFile.h"

bool HasControlCharacter(std::string_view text)
{
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return true;
    }
    return false;
}

bool IsSafeInstalledPath(std::string_view path)
{
    if (path.empty() || path.size() > kMaxArchivePathLength)
        return false;
    if (path.find('\\') != std::string_view::npos || HasControlCharacter(path))
        return false;
    size_t at = 0;
    for (;;) {
        const size_t slash = path.find('/', at);
        const std::string_view component = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        // An empty component catches a leading '/', a trailing '/' and "//": "/etc", "a/" and
        // "a//b" all fail here.
        if (component.empty() || component == "." || component == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        at = slash + 1;
    }
}
