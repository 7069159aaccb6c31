// Real installations updated over HTTP from releases the release tool made.
#include "tests/updater/FakeUpdateRun.h"
#include "tests/updater/UpdateFixture.h"

#include "tools/updater/UpdaterRunAdapter.h"
#include "tools/updater/UpdaterStrings.h"

#include "tests/support/LoopbackHttpServer.h"

#include <csignal>
#include <cstdlib>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Fault = LoopbackUpdateServer::Fault;

// Covers a program file, a file changed later, one that release two drops, an empty file and a
// 5000-byte file two folders deep.
const ReleaseFiles kRelease1 = {
    {"Game.exe", "\x7f" "ELF game one"},
    {"data/a.txt", "alpha one"},
    {"data/b.txt", "bravo, removed in release two"},
    {"data/empty.txt", ""},
    {"textures/sky/sky.dds", std::string(5000, 's')},
};

class UpdaterEndToEnd : public UpdateFixture {};

} // namespace

TEST_F(UpdaterEndToEnd, ReleasesInstallAndUpdateAtEveryDistance)
{
    // Each MakeRelease publishes the next release on the fixture's server and returns the files it
    // contains, which ExpectInstalled then compares.
    const ReleaseFiles r1 = MakeRelease(kRelease1);
    const std::filesystem::path a = NewInstallation("a");
    ASSERT_EQ(RunUpdate(a), UpdaterState::Done);
    ExpectInstalled(a, r1);

    ReleaseFiles files2 = kRelease1;
    files2["data/a.txt"] = "alpha two";
    files2["data/new.txt"] = "new in two";
    files2.erase("data/b.txt");
    // b is copied from a while a is still at release one, so b ends up two releases behind once r3
    // is out.
    const std::filesystem::path b = mWork.Path() / "b";
    std::filesystem::copy(a, b, std::filesystem::copy_options::recursive);
    const ReleaseFiles r2 = MakeRelease(files2);
    ASSERT_EQ(RunUpdate(a), UpdaterState::Done);
    ExpectInstalled(a, r2);

    ReleaseFiles files3 = files2;
    files3["Game.exe"] = "\x7f" "ELF game three";
    files3["data/new.txt"] = "changed in three";
    const ReleaseFiles r3 = MakeRelease(files3);

    // Only the requests made after this point are compared, because the server keeps every request
    // path of the test.
    const size_t before = mServer.RequestPaths().size();
    ASSERT_EQ(RunUpdate(a), UpdaterState::Done); // one behind
    ExpectInstalled(a, r3);
    std::vector<std::string> paths = mServer.RequestPaths();
    // One release behind, the run fetches the version file, then version2.txt.enc, then only the
    // newest patch.
    EXPECT_EQ(std::vector<std::string>(paths.begin() + long(before), paths.end()),
              (std::vector<std::string>{kVersionPath, "/vqm9/versions/version2.txt.enc", "/dl/r3_patch.gar"}));

    ASSERT_EQ(RunUpdate(b), UpdaterState::Done); // two behind: both patches, oldest first
    ExpectInstalled(b, r3);
    paths = mServer.RequestPaths();
    EXPECT_EQ(std::vector<std::string>(paths.end() - 2, paths.end()),
              (std::vector<std::string>{"/dl/r2_patch.gar", "/dl/r3_patch.gar"}));

    // A fresh installation matches no release, so it gets the full current release, and nothing
    // removed in release two (data/b.txt) appears.
    const std::filesystem::path c = NewInstallation("c"); // at no known release
    ASSERT_EQ(RunUpdate(c), UpdaterState::Done);
    ExpectInstalled(c, r3);
    EXPECT_FALSE(std::filesystem::exists(c / "data/b.txt"));

    // An installation that is already current asks for the version file and nothing more.
    const size_t upToDate = mServer.RequestPaths().size();
    ASSERT_EQ(RunUpdate(a), UpdaterState::Done);
    paths = mServer.RequestPaths();
    EXPECT_EQ(std::vector<std::string>(paths.begin() + long(upToDate), paths.end()),
              (std::vector<std::string>{kVersionPath}));
}

