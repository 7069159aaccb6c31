// A player's update: this build's installed set released twice with the updater's own release
// tool, the first release installed with its install tool, the second published on a loopback
// update server and installed by the updater that then starts the game into its main menu.
#include "tests/e2e/InstalledGame.h"

#include "tools/updater/UpdaterWindowLayout.h"
#include "tools/updater/UpdaterWindow.h"

namespace e2e {
namespace {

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

using UpdateScenario = InstalledGame;

TEST_F(UpdateScenario, TheUpdaterInstallsTheNextReleaseAndStartsTheGameIntoItsMenu)
{
    ASSERT_NO_FATAL_FAILURE(InstallTheFirstRelease());
    const Files& release1 = mRelease1;
    const fs::path& installation = mInstallation;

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

    std::vector<std::string> command = {"./updater.exe"};
    command.insert(command.end(), kUpdaterOptions.begin(), kUpdaterOptions.end());
    command.insert(command.end(), {"-execute", "Game.exe"});
    StartedProgram updater(command, installation, InstalledEnvironment(), mShots / "updater-output.txt");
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
