#pragma once

// The scenarios that play in an installation as a player has it: this build's installed set
// (`cmake --install`) released with the updater's own release tool, its version file published
// with the build's key on a loopback update server, and the first release installed archive by
// archive with the updater's install tool into a fresh folder, the system options written there.
#include "tests/e2e/Scenario.h"

#include "runtime/ProgramFile.h"
#include "runtime/Scramble.h"
#include "tests/support/ShortDemoTrack.h"
#include "tests/support/LoopbackUpdateServer.h"
#include "tests/support/UpdaterRunLoop.h"
#include "tools/updater/publish/VersionPublisher.h"

namespace e2e {

using Files = std::map<std::string, std::string>;

// The options every updater run gets: the game's edition and the endowment of the demo.
inline const std::vector<std::string> kUpdaterOptions = {"-language", "en", "-edition", "1", "-endowment", "demo"};
inline const char kVersionFile[] = "/vqm9/versions/version.1.demo.txt.bin";

// Files the programs write into an installation: never part of a release.
inline bool IsRuntimeFile(const std::string& name)
{
    for (const char* file : {"SystemConfig.xml", "ProfileConfig.xml", "Game.log", "game.log", "watchdog.log",
                             "updater.log", "logNet.txt", "netGame.txt"})
        if (name == file)
            return true;
    return false;
}

// A release's file as it lies installed: scrambled by its path, programs as they are.
inline std::string Installed(const std::string& name, std::string bytes)
{
    if (!IsProgramFile(name))
        Scramble(name, bytes.data(), bytes.size());
    return bytes;
}

class InstalledGame : public Scenario {
protected:
    // Runs the staged updater's tool mode with the options in the folder; its exit code.
    int Tool(const fs::path& folder, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), kUpdaterOptions.begin(), kUpdaterOptions.end());
        arguments.insert(arguments.begin(), (mStage / "updater.exe").string());
        StartedProgram tool(arguments, folder, Environment(), mShots / "tools-output.txt");
        const std::optional<int> code = tool.WaitForExit(std::chrono::seconds(300));
        return code.value_or(-1);
    }

    // Release `number` of the folder, made by the updater's release mode into the server's folder.
    void Release(int number, const fs::path& source)
    {
        const std::string n = std::to_string(number);
        const std::string previous = std::to_string(number - 1);
        ASSERT_EQ(Tool(mWork.Path(), {"-release", "-old_version", number == 1 ? "template.txt" : "version" + previous + ".txt",
                                      "-old_hashes", number == 1 ? "" : "hashes" + previous + ".txt", "-new_version",
                                      "version" + n + ".txt", "-new_hashes", "hashes" + n + ".txt", "-source",
                                      source.string(), "-target", (mWww / "dl").string(), "-tag", "r" + n, "-url",
                                      mServer.Address() + "/dl"}),
                  0)
            << ReadFileBytes((mShots / "tools-output.txt").string());
    }

    // Publishes release `number`'s version file, encrypted with the build's key: as the newest,
    // and under the name the next release's version file gives it.
    void Publish(int number)
    {
        const std::string encrypted =
            EncryptVersionFile(mKey, ReadFileBytes(mWork.File("version" + std::to_string(number) + ".txt")));
        WriteFileBytes((mWww.string() + kVersionFile), encrypted);
        WriteFileBytes((mWww / ("vqm9/versions/version" + std::to_string(number) + ".txt.enc")).string(), encrypted);
    }

    // Stages what this build installs, makes and publishes release 1 of it, and installs that
    // into mInstallation with the system options of the scenarios; mRelease1 holds its files.
    void InstallTheFirstRelease()
    {
        std::optional<PublisherKey> key = LoadPublisherKey(SKIRACE_UPDATER_KEY_FILE);
        ASSERT_TRUE(key.has_value());
        mKey = *key;

        std::string output;
        ASSERT_EQ(RunBriefly({SKIRACE_CMAKE_COMMAND, "--install", SKIRACE_BUILD_DIR, "--prefix", mStage.string(), "--strip"},
                             {}, std::chrono::seconds(300), &output),
                  0)
            << output;
        // The scenarios race the short variant of the demo track: a window's timing cannot steer
        // the full one's gates.
        ShortDemoTrack::Configure(mStage);
        mRelease1 = ReadTree(mStage);
        for (const char* name : {"Game.exe", "updater.exe", "AppConfig.xml", "gui/gui.xml", "scene/demo/demo.wmof",
                                 "scene/skier/skier.wmof"})
            EXPECT_EQ(mRelease1.count(name), 1u) << name;
        // A development run's log in the build's data folder is not shipped.
        for (const auto& [name, bytes] : mRelease1)
            EXPECT_FALSE(IsRuntimeFile(name)) << name;

        fs::create_directories(mWww / "dl");
        fs::create_directories(mWww / "vqm9/versions");
        WriteFileBytes(mWork.File("template.txt"), FirstVersionFileText(mRelease1.at("updater.exe"), mServer.Address()));
        ASSERT_NO_FATAL_FAILURE(Release(1, mStage));
        Publish(1);

        fs::create_directories(mInstallation);
        int archives = 0;
        for (const std::string& name : FolderNames(mWww / "dl")) {
            if (name.rfind("r1_install_", 0) != 0)
                continue;
            ++archives;
            EXPECT_EQ(Tool(mInstallation, {"-install", (mWww / "dl" / name).string()}), 0) << name;
        }
        EXPECT_GT(archives, 0);
        for (const auto& [name, bytes] : mRelease1)
            ASSERT_TRUE(ReadFileBytes((mInstallation / name).string()) == Installed(name, bytes)) << name;
        WriteFileBytes((mInstallation / "SystemConfig.xml").string(), SystemOptions(mGameServer.Port()));
    }

    // The environment of the installed programs: the update server is the loopback one.
    EnvironmentChanges InstalledEnvironment() const
    {
        EnvironmentChanges environment = Environment();
        environment["SKIRACE_UPDATE_SERVER"] = mServer.Address();
        return environment;
    }

    fs::path mStage = mWork.Path() / "stage";
    fs::path mWww = mWork.Path() / "www";
    fs::path mInstallation = mWork.Path() / "installation";
    LoopbackUpdateServer mServer{mWork.Path() / "www"};
    PublisherKey mKey;
    Files mRelease1;
};

} // namespace e2e