TEST_F(UpdaterEndToEnd, ThroughTheProxyAndPastADeadOne)
{
    const ReleaseFiles r1 = MakeRelease(kRelease1);
    // A second loopback server over the same www folder acts as the proxy; the user part in the
    // proxy URL must not stop it being used.
    LoopbackUpdateServer proxyServer(mWww);
    const std::string proxy = "http://user@" + proxyServer.Address() + "/";
    setenv("http_proxy", proxy.c_str(), 1);
    const std::filesystem::path viaProxy = NewInstallation("via");
    const UpdaterState state = RunUpdate(viaProxy);
    unsetenv("http_proxy");
    ASSERT_EQ(state, UpdaterState::Done);
    ExpectInstalled(viaProxy, r1);
    // Every request goes through the proxy, and each is an absolute-form GET naming the real
    // server's address and port.
    EXPECT_TRUE(mServer.RequestLines().empty());
    ASSERT_EQ(proxyServer.RequestLines().size(), 2u);
    for (const std::string& line : proxyServer.RequestLines())
        EXPECT_EQ(line.rfind("GET http://127.0.0.1:" + std::to_string(mServer.Port()) + "/", 0), 0u) << line;
    EXPECT_NE(Log(viaProxy).find("proxy " + proxyServer.Address()), std::string::npos);

    // RefusedPort gives a loopback port where connections are refused, so this proxy can never
    // answer.
    const std::string dead = "127.0.0.1:" + std::to_string(LoopbackHttpServer::RefusedPort());
    setenv("http_proxy", dead.c_str(), 1);
    const std::filesystem::path direct = NewInstallation("direct");
    const UpdaterState fallback = RunUpdate(direct);
    unsetenv("http_proxy");
    ASSERT_EQ(fallback, UpdaterState::Done);
    ExpectInstalled(direct, r1);
    const std::string log = Log(direct);
    // The dead proxy costs three retries through it and then one without it, which makes the four
    // download retries counted.
    EXPECT_EQ(Count(log, "retry with proxy"), 3);
    EXPECT_EQ(Count(log, "retry without proxy"), 1);
    EXPECT_EQ(GetDownloadRetryCount(), 4);
}

