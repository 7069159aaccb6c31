#include "tools/updater/PackageHash.h"

void PackageHashBuilder::AddFile(std::string_view path, const std::optional<Sha256Digest>& installed)
{
    // The zero byte ends the path: no path holds one, so no two file lists hash alike.
    const char terminator = '\0';
    const Sha256Digest digest = installed.value_or(Sha256Digest{});
    mHash.Update(path.data(), path.size());
    mHash.Update(&terminator, 1);
    mHash.Update(digest.data(), digest.size());
}
