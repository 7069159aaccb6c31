#pragma once

// What the updater benchmarks set up alike: releases made with the release tool from a build
// folder and published into a temporary folder that a loopback update server serves, an
// installation folder beside them, and the reference: curl fetching packages' bzip2 streams from
// the same server and bunzip2 decompressing them.
#include "tools/updater/ReleaseTool.h"
#include "tools/updater/publish/VersionPublisher.h"

#include "runtime/HTTPConnection.h"
#include "runtime/Scramble.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackUpdateServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpdaterRunLoop.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

class LoopbackReleases {
public:
    static inline const std::string kUpdaterProgram = "\x7f" "ELF the updater";

    // The served folders, a new publisher key, the updater program served and in the build
    // folder, and the version file before the first release. KeyMade() tells whether the key
    // could be made; nothing else is set up without it.
    LoopbackReleases()
    {
        namespace fs = std::filesystem;
        fs::create_directories(mWww / "dl");
        fs::create_directories(mWww / "vqm9/versions");
        fs::create_directories(Build() / "data");
        const std::optional<PublisherKey> key = GeneratePublisherKey();
        if (!key)
            return;
        mKey = *key;
        mKeyMade = true;
        WriteFileBytes((mWww / "dl/updater.exe").string(), kUpdaterProgram);
        WriteFileBytes(mWork.File("version0.txt"), FirstVersionFileText(kUpdaterProgram, mServer.Address()));
        WriteFileBytes((Build() / "updater.exe").string(), kUpdaterProgram);
    }

    bool KeyMade() const { return mKeyMade; }
    // The folder the releases are made from.
    std::filesystem::path Build() const { return mWork.Path() / "build"; }
    const std::filesystem::path& Installation() const { return mInstallation; }
    UpdaterSettings Settings() const { return LoopbackUpdaterSettings(mServer.Port(), PublicKeyText(mKey)); }

    // Release `number` of the build folder (the first, or the next after release number - 1),
    // its packages and signed version file published; false, with the reason printed, when the
    // release tool failed.
    bool Release(int number)
    {
        ReleaseOptions options;
        options.oldVersion = mWork.File("version" + std::to_string(number - 1) + ".txt");
        options.oldHashes = number == 1 ? "" : mWork.File("hashes" + std::to_string(number - 1) + ".txt");
        options.newVersion = mWork.File("version" + std::to_string(number) + ".txt");
        options.newHashes = mWork.File("hashes" + std::to_string(number) + ".txt");
        options.source = Build().string();
        options.target = (mWww / "dl").string();
        options.tag = "r" + std::to_string(number);
        options.url = mServer.Address() + "/dl";
        std::wstring error;
        if (!RunRelease(options, error)) {
            std::fprintf(stderr, "release %d failed: %ls\n", number, error.c_str());
            return false;
        }
        PublishVersionFile(mKey, mWww, ReadFileBytes(options.newVersion.Std()), number);
        return true;
    }

    // The names of the served packages whose names begin with the prefix.
    std::vector<std::string> Packages(const std::string& prefix) const
    {
        std::vector<std::string> names;
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(mWww / "dl")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0)
                names.push_back(name);
        }
        return names;
    }

    // Serves the package's compressed stream for the reference: unscrambled and without its 4-byte
    // size, so that bunzip2 can read it (the same compressed bytes), as NAME.bz2 beside it. The
    // package's size; 0 when it holds no bzip2 stream.
    size_t AddReferenceStream(const std::string& package)
    {
        std::string bytes = ReadFileBytes((mWww / "dl" / package).string());
        Scramble(package, bytes.data(), bytes.size());
        if (bytes.compare(4, 3, "BZh") != 0)
            return 0;
        const std::string stream = std::filesystem::path(package).stem().string() + ".bz2";
        WriteFileBytes((mWww / "dl" / stream).string(), bytes.substr(4));
        mStreams.push_back(stream);
        return bytes.size();
    }

    // curl fetches the reference's streams into its folder, bunzip2 decompresses them there
    // (each NAME.bz2 becomes NAME).
    bool Reference()
    {
        std::vector<std::string> curl = {"curl", "-s", "-f"};
        std::vector<std::string> bunzip2 = {"bunzip2", "-f"};
        for (const std::string& stream : mStreams) {
            const std::string file = (mReference / stream).string();
            curl.insert(curl.end(), {"-o", file, "http://" + mServer.Address() + "/dl/" + stream});
            bunzip2.push_back(file);
        }
        return RunChildProcess(curl) == 0 && RunChildProcess(bunzip2) == 0;
    }
    // What bunzip2 wrote into the reference folder, in bytes.
    size_t ReferenceBytes() const
    {
        size_t bytes = 0;
        std::error_code error;
        for (const std::string& stream : mStreams) {
            const std::uintmax_t size =
                std::filesystem::file_size(mReference / std::filesystem::path(stream).stem(), error);
            bytes += error ? 0 : size_t(size);
        }
        return bytes;
    }
    void ResetReference()
    {
        std::filesystem::remove_all(mReference);
        std::filesystem::create_directories(mReference);
    }

private:
    TempDir mWork;
    std::filesystem::path mWww = mWork.Path() / "www";
    std::filesystem::path mInstallation = mWork.Path() / "installation";
    std::filesystem::path mReference = mWork.Path() / "reference";
    LoopbackUpdateServer mServer{mWork.Path() / "www"};
    PublisherKey mKey;
    bool mKeyMade = false;
    std::vector<std::string> mStreams;
};

// The benchmark program's one set-up, made on first use (with the HTTP client started for it) and
// shared by its benchmarks.
template <class Setup>
Setup& SharedSetup(std::unique_ptr<Setup>& setup)
{
    if (!setup) {
        HTTPConnection::startup("/dev/null");
        setup = std::make_unique<Setup>();
        HTTPConnection::shutdown();
    }
    return *setup;
}

// The reference: each round curl and bunzip2 into an empty reference folder, and at least
// plainBytes decompressed; the set-up's package bytes per round.
template <class Setup>
void ReferenceRounds(benchmark::State& state, Setup& setup, size_t plainBytes)
{
    if (!setup.Ok()) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        setup.ResetReference();
        state.ResumeTiming();
        if (!setup.Reference()) {
            state.SkipWithError("curl or bunzip2 failed");
            break;
        }
        state.PauseTiming();
        if (setup.ReferenceBytes() < plainBytes)
            state.SkipWithError("bunzip2 wrote too little");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(setup.PackageBytes()));
}
