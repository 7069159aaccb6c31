// A player's update: this build's installed set released twice with the updater's own release
// tool, the first release installed with its install tool, the second published on a loopback
// update server and installed by the updater that then starts the game into its main menu.
#include "tests/e2e/Scenario.h"

#include "runtime/ProgramFile.h"
#include "runtime/Scramble.h"
#include "tests/support/LoopbackUpdateServer.h"
#include "tests/support/UpdaterRunLoop.h"
#include "tools/updater/UpdaterWindowLayout.h"
#include "tools/updater/UpdaterWindow.h"
#include "tools/updater/publish/VersionPublisher.h"

namespace e2e {
namespace {

using Files = std::map<std::string, std::string>;

// The options every updater run gets: the game's edition and the endowment of the demo.
const std::vector<std::string> kUpdaterOptions = {"-language", "en", "-edition", "1", "-endowment", "demo"};
const char kVersionFile[] = "/vqm9/versions/version.1.demo.txt.bin";

// Files the programs write into an installation: never part of a release.
bool IsRuntimeFile(const std::string& name)
{
    for (const char* file : {"SystemConfig.xml", "ProfileConfig.xml", "Game.log", "game.log", "watchdog.log",
                             "updater.log", "logNet.txt", "netGame.txt"})
        if (name == file)
            return true;
    return false;
}

// A release's file as it lies installed: scrambled by its path, programs as they are.
std::string Installed(const std::string& name, std::string bytes)
{
    if (!IsProgramFile(name))
        Scramble(name, bytes.data(), bytes.size());
    return bytes;
}

// How many pixels of the progress bar's middle row show the fill's grey.
int ProgressPixels(const Screenshot& shot, const UpdaterRect& bar)
{
    int filled = 0;
    const int y = bar.y + bar.height / 2;
    for (int x = bar.x; x < bar.x + bar.width && x < shot.width && y < shot.height; ++x) {
        const unsigned char* p = shot.At(x, y);
        filled += p[0] == UpdaterWindow::kProgressGrey && p[1] == UpdaterWindow::kProgressGrey &&
                  p[2] == UpdaterWindow::kProgressGrey;
    }
    return filled;
}

class UpdateScenario : public Scenario {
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

