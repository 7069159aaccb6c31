#include "tools/updater/InstalledFile.h"

namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view lowerSuffix)
{
    if (text.size() < lowerSuffix.size())
        return false;
    text.remove_prefix(text.size() - lowerSuffix.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (c != lowerSuffix[i])
            return false;
    }
    return true;
}

} // namespace

bool IsProgramFile(std::string_view path)
{
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view extension = name.substr(dot);
    // ".so" is this platform's ".dll": a shared library stored scrambled could not be loaded.
    return (extension.size() == 4 && (EndsWithIgnoringCase(extension, ".exe") || EndsWithIgnoringCase(extension, ".dll"))) ||
           (extension.size() == 3 && EndsWithIgnoringCase(extension, ".so"));
}

bool IsSafeInstalledPath(std::string_view path)
{
    if (path.empty() || path.size() > kMaxArchivePathLength)
        return false;
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos)
        return false;
    size_t at = 0;
    for (;;) {
        const size_t slash = path.find('/', at);
        const std::string_view component = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        if (component.empty() || component == "." || component == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        at = slash + 1;
    }
}
