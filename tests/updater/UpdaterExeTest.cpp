// The real "updater.exe" against a loopback update server: check mode, an update that ends by
// starting the game under the watchdog, the self-renewal and the publisher's tools.
#include "tools/updater/GarArchive.h"
#include "tools/updater/InstalledFile.h"
#include "tools/updater/ReleaseTool.h"
#include "tools/updater/publish/VersionPublisher.h"

#include "runtime/Scramble.h"
#include "runtime/Sha256.h"

#include "tests/support/ForgedVersionBlock.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/LoopbackUpdateServer.h"
#include "tests/support/ScopedWorkingDirectory.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpdaterRunLoop.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Files = std::map<std::string, std::string>;

// The two-level macro expands UPDATER_FAKE_GAME before L is pasted on, which turns the path
// literal into a wide one for the watchdog log check.
#define WIDEN2(x) L##x
#define WIDEN(x) WIDEN2(x)
#define UPDATER_FAKE_GAME_W WIDEN(UPDATER_FAKE_GAME)

// The language, edition and endowment options that Run puts in front of the arguments unless
// withOptions is false. Edition "ed" and endowment "en" select the version-file path MakeRelease
// writes.
const char* const kOptions[] = {"-language", "en", "-edition", "ed", "-endowment", "en"};

// exitCode holds the process's exit status, or 1000 plus the signal number when a signal ended it.
struct Result {
    int exitCode = -1;
    std::string output;
    std::string errors; // standard error
};

std::string HashOf(const std::string& bytes)
{
    return Sha256Hex(Sha256Buffer(bytes.data(), bytes.size())).Std();
}

