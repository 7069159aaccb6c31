#pragma once

// Driving an update run against a loopback update server, for tests and benchmarks.
#include "tools/updater/Updater.h"

#include <chrono>
#include <string>
#include <thread>

inline const char kLoopbackVersionPath[] = "/vqm9/versions/version.ed.en.txt.bin";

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
