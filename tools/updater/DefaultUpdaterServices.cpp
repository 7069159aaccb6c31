// The real update run and tools behind the program's start-up.
#include "tools/updater/CheckVersion.h"
#include "tools/updater/ReleaseTool.h"
#include "tools/updater/Updater.h"
#include "tools/updater/UpdaterProgram.h"
#include "tools/updater/UpdaterRunAdapter.h"
#include "tools/updater/WideText.h"

#include <charconv>
#include <cstdio>

namespace {

// "host" or "host:port"; false for a port that is not a number from 1 to 65535.
bool SplitServerAddress(const String& address, String& host, int& port)
{
    // Text before the first colon is the host and the rest is the port, which is 80 when there is
    // no colon. "host:" and "host:8x" fail because from_chars must consume every character, and
    // "host:70000" fails the range check.
    std::string_view text = address.View();
    size_t colon = text.find(':');
    host = String(text.substr(0, colon));
    port = 80;
    if (colon == std::string_view::npos)
        return true;
    std::string_view digits = text.substr(colon + 1);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    return error == std::errc() && end == digits.data() + digits.size() && port >= 1 && port <= 65535;
}

std::unique_ptr<UpdateRun> MakeUpdateRun(const UpdaterStartup& startup, std::wstring& error)
{
    UpdaterSettings settings;
    // An address such as ":8080" splits cleanly but leaves an empty host, so it is refused here as
    // well.
    if (!SplitServerAddress(startup.serverAddress, settings.host, settings.port) || settings.host.IsEmpty()) {
        error = L"bad update server address '" + WideText(startup.serverAddress.View()) + L"'";
        return nullptr;
    }
    settings.programPath = startup.options->ownPath;
    settings.versionFilePath = startup.versionFilePath;
    settings.localVersionFile = startup.options->localVersionFile;
    settings.interactive = startup.interactive;
    // The noHash option turns off the check of the updater's own hash.
    settings.checkOwnUpdater = !startup.options->noHash;
    return std::make_unique<UpdaterRunAdapter>(settings);
}

} // namespace

UpdaterServices DefaultUpdaterServices()
{
    UpdaterServices services;
    services.createRun = MakeUpdateRun;
    // Every remaining filename on the command line is hashed to standard output; the result says
    // whether all of them were read.
    services.runHashMode = [](Command& command, std::wstring&) {
        std::vector<String> files;
        String file;
        while (command.Filename(file) > 0)
            files.push_back(file);
        const bool allRead = RunHashMode(files, stdout);
        std::fflush(stdout);
        return allRead;
    };
    services.installArchive = [](Command& command, std::wstring& errorText) {
        String archive;
        // Only the first filename is taken as the archive.
        command.Filename(archive);
        return InstallArchive(archive, errorText);
    };
    // Copies the release fields one by one from the updater options into the release tool's own
    // options.
    services.runRelease = [](const UpdaterOptions& options, std::wstring& errorText) {
        ReleaseOptions release;
        release.oldVersion = options.oldVersion;
        release.oldHashes = options.oldHashes;
        release.newVersion = options.newVersion;
        release.newHashes = options.newHashes;
        release.source = options.source;
        release.target = options.target;
        release.tag = options.tag;
        release.url = options.url;
        return RunRelease(release, errorText);
    };
    return services;
}

bool CheckVersion(String& versionHash, const String& commandLine)
{
    // The two-argument overload runs the check with the production services.
    return CheckVersion(versionHash, commandLine, DefaultUpdaterServices());
}