// Polls the file every 20 ms until it contains the text, and returns false once the deadline
// passes.
bool WaitFor(const std::string& path, const std::string& text, int seconds = 60)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadFileBytes(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class UpdaterExe : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key comes from the build's key file, so the version files this fixture encrypts are
        // ones the built updater accepts.
        std::optional<PublisherKey> key = LoadPublisherKey(SKIRACE_UPDATER_KEY_FILE);
        ASSERT_TRUE(key.has_value());
        mKey = *key;
        mProgram = ReadFileBytes(UPDATER_EXE);
        ASSERT_FALSE(mProgram.empty());
        std::filesystem::create_directories(mWww / "dl");
        std::filesystem::create_directories(mWww / "vqm9/versions");
        std::filesystem::create_directories(mRuntime);
        // The runtime folder is made owner-only, as a user's own runtime folder is; the lock tests
        // plant links there.
        std::filesystem::permissions(mRuntime, std::filesystem::perms::owner_all);
        PublishUpdater(mProgram);
    }

    // The updater program the version files name from the next release on.
    void PublishUpdater(const std::string& program)
    {
        mPublished = program;
        WriteFileBytes((mWww / "dl/updater.exe").string(), program);
        // template.txt becomes the old version file of the next MakeRelease, so the version files
        // made from then on name this program and its hash.
        WriteFileBytes(mWork.File("template.txt"), FirstVersionFileText(program, mServer.Address()));
    }

    // A first release of `files` and the published updater, encrypted with the build's key.
    void MakeRelease(Files files)
    {
        // Taking the files by value lets the published updater be added to the release without
        // changing the caller's map.
        files["updater.exe"] = mPublished;
        const std::filesystem::path build = mWork.Path() / "build";
        for (const auto& [name, content] : files) {
            std::filesystem::create_directories((build / name).parent_path());
            WriteFileBytes((build / name).string(), content);
        }
        ReleaseOptions options;
        options.oldVersion = mWork.File("template.txt");
        // An empty old hash list makes this a first release, built only from the template.
        options.oldHashes = "";
        options.newVersion = mWork.File("version1.txt");
        options.newHashes = mWork.File("hashes1.txt");
        options.source = build.string();
        options.target = (mWww / "dl").string();
        options.tag = "r1";
        options.url = mServer.Address() + "/dl";
        std::wstring error;
        ASSERT_TRUE(RunRelease(options, error)) << std::string(error.begin(), error.end());
        // The version file is encrypted to the path the updater requests for edition "ed" and
        // endowment "en", where the server serves it.
        WriteFileBytes((mWww / "vqm9/versions/version.ed.en.txt.bin").string(),
                       EncryptVersionFile(mKey, ReadFileBytes(mWork.File("version1.txt"))));
    }

    // A folder holding only this build's updater program.
    std::filesystem::path NewInstallation(const std::string& name)
    {
        const std::filesystem::path folder = mWork.Path() / name;
        std::filesystem::create_directories(folder);
        WriteFileBytes((folder / "updater.exe").string(), mProgram);
        // Mode 0755 lets execv run the copy; RenewsItselfAcrossThreeProcesses expects the renewed
        // program to keep this mode.
        chmod((folder / "updater.exe").c_str(), 0755);
        return folder;
    }

    // Runs ./updater.exe in `folder` with the arguments; collects its standard output until every
    // process holding it (a restarted updater too) has closed it.
    Result Run(const std::filesystem::path& folder, std::vector<std::string> arguments, bool withOptions = true,
               const std::string& server = "")
    {
        std::vector<std::string> all = {"./updater.exe"};
        if (withOptions)
            all.insert(all.end(), std::begin(kOptions), std::end(kOptions));
        all.insert(all.end(), arguments.begin(), arguments.end());
        // Standard output goes through a pipe so that the parent can read it until end of file.
        // Standard error goes to a file, truncated on each run.
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        const std::string address = server.empty() ? mServer.Address() : server;
        const std::string errorsFile = mWork.File("stderr.txt");
        const pid_t child = fork();
        if (child == 0) {
            const int errors = open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(errors, 2);
            dup2(out[1], 1);
            // After the dup2 calls, only descriptor 1 holds the pipe's write end, so the parent's
            // end-of-file comes only when the updater and every process it passes the descriptor
            // to have closed it.
            close(out[0]);
            close(out[1]);
            setenv("SKIRACE_UPDATE_SERVER", address.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            // The shared temporary folder is pointed into mWork, where the lock test plants a
            // link.
            setenv("TMPDIR", mWork.Path().c_str(), 1);
            setenv("XDG_RUNTIME_DIR", mRuntime.c_str(), 1);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            setenv("SKIRACE_FAKE_GAME_RECORD", mWork.File("game.txt").c_str(), 1);
            // This process becomes the updater: the game waits for it to end.
            char self[32];
            // getpid is taken in the child, which execv turns into the updater, so the fake game
            // waits on the updater's own process.
            std::snprintf(self, sizeof self, "%ld", static_cast<long>(getpid()));
            setenv("SKIRACE_FAKE_GAME_WAIT", self, 1);
            std::vector<char*> argv;
            for (std::string& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            if (chdir(folder.c_str()) == 0)
                execv("./updater.exe", argv.data());
            _exit(127);
        }
        // The parent closes its write end; otherwise read below would never return 0.
        close(out[1]);
        Result result;
        char buffer[4096];
        ssize_t got;
        while ((got = read(out[0], buffer, sizeof buffer)) > 0)
            result.output.append(buffer, static_cast<size_t>(got));
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // A run killed by SIGKILL (9) would show 1009, which no test expects.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        result.errors = ReadFileBytes(errorsFile);
        return result;
    }

    static void ExpectInstalled(const std::filesystem::path& folder, const Files& files)
    {
        for (const auto& [name, content] : files) {
            std::string expected = content;
            // Program files stay as they are; every other file is expected scrambled under its
            // name, as the updater writes it.
            if (!IsProgramFile(name))
                Scramble(name, expected.data(), expected.size());
            EXPECT_EQ(ReadFileBytes((folder / name).string()), expected) << name;
        }
    }

    std::string GameRecord() const { return ReadFileBytes(mWork.File("game.txt")); }

    // mWork is declared first because the members after it are initialised from its path.
    TempDir mWork;
    std::filesystem::path mWww = mWork.Path() / "www";
    std::filesystem::path mRuntime = mWork.Path() / "run"; // the updater's $XDG_RUNTIME_DIR
    // The update server serves mWww, the folder PublishUpdater and MakeRelease write into.
    LoopbackUpdateServer mServer{mWork.Path() / "www"};
    PublisherKey mKey;
    std::string mProgram;
    std::string mPublished;
    const Files mFiles = {{"data/a.txt", "alpha"}, {"textures/sky.dds", std::string(3000, 's')}};
};

} // namespace