    fs::path mStage = mWork.Path() / "stage";
    fs::path mWww = mWork.Path() / "www";
    LoopbackUpdateServer mServer{mWork.Path() / "www"};
    PublisherKey mKey;
};

TEST_F(UpdateScenario, TheUpdaterInstallsTheNextReleaseAndStartsTheGameIntoItsMenu)
{
    std::optional<PublisherKey> key = LoadPublisherKey(SKIRACE_UPDATER_KEY_FILE);
    ASSERT_TRUE(key.has_value());
    mKey = *key;

    // What this build installs.
    std::string output;
    ASSERT_EQ(RunBriefly({SKIRACE_CMAKE_COMMAND, "--install", SKIRACE_BUILD_DIR, "--prefix", mStage.string(), "--strip"}, {},
                         std::chrono::seconds(300), &output),
              0)
        << output;
    const Files release1 = ReadTree(mStage);
    for (const char* name : {"Game.exe", "updater.exe", "AppConfig.xml", "gui/gui.xml", "scene/demo/demo.wmof",
                             "scene/skier/skier.wmof"})
        EXPECT_EQ(release1.count(name), 1u) << name;
    // A development run's log in the build's data folder is not shipped.
    for (const auto& [name, bytes] : release1)
        EXPECT_FALSE(IsRuntimeFile(name)) << name;

    fs::create_directories(mWww / "dl");
    fs::create_directories(mWww / "vqm9/versions");
    WriteFileBytes(mWork.File("template.txt"), FirstVersionFileText(release1.at("updater.exe"), mServer.Address()));
    ASSERT_NO_FATAL_FAILURE(Release(1, mStage));
    Publish(1);

    // Release 1 installed with the install tool, archive by archive, into a fresh folder.
    const fs::path installation = mWork.Path() / "installation";
    fs::create_directories(installation);
    int archives = 0;
    for (const std::string& name : FolderNames(mWww / "dl")) {
        if (name.rfind("r1_install_", 0) != 0)
            continue;
        ++archives;
        EXPECT_EQ(Tool(installation, {"-install", (mWww / "dl" / name).string()}), 0) << name;
    }
    EXPECT_GT(archives, 0);
    for (const auto& [name, bytes] : release1)
        ASSERT_TRUE(ReadFileBytes((installation / name).string()) == Installed(name, bytes)) << name;
    WriteFileBytes((installation / "SystemConfig.xml").string(), SystemOptions(mGameServer.Port()));

    // Release 2: a data file changed (still one the game reads), one added, one removed, and
    // the game program with bytes appended (which still runs).
    const fs::path stage2 = mWork.Path() / "stage2";
    fs::copy(mStage, stage2, fs::copy_options::recursive);
    Files release2 = release1;
    std::string config = release2.at("AppConfig.xml");
    const size_t root = config.find("<appconfig>");
    ASSERT_NE(root, std::string::npos);
    config.insert(root + 11, "\n  <!-- release two -->");
    release2["AppConfig.xml"] = config;
    release2["release-notes.txt"] = "Release two: the demo track's notes.\n";
    release2.erase("scene/patch/patch.wmof");
    release2["Game.exe"] += std::string("\n# release two\n");
    fs::remove(stage2 / "scene/patch/patch.wmof");
    for (const char* name : {"AppConfig.xml", "release-notes.txt", "Game.exe"})
        WriteFileBytes((stage2 / name).string(), release2.at(name));
    ASSERT_NO_FATAL_FAILURE(Release(2, stage2));
    Publish(2);
    // The patch's answer waits halfway until the window has shown its progress.
    mServer.SetFault("/dl/r2_patch.gar", LoopbackUpdateServer::Fault::Hold);

    EnvironmentChanges environment = Environment();
    environment["SKIRACE_UPDATE_SERVER"] = mServer.Address();
    std::vector<std::string> command = {"./updater.exe"};
    command.insert(command.end(), kUpdaterOptions.begin(), kUpdaterOptions.end());
    command.insert(command.end(), {"-execute", "Game.exe"});
    StartedProgram updater(command, installation, environment, mShots / "updater-output.txt");
    ASSERT_GT(updater.Pid(), 0);
    mHarness->Watch(&updater);
    ASSERT_TRUE(mHarness->FindWindow("updater window", "Halvorn Tondle Updater", kStart));
    const UpdaterRect bar = UpdaterWindowLayout::For(kUpdaterWindowWidth, kUpdaterWindowHeight).progress;
    EXPECT_TRUE(mHarness->WaitForScreen(
        "download progress",
        [&](const Screenshot& shot) {
            // Half the patch has come: the bar is partly filled, far from full.
            const int filled = ProgressPixels(shot, bar);
            return filled > 0 && filled < bar.width * 3 / 4;
        },
        kScreen));
    mServer.Release("/dl/r2_patch.gar");
    mHarness->Watch(nullptr);
    const std::optional<int> updaterExit = updater.WaitForExit(std::chrono::seconds(120));
    ASSERT_TRUE(updaterExit.has_value()) << ReadFileBytes((installation / "updater.log").string());
    EXPECT_EQ(*updaterExit, 2) << ReadFileBytes((mShots / "updater-output.txt").string());

    // The game runs on: the watchdog's child, left to this process when the updater ended.
    pid_t gamePid = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (gamePid < 0 && std::chrono::steady_clock::now() < deadline) {
        for (const auto& [pid, name] : ChildProcesses())
            if (name == "Game.exe")
                gamePid = pid;
        if (gamePid < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_GT(gamePid, 0) << ReadFileBytes((installation / "watchdog.log").string());
    StartedProgram game(gamePid);
    mHarness->Watch(&game);
    std::vector<std::string> expectedArguments = command;
    // The watchdog starts a program named without a folder from the working directory.
    expectedArguments[0] = "./Game.exe";
    EXPECT_EQ(ProcessArguments(gamePid), expectedArguments);
    // Started as the watchdog's child (the last number), with the updater's arguments after it.
    std::string rebuilt;
    for (size_t i = 1; i < command.size(); ++i)
        rebuilt += " " + command[i];
    EXPECT_TRUE(Contains(LogTexts((installation / "watchdog.log").string()), "startProgramm Game.exe, " + rebuilt + ", 1"))
        << ReadFileBytes((installation / "watchdog.log").string());

    const fs::path log = installation / "Game.log";
    ReadLog(log);
    ASSERT_TRUE(mHarness->FindWindow("game window", "SkiRace", kStart));
    ASSERT_TRUE(mHarness->WaitForLog("menu loaded", "menu loaded", kStart));
    ASSERT_TRUE(WaitForDialog("main menu", kMainMenu));
    mHarness->Watch(nullptr);
    ASSERT_NO_FATAL_FAILURE(ExitFromTheMainMenu(game, log));

    // Every installed file is release 2's; programs are executable.
    Files installed = ReadTree(installation);
    for (auto it = installed.begin(); it != installed.end();)
        it = IsRuntimeFile(it->first) ? installed.erase(it) : std::next(it);
    for (const auto& [name, bytes] : release2) {
        ASSERT_EQ(installed.count(name), 1u) << name;
        EXPECT_TRUE(installed.at(name) == Installed(name, bytes)) << name;
        if (IsProgramFile(name)) {
            struct stat info {};
            EXPECT_EQ(stat((installation / name).c_str(), &info), 0);
            EXPECT_NE(info.st_mode & S_IXUSR, 0u) << name;
        }
    }
    // The updater writes what the packages hold and deletes nothing: the file that release 2
    // dropped is in none of its packages and not in its hash list, and stays as release 1 left it.
    const std::string removed = "scene/patch/patch.wmof";
    EXPECT_EQ(ReadFileBytes(mWork.File("hashes2.txt")).find(" " + removed + "\r\n"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(mWork.File("version2.txt")).find(removed), std::string::npos);
    ASSERT_EQ(installed.count(removed), 1u);
    EXPECT_TRUE(installed.at(removed) == Installed(removed, release1.at(removed)));
    for (const auto& [name, bytes] : installed)
        EXPECT_TRUE(release2.count(name) == 1 || name == removed) << "not in release 2: " << name;
}

} // namespace
} // namespace e2e