TEST_F(UpdaterEndToEnd, AnUpdateKilledMidwayIsCompletedByTheNextRun)
{
    ReleaseFiles files;
    // Two hundred files keep the patch long enough for the kill below to land in the middle of it.
    for (int i = 0; i < 200; ++i)
        files["data/f" + std::to_string(i) + ".txt"] = "release one " + std::to_string(i);
    const ReleaseFiles r1 = MakeRelease(files);
    const std::filesystem::path folder = NewInstallation("killed");
    ASSERT_EQ(RunUpdate(folder), UpdaterState::Done);
    // The log is removed so the polling below sees only what the child writes.
    std::filesystem::remove(folder / "updater.log");

    ReleaseFiles changed = files;
    for (auto& [name, content] : changed)
        content = "release two " + name + std::string(20000, 'x');
    const ReleaseFiles r2 = MakeRelease(changed);

    const std::string port = std::to_string(mServer.Port());
    const std::string key = PublicKeyText(mKey);
    // The child changes into the installation folder and runs the UpdateRunChild program with the
    // server port and public key text; if chdir or exec fails, it exits with 127.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(folder.c_str()) == 0)
            execl(SKIRACE_UPDATE_RUN_CHILD, SKIRACE_UPDATE_RUN_CHILD, port.c_str(), key.c_str(), nullptr);
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The child is killed as soon as its log names a patch file, or after 30 seconds at the
    // latest.
    while (Log(folder).find("patch file: ") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    // Every file is whole: the old release's or the new one's.
    int renewed = 0;
    // After the kill, each file, unscrambled under its name, must equal exactly one of the two
    // releases' contents, never a mix of them.
    for (const auto& [name, content] : r2) {
        std::string now = ReadFileBytes((folder / name).string());
        if (!IsProgramFile(name))
            Scramble(name, now.data(), now.size());
        EXPECT_TRUE(now == r1.at(name) || now == content) << name;
        renewed += now == content;
    }
    // At least one file must still hold release one; otherwise the kill came too late to test
    // anything.
    EXPECT_LT(renewed, int(r2.size())) << "the update ended before it was killed";

    ASSERT_EQ(RunUpdate(folder), UpdaterState::Done);
    ExpectInstalled(folder, r2);
}

TEST_F(UpdaterEndToEnd, TheNextRunRemovesWhatAnInterruptedWriteLeftBehind)
{
    const ReleaseFiles r1 = MakeRelease(kRelease1);
    const std::filesystem::path folder = NewInstallation("leftovers");
    TempDir outside;
    // What a killed write leaves, beside names of other kinds and a linked folder's content.
    const std::vector<std::string> leftovers = {".patch-Ab12Cd", "data/.patch-000000", "textures/sky/.patch-zZ9yY8"};
    const std::vector<std::string> others = {".patch-short", "data/.patch-Ab12Cd.txt", "data/keep.patch-Ab12Cd",
                                             "data/.patch-Ab1-Cd", "ProfileConfig.xml"};
    for (const std::string& name : leftovers) {
        std::filesystem::create_directories((folder / name).parent_path());
        WriteFileBytes((folder / name).string(), "half written");
    }
    for (const std::string& name : others)
        WriteFileBytes((folder / name).string(), "someone else's");
    WriteFileBytes(outside.File(".patch-Ab12Cd"), "outside");
    // The linked folder holds a leftover-shaped name too, and it must survive, so the cleanup does
    // not follow the link.
    std::filesystem::create_directory_symlink(outside.Path(), folder / "linked");

    ASSERT_EQ(RunUpdate(folder), UpdaterState::Done);
    ExpectInstalled(folder, r1);
    for (const std::string& name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    for (const std::string& name : others)
        EXPECT_EQ(ReadFileBytes((folder / name).string()), "someone else's") << name;
    EXPECT_EQ(ReadFileBytes(outside.File(".patch-Ab12Cd")), "outside");
    // Exactly the three leftovers are logged as removed.
    EXPECT_EQ(Count(Log(folder), "removed leftover "), 3);
}

TEST_F(UpdaterEndToEnd, CheckModeVerdicts)
{
    MakeRelease(kRelease1);
    // Steps a non-interactive Updater inside the folder, pausing 1 ms between steps, until
    // CheckVerdict gives a verdict, and optionally copies the version hash out. After 60000 steps
    // without a verdict it returns Error.
    auto check = [](const std::filesystem::path& folder, UpdaterSettings settings, String* versionHash = nullptr) {
        settings.interactive = false;
        ScopedWorkingDirectory inside(folder);
        Updater updater(settings);
        for (int step = 0; step < 60000; ++step) {
            const bool stopped = updater.Run();
            if (const std::optional<CheckCode> verdict = CheckVerdict(updater, stopped)) {
                if (versionHash)
                    *versionHash = updater.GetVersionHash();
                return *verdict;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return CheckCode::Error;
    };
    const std::filesystem::path fresh = NewInstallation("check");
    const size_t before = mServer.RequestPaths().size();
    EXPECT_EQ(check(fresh, Settings()), CheckCode::PaketsNeeded);
    // A fresh check stops after the version file and downloads no package.
    EXPECT_EQ(mServer.RequestPaths().size(), before + 1); // nothing but the version file

    ASSERT_EQ(RunUpdate(fresh), UpdaterState::Done);
    String versionHash;
    EXPECT_EQ(check(fresh, Settings(), &versionHash), CheckCode::UpToDate);
    EXPECT_EQ(versionHash.Std(), VersionHashOf(ReadFileBytes(VersionName(1))));

    // Any updater.exe bytes other than the published ones make the check report a new updater.
    WriteFileBytes((fresh / "updater.exe").string(), "an older updater");
    EXPECT_EQ(check(fresh, Settings()), CheckCode::NewUpdater);

    UpdaterSettings refused = Settings();
    // With the server's port refusing connections, the check reports Offline rather than Error.
    refused.port = LoopbackHttpServer::RefusedPort();
    EXPECT_EQ(check(fresh, refused), CheckCode::Offline);
}

// The window's logic stepped as the program's loops step it: every 100 ms and as soon as the
// transfer has moved on, with the HTTP client's product timings. The run still passes every state
// in order, each package downloaded and then installed before the next.
TEST_F(UpdaterEndToEnd, SteppedAsSoonAsTheTransferMovesOnTheRunKeepsItsStateOrder)
{
    // Empty timings put the HTTP client back on its product values, which other tests replace with
    // shorter ones.
    HTTPConnection::setTimings({});
    ReleaseFiles files = kRelease1;
    // A fixed seed keeps the random, incompressible file contents the same on every run.
    std::mt19937 random(40);
    for (int i = 0; i < 3; ++i) {
        std::string bytes(1100 * 1024, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        files["data/big" + std::to_string(i) + ".bin"] = bytes; // one install package each
    }
    const ReleaseFiles release = MakeRelease(files);
    const std::filesystem::path folder = NewInstallation("stepped");
    int paketCount = 0;
    {
        ScopedWorkingDirectory inside(folder);
        UpdaterRunAdapter run(Settings());
        RecordingView view;
        RecordingRunEnd end;
        UpdaterWindowController controller(&run, true, view, end, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        // The two-minute deadline ends the loop if the controller never closes; the state checks
        // below then fail.
        while (!controller.IsClosed() && std::chrono::steady_clock::now() < deadline) {
            controller.WaitForStep(100);
            controller.Step();
        }
        EXPECT_EQ(run.GetState(), UpdaterState::Done);
        EXPECT_EQ(end.programSet, 1);
        paketCount = run.GetPaketCount();
    }
    ExpectInstalled(folder, release);
    EXPECT_GE(paketCount, 4);

    std::vector<std::string> states;
    const std::string log = Log(folder);
    // Collects the number after each " state " up to the '\r' that ends the log line; the 7
    // skipped characters are the length of " state ".
    for (size_t at = log.find(" state "); at != std::string::npos; at = log.find(" state ", at + 1))
        states.push_back(log.substr(at + 7, log.find('\r', at) - at - 7));
    // Two states come first, then one pair per package, then the last state, so no package's
    // download overlaps another package's install.
    std::vector<std::string> expected = {"2", "3"};
    for (int i = 0; i < paketCount; ++i)
        expected.insert(expected.end(), {"6", "7"});
    expected.push_back("8");
    EXPECT_EQ(states, expected) << log;
}