TEST_F(UpdaterExe, CheckModeVerdictsAsExitCodes)
{
    MakeRelease(mFiles);
    const std::filesystem::path folder = NewInstallation("check");
    Result packets = Run(folder, {"-check"});
    EXPECT_EQ(packets.exitCode, 1);
    EXPECT_EQ(packets.output, "");
    // Exit code 1 means packages are needed; nothing is printed, and the verdict is still logged.
    EXPECT_NE(ReadFileBytes((folder / "updater.log").string()).find(" return 1\r\n"), std::string::npos);

    // An installation that matches: exactly the version hash on standard output.
    for (const auto& [name, content] : mFiles) {
        // Writing the files scrambled by hand makes the installation match without running an
        // update.
        std::string installed = content;
        Scramble(name, installed.data(), installed.size());
        std::filesystem::create_directories((folder / name).parent_path());
        WriteFileBytes((folder / name).string(), installed);
    }
    Result upToDate = Run(folder, {"-check"});
    EXPECT_EQ(upToDate.exitCode, 0);
    EXPECT_EQ(upToDate.output, VersionHashOf(ReadFileBytes(mWork.File("version1.txt"))) + "\n");
    // At the end of the run the watchdog server runs the -command lines.
    Result served = Run(folder, {"-check", "-command", "LogToConsole;served\\59 at the end"});
    EXPECT_EQ(served.exitCode, 0);
    EXPECT_EQ(served.output, upToDate.output + "served; at the end\n");

    const std::string refused = "127.0.0.1:" + std::to_string(LoopbackHttpServer::RefusedPort());
    // An unreachable server gives exit code 3 and no output.
    Result offline = Run(folder, {"-check"}, true, refused);
    EXPECT_EQ(offline.exitCode, 3);
    EXPECT_EQ(offline.output, "");

    // -check wins over -execute, and a missing option is a failed start.
    Result both = Run(folder, {"-execute", UPDATER_FAKE_GAME, "-check"});
    EXPECT_EQ(both.exitCode, 0);
    // "-language" without a value, and a run with no arguments at all, both end with exit code 4.
    EXPECT_EQ(Run(folder, {"-check", "-language"}, false).exitCode, 4);
    EXPECT_EQ(Run(folder, {}).exitCode, 4);
    // No run above started the fake game, not even the one that named it with -execute.
    EXPECT_FALSE(std::filesystem::exists(mWork.File("game.txt")));
}

TEST_F(UpdaterExe, CheckModeFindsANewUpdater)
{
    // The published updater differs from the installed one by the appended text.
    PublishUpdater(mProgram + "\n# a newer build");
    MakeRelease(mFiles);
    const std::filesystem::path folder = NewInstallation("renew-check");
    Result result = Run(folder, {"-check"});
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_EQ(result.output, "");
    // With -nohash the same installation gets exit code 1 instead of 5.
    EXPECT_EQ(Run(folder, {"-check", "-nohash"}).exitCode, 1);
}

TEST_F(UpdaterExe, AVersionFileEndedByABlockMadeWithoutThePrivateKeyIsRefused)
{
    // A genuine file whose first block ends with the update number: anyone could close the file
    // right after it with a last block of their own and so hide every package.
    const std::string address = mServer.Address();
    std::string head = "MagicVersionFile\r\n" + HashOf(mProgram) + " ";
    // Three bytes are kept for "\r\n0". The URL is the address, "/", x padding and the 12-byte
    // "/updater.exe", so the padding is urlLength minus the address length minus 13, and the head
    // comes out at 127 bytes.
    const size_t urlLength = 127 - head.size() - 3;
    const std::string url = address + "/" + std::string(urlLength - address.size() - 13, 'x') + "/updater.exe";
    head += url + "\r\n0";
    ASSERT_EQ(head.size(), 127u);
    // The rest names one package (a 64-character hash, an archive URL and a size of 100) holding
    // data/a.txt.
    const std::string plain = head + "\r\n\r\n\r\n" + std::string(64, '1') + " " + address +
                              "/dl/r1_install_1.gar 100\r\ndata/a.txt\r\n\r\n";
    const std::string genuine = EncryptVersionFile(mKey, plain);
    // The last block is built from the public key text alone and decrypts to the three line ends
    // that close the file early.
    const std::optional<std::string> lastBlock = ForgedVersionBlock(PublicKeyText(mKey), "\r\n\r\n\r\n");
    ASSERT_TRUE(lastBlock.has_value());

    const std::filesystem::path folder = NewInstallation("frozen");
    struct Case {
        const char* what;
        std::string file;
        int exitCode;
    };
    // The genuine file needs the package (1). The spliced one, the genuine first 128 bytes
    // followed by the made block, gets 2 and is logged as bad data.
    const Case cases[] = {
        {"genuine", genuine, 1},
        {"its first block and a made one", genuine.substr(0, 128) + *lastBlock, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes((mWww / "vqm9/versions/version.ed.en.txt.bin").string(), c.file);
        const Result result = Run(folder, {"-check"});
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.output, "");
    }
    const std::string log = ReadFileBytes((folder / "updater.log").string());
    EXPECT_NE(log.find(" bad data to decrypt\r\n"), std::string::npos) << log;
}

