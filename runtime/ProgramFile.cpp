#include "runtime/ProgramFile.h"

#include <string>

bool IsProgramFile(std::string_view path)
{
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    if (name.size() - dot > 4)
        return false;
    std::string extension(name.substr(dot));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    // ".so" is this platform's ".dll": a shared library stored scrambled could not be loaded.
    return extension == ".exe" || extension == ".dll" || extension == ".so";
}
