#pragma once

// Publishing releases on a loopback update server and driving an update run against it, for
// tests and benchmarks.
#include "tools/updater/Updater.h"
#include "tools/updater/publish/VersionPublisher.h"

#include "runtime/Sha256.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

inline const char kLoopbackVersionPath[] = "/vqm9/versions/version.ed.en.txt.bin";

// The version file before the first release: it names only the updater program, downloaded
// from `address` + "/dl/updater.exe".
inline std::string FirstVersionFileText(const std::string& program, const std::string& address)
{
    return "MagicVersionFile\r\n" + Sha256Hex(Sha256Buffer(program.data(), program.size())).Std() + " " + address +
           "/dl/updater.exe\r\n";
}

// Serves release `number`'s plain version file, encrypted, from the server folder `www`: as the
// newest and under its chain name.
inline void PublishVersionFile(const PublisherKey& key, const std::filesystem::path& www, const std::string& plain,
                               int number)
{
    const std::string encrypted = EncryptVersionFile(key, plain);
    WriteFileBytes(www.string() + kLoopbackVersionPath, encrypted);
    WriteFileBytes((www / ("vqm9/versions/version" + std::to_string(number) + ".txt.enc")).string(), encrypted);
}

// An update from 127.0.0.1:port with its version files signed by the key of `publicKeyText`.
inline UpdaterSettings LoopbackUpdaterSettings(int port, const std::string& publicKeyText)
{
    UpdaterSettings settings;
    settings.host = "127.0.0.1";
    settings.port = port;
    settings.programPath = "updater.exe";
    settings.versionFilePath = kLoopbackVersionPath;
    settings.publicKeyText = publicKeyText;
    return settings;
}

// Calls Run every `poll` until the run has stopped or reached Done, Offline or UpdaterSaved, or
// `limit` has passed.
inline void RunUpdaterToEnd(Updater& updater, std::chrono::milliseconds poll, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const bool stopped = updater.Run();
        const UpdaterState state = updater.GetState();
        if (stopped || state == UpdaterState::Done || state == UpdaterState::Offline ||
            state == UpdaterState::UpdaterSaved)
            return;
        std::this_thread::sleep_for(poll);
    }
}