TEST_F(UpdaterExe, ExecuteUpdatesThenStartsTheGameAsTheWatchdogsChild)
{
    MakeRelease(mFiles);
    const std::filesystem::path folder = NewInstallation("play");
    // -res and its value are not updater options; the game receives them with all the other
    // arguments.
    Result result = Run(folder, {"-execute", UPDATER_FAKE_GAME, "-res", "1024x768"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output, "set versionhash " + VersionHashOf(ReadFileBytes(mWork.File("version1.txt"))) + "\n");
    ExpectInstalled(folder, mFiles);

    // The game got the updater's arguments, pipes on its standard input and output, and keeps
    // running after the updater has ended: its writes to the closed pipe fail instead of ending it.
    ASSERT_TRUE(WaitFor(mWork.File("game.txt"), "alive\n")) << GameRecord();
    // The expected record concatenates the UPDATER_FAKE_GAME string literal into the text. It
    // shows the arguments in order, pipes on both streams, the updater gone and a failed write to
    // the closed pipe that the game survives.
    EXPECT_EQ(GameRecord(), "arg " UPDATER_FAKE_GAME "\narg -language\narg en\narg -edition\narg ed\narg -endowment\n"
                            "arg en\narg -execute\narg " UPDATER_FAKE_GAME "\narg -res\narg 1024x768\n"
                            "stdin pipe\nstdout pipe\nparent ended\nwrite failed\nalive\n");
    // The watchdog log is UTF-16LE, so it is decoded before searching for the start line with the
    // wide game path.
    const std::wstring log = DecodeUtf16Le(ReadFileBytes((folder / "watchdog.log").string()));
    EXPECT_NE(log.find(L"startProgramm " UPDATER_FAKE_GAME_W L", "), std::wstring::npos);
}

TEST_F(UpdaterExe, RenewsItselfAcrossThreeProcesses)
{
    const std::string renewed = mProgram + "\n# a newer build";
    PublishUpdater(renewed);
    MakeRelease(mFiles);
    const std::filesystem::path folder = NewInstallation("renew");
    // The first process exits with 2 while a renewed updater finishes the update and starts the
    // game, so the checks wait on the game record instead of the exit.
    Result first = Run(folder, {"-execute", UPDATER_FAKE_GAME});
    EXPECT_EQ(first.exitCode, 2);
    // The renewed updater finishes the update and starts the game.
    ASSERT_TRUE(WaitFor(mWork.File("game.txt"), "alive\n")) << GameRecord();
    EXPECT_NE(first.output.find("set versionhash "), std::string::npos) << first.output;
    EXPECT_EQ(ReadFileBytes((folder / "updater.exe").string()), renewed);
    struct stat info {};
    ASSERT_EQ(stat((folder / "updater.exe").c_str(), &info), 0);
    // The renewed program keeps the 0755 mode of the one it replaced.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    ExpectInstalled(folder, mFiles);
    // No file whose name contains "_updater.exe" is left in the folder once the renewal is done.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find("_updater.exe"), std::string::npos) << entry.path();
    const std::string log = ReadFileBytes((folder / "updater.log").string());
    EXPECT_NE(log.find(" deletefile "), std::string::npos) << log;
    // The game received -delete, which appears in its record.
    EXPECT_NE(GameRecord().find("arg -delete\n"), std::string::npos) << GameRecord();
}

TEST_F(UpdaterExe, AnArgumentHoldingADoubleQuoteIsRefusedAndNothingIsDone)
{
    // Rebuilt into one line, the argument would read "-language en -delete VICTIM".
    const std::filesystem::path folder = NewInstallation("quote");
    const std::string victim = mWork.File("victim.txt");
    WriteFileBytes(victim, "keep me");
    // A double quote inside one argument; the only acceptable outcome is a refusal.
    const std::string smuggled = "en\" -delete \"" + victim;
    const Result result = Run(folder, {"-language", smuggled, "-edition", "ed", "-endowment", "en", "-execute",
                                       UPDATER_FAKE_GAME}, false);
    EXPECT_EQ(result.exitCode, 4);
    // argv[0] is ./updater.exe and argv[1] is -language, so the smuggled value is argument 2.
    EXPECT_EQ(result.errors, "./updater.exe: argument 2 cannot be passed on exactly (a double quote in it): " +
                                 smuggled + "\n");
    EXPECT_EQ(ReadFileBytes(victim), "keep me");
    // The refusal comes before the log or the game, and the victim file keeps its content.
    EXPECT_FALSE(std::filesystem::exists(folder / "updater.log"));
    EXPECT_FALSE(std::filesystem::exists(mWork.File("game.txt")));
}

TEST_F(UpdaterExe, TheLockLivesInTheUsersOwnPlaceAndIsNeverFollowed)
{
    MakeRelease(mFiles);
    const std::filesystem::path folder = NewInstallation("lock");
    // Links planted where a lock file goes, in the shared temporary folder and in the user's own.
    const std::string target = mWork.File("created-through-the-link");
    // mWork is the updater's TMPDIR and mRuntime its XDG_RUNTIME_DIR, so a link sits at the lock
    // name in both.
    std::filesystem::create_symlink(target, mWork.Path() / "HalvornTondleUpdaterMutex.lock");
    std::filesystem::create_symlink(target, mRuntime / "HalvornTondleUpdaterMutex.lock");
    const Result refused = Run(folder, {"-check"});
    EXPECT_EQ(refused.exitCode, 4);
    // The lock is refused with the ELOOP message, naming only the runtime-folder path, and the
    // link's target is never created.
    EXPECT_EQ(refused.errors, "The updater's lock file " + (mRuntime / "HalvornTondleUpdaterMutex.lock").string() +
                                  " cannot be used: Too many levels of symbolic links\n");
    EXPECT_FALSE(std::filesystem::exists(target));

    std::filesystem::remove(mRuntime / "HalvornTondleUpdaterMutex.lock");
    // With the runtime link gone, the check runs normally and creates a regular lock file there;
    // the link in the temporary folder is still left alone.
    EXPECT_EQ(Run(folder, {"-check"}).exitCode, 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(mRuntime / "HalvornTondleUpdaterMutex.lock"));
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(UpdaterExe, ToolsFromTheCommandLine)
{
    const std::filesystem::path folder = NewInstallation("tools");
    WriteFileBytes((folder / "a.dat").string(), "bytes");
    Result hash = Run(folder, {"-hash", "a.dat", "gone.dat"}, false);
    EXPECT_EQ(hash.exitCode, 4);
    // -hash prints each name with its hash, "0" for a file that cannot be read, and exits with 4
    // because one file was missing.
    EXPECT_EQ(hash.output, "a.dat " + HashOf("bytes") + "\ngone.dat 0\n");

    // A release made by the program itself.
    const std::filesystem::path build = folder / "build";
    std::filesystem::create_directories(build / "data");
    WriteFileBytes((build / "data/a.txt").string(), "alpha");
    WriteFileBytes((build / "updater.exe").string(), mPublished);
    std::filesystem::create_directories(folder / "out");
    // Relative paths resolve against the installation folder, where Run starts the program.
    Result release = Run(folder, {"-release", "-old_version", mWork.File("template.txt"), "-old_hashes", "",
                                  "-new_version", "v1.txt", "-new_hashes", "h1.txt", "-source", "build", "-target",
                                  "out", "-tag", "r1", "-url", mServer.Address() + "/dl"});
    EXPECT_EQ(release.exitCode, 0);
    EXPECT_EQ(release.errors, "");
    // The next release with a misspelt old hash list stops, with the file named.
    Result misspelt = Run(folder, {"-release", "-old_version", "v1.txt", "-old_hashes", "h0.txt", "-new_version",
                                   "v2.txt", "-new_hashes", "h2.txt", "-source", "build", "-target", "out", "-tag", "r2",
                                   "-url", mServer.Address() + "/dl"});
    EXPECT_EQ(misspelt.exitCode, 4);
    EXPECT_EQ(misspelt.errors, "\nFile Error: Could not read old_hashes 'h0.txt'\n");
    // The failed release writes no new version file and leaves v1.txt and h1.txt as they were.
    EXPECT_FALSE(std::filesystem::exists(folder / "v2.txt"));
    EXPECT_NE(ReadFileBytes((folder / "v1.txt").string()).find("r1_install_1.gar"), std::string::npos);
    EXPECT_NE(ReadFileBytes((folder / "h1.txt").string()).find(" data/a.txt\r\n"), std::string::npos);
    ASSERT_TRUE(std::filesystem::exists(folder / "out/r1_install_1.gar"));

    // Installed from the archive's own folder, and from another one: its key is its name.
    const std::filesystem::path target = NewInstallation("installed");
    std::filesystem::copy_file(folder / "out/r1_install_1.gar", target / "r1_install_1.gar");
    // The archive is unscrambled with its file name as the key, so a copy under the same name
    // installs from any folder, given by a relative or an absolute path.
    Result install = Run(target, {"-install", "r1_install_1.gar"});
    EXPECT_EQ(install.exitCode, 0);
    ExpectInstalled(target, {{"data/a.txt", "alpha"}});
    const std::filesystem::path elsewhere = NewInstallation("elsewhere");
    EXPECT_EQ(Run(elsewhere, {"-install", (folder / "out/r1_install_1.gar").string()}).exitCode, 0);
    ExpectInstalled(elsewhere, {{"data/a.txt", "alpha"}});

    // An archive whose few bytes state more than the updater accepts is not decompressed.
    std::string bomb(4, '\0');
    for (int i = 0; i < 4; ++i)
        bomb[size_t(i)] = static_cast<char>((kArchiveExpansionFloor + 1) >> (8 * i));
    char stream[256];
    unsigned int streamLength = sizeof stream;
    char plain[5] = {};
    // Five zero bytes are compressed with block size 9, verbosity 0 and work factor 30; 256 bytes
    // are enough for the stream.
    ASSERT_EQ(BZ2_bzBuffToBuffCompress(stream, &streamLength, plain, sizeof plain, 9, 0, 30), BZ_OK);
    bomb.append(stream, streamLength);
    // Scrambled under its own name, as a real archive is, so the only thing wrong is the stated
    // size.
    Scramble("r9_bomb.gar", bomb.data(), bomb.size());
    WriteFileBytes((elsewhere / "r9_bomb.gar").string(), bomb);
    Result refused = Run(elsewhere, {"-install", "r9_bomb.gar"});
    EXPECT_EQ(refused.exitCode, 4);
    // The header is rejected before any decompression, with exit code 4.
    EXPECT_EQ(refused.errors, "\nBad Archive Header\nArchive: r9_bomb.gar\n");
}

TEST_F(UpdaterExe, AUserAtTheTerminalIsToldWhatIsWrong)
{
    MakeRelease(mFiles);
    const std::filesystem::path folder = NewInstallation("terminal");
    const std::string usage = "usage: updater.exe -language LANGUAGE";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool withOptions;
        std::string server;
        int exitCode;
        // Only the first errors.size() characters of standard error are compared. asksTheServer
        // says whether the run must make at least one request.
        std::string errors; // the beginning of standard error
        bool asksTheServer = false;
    };
    const std::vector<Case> cases = {
        {"no arguments", {}, false, "", 4, usage},
        {"help", {"-help"}, false, "", 4, usage},
        {"--help", {"--help"}, true, "", 4, usage},
        {"a missing option", {"-language", "en", "-edition", "ed", "-check"}, false, "", 4,
         "-endowment is missing\n" + usage},
        {"an empty option", {"-language", "", "-edition", "ed", "-endowment", "en", "-check"}, false, "", 4,
         "-language must not be empty\n" + usage},
        {"an edition too long for the path", {"-language", "en", "-edition", std::string(240, 'e'), "-endowment", "en",
                                              "-check"},
         false, "", 4, "-edition and -endowment make a version-file path longer than 255 bytes\n" + usage},
        {"a bad update server", {"-check"}, true, "127.0.0.1:http", 4,
         "bad update server address '127.0.0.1:http'\n"},
        {"an unknown option", {"-check", "-fullscreen"}, true, "", 1, "unknown option -fullscreen ignored\n", true},
        {"a game that cannot be started", {"-execute", "/nonexistent/game"}, true, "", 4,
         "No such file or directory\nThe program could not be started: /nonexistent/game\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t requests = mServer.RequestLines().size();
        const Result result = Run(folder, c.arguments, c.withOptions, c.server);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.errors.substr(0, c.errors.size()), c.errors) << result.errors;
        EXPECT_EQ(mServer.RequestLines().size() > requests, c.asksTheServer);
    }

    // The edition and the endowment reach the request path encoded, so neither can start a query.
    const Result encoded = Run(folder, {"-language", "en", "-edition", "a?b#c%d", "-endowment", "e n", "-check"}, false);
    EXPECT_EQ(encoded.exitCode, 2);
    ASSERT_FALSE(mServer.RequestLines().empty());
    // The edition and endowment are percent-encoded (?, #, % and the space become %3F, %23, %25
    // and %20), and the path is followed by the request's own query.
    EXPECT_EQ(mServer.RequestLines().back().rfind("GET /vqm9/versions/version.a%3Fb%23c%25d.e%20n.txt.bin?", 0), 0u)
        << mServer.RequestLines().back();
}

TEST_F(UpdaterExe, TheSharedLibraryChecksInProcess)
{
    // RTLD_NOW resolves every symbol at load time, so a missing one fails here and not in the
    // middle of a check.
    void* library = dlopen(UPDATER_CHECK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using CheckFunction = int (*)(char*, size_t, const char*);
    using CancelFunction = void (*)();
    auto check = reinterpret_cast<CheckFunction>(dlsym(library, "CheckVersion"));
    auto cancel = reinterpret_cast<CancelFunction>(dlsym(library, "CancelCheckVersion"));
    ASSERT_NE(check, nullptr);
    ASSERT_NE(cancel, nullptr);

    MakeRelease(mFiles);
    const std::filesystem::path folder = NewInstallation("host");
    for (const auto& [name, content] : mFiles) {
        std::string installed = content;
        Scramble(name, installed.data(), installed.size());
        std::filesystem::create_directories((folder / name).parent_path());
        WriteFileBytes((folder / name).string(), installed);
    }
    // The library runs in this process, so the settings Run would give a child are set here, and
    // cleared again after the block.
    setenv("SKIRACE_UPDATE_SERVER", mServer.Address().c_str(), 1);
    setenv("TMPDIR", mWork.Path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", mRuntime.c_str(), 1);
    {
        ScopedWorkingDirectory inside(folder);
        // The buffer starts as "x" so that each check's write to it can be seen.
        char hash[33] = "x";
        // With all options and a matching installation, CheckVersion returns 1 and writes the
        // version hash. Without the options it returns 0 and leaves the buffer empty.
        EXPECT_EQ(check(hash, sizeof hash, "updater.exe -language en -edition ed -endowment en -check"), 1);
        EXPECT_EQ(std::string(hash), VersionHashOf(ReadFileBytes(mWork.File("version1.txt"))));
        EXPECT_EQ(check(hash, sizeof hash, "updater.exe -check"), 0);
        EXPECT_EQ(std::string(hash), "");

        // A host's cancel from another thread that comes before the check it means has started
        // ends that check at once, without a request; the next check runs as usual.
        const size_t requests = mServer.RequestLines().size();
        // Joining before the check makes the cancel come first. That check returns 0 without a
        // request, and the check after it returns 1 again.
        std::thread host(cancel);
        host.join();
        EXPECT_EQ(check(hash, sizeof hash, "updater.exe -language en -edition ed -endowment en -check"), 0);
        EXPECT_EQ(mServer.RequestLines().size(), requests);
        const std::string log = ReadFileBytes("updater.log");
        EXPECT_NE(log.find(" cancel\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find(" check 2\r\n"), std::string::npos) << log;
        EXPECT_EQ(check(hash, sizeof hash, "updater.exe -language en -edition ed -endowment en -check"), 1);
        EXPECT_EQ(std::string(hash), VersionHashOf(ReadFileBytes(mWork.File("version1.txt"))));
    }
    unsetenv("SKIRACE_UPDATE_SERVER");
    unsetenv("TMPDIR");
    unsetenv("XDG_RUNTIME_DIR");
    // Left loaded, as a host keeps it: the library's process-wide state (the HTTP client's
    // tables) lives until the process ends.
}
