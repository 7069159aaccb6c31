#pragma once

// Releases made with the release tool from build trees in a temporary folder, published
// (encrypted with a test key) on a loopback update server, and installations updated from it.
#include "tools/updater/InstalledFile.h"
#include "tools/updater/ReleaseTool.h"
#include "tools/updater/Updater.h"
#include "tools/updater/publish/VersionPublisher.h"

#include "runtime/HTTPConnection.h"
#include "runtime/Transfer.h"
#include "runtime/Scramble.h"
#include "tests/support/LoopbackUpdateServer.h"
#include "tests/support/ScopedWorkingDirectory.h"
#include "tests/support/UpdaterRunLoop.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>

using ReleaseFiles = std::map<std::string, std::string>;

inline const std::string kUpdaterProgram = "\x7f" "ELF the updater, release one";
inline const char* const kVersionPath = kLoopbackVersionPath;

class UpdateFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetDownloadRetriesForTesting();
        // A short step; idle and start limits far above any stall of a loaded machine (a test that
        // waits for one to run out sets its own).
        HTTPConnection::setTimings({1, 20000, 20000});
        HTTPConnection::startup(mWork.File("logNet.txt").c_str());
        mKey = *GeneratePublisherKey();
        std::filesystem::create_directories(mWww / "dl");
        std::filesystem::create_directories(mWww / "vqm9/versions");
        PublishUpdater(kUpdaterProgram);
    }
    void TearDown() override
    {
        Transfer::ReleaseConnection();
        HTTPConnection::shutdown();
        HTTPConnection::setTimings({});
    }

    // The updater program that the next first release names and ships.
    void PublishUpdater(const std::string& program)
    {
        mUpdater = program;
        WriteFileBytes((mWww / "dl/updater.exe").string(), program);
        WriteFileBytes(mWork.File("template.txt"), FirstVersionFileText(program, mServer.Address()));
    }

    // Makes release number mReleases + 1 from `files` (plus the updater) and publishes it as the
    // newest. Returns the release's files as they must be installed.
    ReleaseFiles MakeRelease(ReleaseFiles files)
    {
        files["updater.exe"] = mUpdater;
        const std::filesystem::path build = mWork.Path() / "build";
        std::filesystem::remove_all(build);
        for (const auto& [name, content] : files) {
            std::filesystem::create_directories((build / name).parent_path());
            WriteFileBytes((build / name).string(), content);
        }
        ReleaseFolder(build);
        return files;
    }

    // Makes release number mReleases + 1 from the build tree `build` and publishes it.
    void ReleaseFolder(const std::filesystem::path& build)
    {
        const int number = ++mReleases;
        ReleaseOptions options;
        options.oldVersion = number == 1 ? mWork.File("template.txt") : VersionName(number - 1);
        options.oldHashes = number == 1 ? "" : mWork.File("hashes" + std::to_string(number - 1) + ".txt");
        options.newVersion = VersionName(number);
        options.newHashes = mWork.File("hashes" + std::to_string(number) + ".txt");
        options.source = build.string();
        options.target = (mWww / "dl").string();
        options.tag = "r" + std::to_string(number);
        options.url = mServer.Address() + "/dl";
        std::wstring error;
        EXPECT_TRUE(RunRelease(options, error)) << std::string(error.begin(), error.end());
        Publish(number);
    }

    // Encrypts release `number`'s plain version file as the newest and under its chain name.
    void Publish(int number) { PublishVersionFile(mKey, mWww, ReadFileBytes(VersionName(number)), number); }

    std::string VersionName(int number) const { return mWork.File("version" + std::to_string(number) + ".txt"); }

    // A folder that holds only the updater, as a player's first download leaves it.
    std::filesystem::path NewInstallation(const std::string& name)
    {
        const std::filesystem::path folder = mWork.Path() / name;
        std::filesystem::create_directories(folder);
        WriteFileBytes((folder / "updater.exe").string(), mUpdater);
        return folder;
    }

    UpdaterSettings Settings() const
    {
        UpdaterSettings settings = LoopbackUpdaterSettings(mServer.Port(), PublicKeyText(mKey));
        settings.retryPauseMs = 1;
        return settings;
    }

    // Runs an update in `folder` to its end; returns the final state.
    UpdaterState RunUpdate(const std::filesystem::path& folder, UpdaterSettings settings, std::wstring* errorText = nullptr)
    {
        ScopedWorkingDirectory inside(folder);
        Updater updater(settings);
        RunUpdaterToEnd(updater, std::chrono::milliseconds(1), std::chrono::seconds(60));
        if (errorText)
            *errorText = updater.GetErrorText();
        mLastFileName = updater.GetFileName().Std();
        return updater.GetState();
    }
    UpdaterState RunUpdate(const std::filesystem::path& folder) { return RunUpdate(folder, Settings()); }

    // Every file of the release lies in `folder` in its installed form.
    static void ExpectInstalled(const std::filesystem::path& folder, const ReleaseFiles& files)
    {
        for (const auto& [name, content] : files) {
            std::string expected = content;
            if (!IsProgramFile(name))
                Scramble(name, expected.data(), expected.size());
            EXPECT_EQ(ReadFileBytes((folder / name).string()), expected) << name;
            struct stat info {};
            ASSERT_EQ(stat((folder / name).c_str(), &info), 0) << name;
            EXPECT_EQ((info.st_mode & 0111) != 0, IsProgramFile(name)) << name;
        }
    }

    // The updater log of the last run in `folder`.
    static std::string Log(const std::filesystem::path& folder) { return ReadFileBytes((folder / "updater.log").string()); }

    static int Count(const std::string& text, const std::string& what)
    {
        int count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            ++count;
        return count;
    }

    TempDir mWork;
    std::filesystem::path mWww = mWork.Path() / "www";
    LoopbackUpdateServer mServer{mWork.Path() / "www"};
    PublisherKey mKey;
    std::string mUpdater;
    int mReleases = 0;
    std::string mLastFileName;
};
