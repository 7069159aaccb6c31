#include "tools/updater/Paket.h"

#include "tools/updater/InstalledFile.h"
#include "tools/updater/PackageHash.h"

Sha256Digest Paket::ComputeLocalHash() const
{
    PackageHashBuilder builder;
    for (const String& name : fileNames) {
        // A name that leaves the installation is never opened: no archive could install it.
        const bool safe = IsSafeInstalledPath(name.View());
        builder.AddFile(name.View(), safe ? Sha256File(name.c_str()) : std::nullopt);
    }
    return builder.Finish();
}

String UrlFileName(const Paket& paket)
{
    const std::string& url = paket.url.Std();
    const size_t slash = url.rfind('/');
    if (slash == std::string::npos)
        return String();
    return String(url.substr(slash + 1));
}
