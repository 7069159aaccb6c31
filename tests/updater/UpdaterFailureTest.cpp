// How an update run fails: tampered packages and version files, the retry rule, and the error
// texts, against the loopback update server.
#include "tests/support/NarrowText.h"
#include "tests/updater/UpdateFixture.h"

#include "tools/updater/GarArchive.h"
#include "tools/updater/UpdaterStrings.h"

#include <functional>

namespace {

using Fault = LoopbackUpdateServer::Fault;

// Release contents that each test publishes through MakeRelease. The tampered archives below are
// variants of this same list, plus the updater program.
const ReleaseFiles kFiles = {
    {"Game.exe", "\x7f" "ELF game"},
    {"data/a.txt", "alpha"},
    {"data/b.txt", "bravo"},
};

// Adds two helpers to the update fixture. One swaps a published archive and keeps the version file
// consistent with the new size. The other checks that a run left no release file behind.
class UpdaterFailure : public UpdateFixture {
protected:
    // Replaces the published archive `name` of release 1 by one of `files` under the same name,
    // and lists its size in the version file, as a tampered archive of the listed size would be.
    void Republish(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files)
    {
        // The replacement files are first written into a fresh temporary folder, which is the
        // archive's source.
        TempDir source;
        std::vector<FileEntry> entries;
        for (const auto& [path, content] : files) {
            // Paths such as data/a.txt need their parent folder before the file can be written.
            std::filesystem::create_directories(std::filesystem::path(source.File(path)).parent_path());
            WriteFileBytes(source.File(path), content);
            entries.push_back({"", String(path), false, static_cast<uint32_t>(content.size())});
        }
        // The name is split at its first underscore into the two name parts WriteGarArchive takes:
        // "r1_install_1.gar" gives "r1" and "install_1.gar".
        const size_t underscore = name.find('_');
        std::wstring error;
        const uint32_t size = WriteGarArchive(source.Path().string(), (mWww / "dl").string(), name.substr(0, underscore),
                                              name.substr(underscore + 1), entries, error);
        // A size of zero means no archive was written. The fatal assertion returns only from this
        // helper, and the calling test goes on.
        ASSERT_GT(size, 0u);
        std::string text = ReadFileBytes(VersionName(1));
        // The version file lists the archive as "/name " followed by its size. The search takes
        // the first such entry in release 1's file.
        const size_t header = text.find("/" + name + " ");
        ASSERT_NE(header, std::string::npos);
        // The size starts after the slash, the name and the space. For the 16-character
        // "r1_install_1.gar" found at index h, the size begins at h + 18.
        const size_t number = header + name.size() + 2;
        // Only the digits up to the line's CRLF are replaced. The listed size then matches the new
        // archive, so a size check cannot be what refuses it.
        text.replace(number, text.find("\r\n", number) - number, std::to_string(size));
        // The edited text is published again with the fixture's key as release 1, so the version
        // file itself still passes.
        PublishVersionFile(mKey, mWww, text, 1);
    }

    // Nothing but the updater lies in the folder.
    static void ExpectNothingInstalled(const std::filesystem::path& folder)
    {
        // Directories are listed too, so even an empty data folder left by a run fails the check.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "updater.exe" || name == "updater.log") << entry.path();
        }
    }
};

} // namespace

// Every tamper case leaves the listed size correct, because Republish rewrites it. So the refusal
// can only come from checking what the archive holds.
TEST_F(UpdaterFailure, TamperedPackagesAreRefusedAndNothingIsInstalled)
{
    MakeRelease(kFiles);
    const std::string install = "r1_install_1.gar";
    // The expected error is the NoData text, then a line naming the archive.
    const std::string archiveError = Narrow(UpdaterString(UpdaterStringId::NoData)) + "\nArchive: " + install;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
    };
    // Each case changes exactly one thing: a file's content, one file too many, or a file under
    // another path.
    const std::vector<Case> cases = {
        {"changed file", {{"Game.exe", "\x7f" "ELF game"}, {"data/a.txt", "ALPHA"}, {"data/b.txt", "bravo"}, {"updater.exe", kUpdaterProgram}}},
        {"extra file", {{"Game.exe", "\x7f" "ELF game"}, {"data/a.txt", "alpha"}, {"data/b.txt", "bravo"}, {"data/c.txt", "x"}, {"updater.exe", kUpdaterProgram}}},
        {"renamed file", {{"Game.exe", "\x7f" "ELF game"}, {"data/a.txt", "alpha"}, {"data/bb.txt", "bravo"}, {"updater.exe", kUpdaterProgram}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases rewrite the same archive on the same server, one after another.
        Republish(install, c.files);
        // Each case gets a new installation, so files left by an earlier case cannot pass or fail
        // the next.
        const std::filesystem::path folder = NewInstallation(std::string("t-") + c.name);
        std::wstring error;
        EXPECT_EQ(RunUpdate(folder, Settings(), &error), UpdaterState::Error);
        EXPECT_EQ(Narrow(error), archiveError);
        ExpectNothingInstalled(folder);
    }
}

TEST_F(UpdaterFailure, APackageOfAnotherSizeThanListedIsNeitherUnpackedNorRetried)
{
    MakeRelease(kFiles);
    // The listed size is the true archive's, read before the fault is set.
    const std::string listed = std::to_string(ReadFileBytes((mWww / "dl/r1_install_1.gar").string()).size());
    // The fault hits one request only, so a retry would have received the correct archive. The
    // Error result and the zero retry count show that no retry was made.
    mServer.SetFault("/dl/r1_install_1.gar", Fault::ExtraBytes, 1);
    const std::filesystem::path folder = NewInstallation("size");
    std::wstring error;
    EXPECT_EQ(RunUpdate(folder, Settings(), &error), UpdaterState::Error);
    // The expected text shows the fault adds 100 bytes. An archive listed at 500 bytes is reported
    // as 600 received, 500 listed.
    EXPECT_EQ(Narrow(error), "The package's size differs from the version file's: " + std::to_string(std::stoi(listed) + 100) +
                                 " bytes received, " + listed + " listed.\nArchive: r1_install_1.gar");
    EXPECT_EQ(GetDownloadRetryCount(), 0);
    ExpectNothingInstalled(folder);
}

TEST_F(UpdaterFailure, NothingIsWrittenThroughALinkedFolderOfTheInstallation)
{
    MakeRelease(kFiles);
    TempDir outside;
    const std::filesystem::path folder = NewInstallation("linked");
    // The link stands where the release puts its data folder and points outside the installation.
    std::filesystem::create_directory_symlink(outside.Path(), folder / "data");
    std::wstring error;
    EXPECT_EQ(RunUpdate(folder, Settings(), &error), UpdaterState::Error);
    EXPECT_EQ(Narrow(error), Narrow(UpdaterString(UpdaterStringId::FailFileUpdate)) +
                                 "\ndata/a.txt\nArchive: r1_install_1.gar");
    // An empty outside folder shows data/a.txt was not written through the link.
    // ExpectNothingInstalled is not used here, because the link named data would itself fail it.
    EXPECT_TRUE(std::filesystem::is_empty(outside.Path()));
}

TEST_F(UpdaterFailure, ATruncatedPackageIsRetriedUntilOffline)
{
    MakeRelease(kFiles);
    // 100 failing requests outlast the retry budget, so every attempt is cut short.
    mServer.SetFault("/dl/r1_install_1.gar", Fault::CloseEarly, 100);
    const std::filesystem::path folder = NewInstallation("cut");
    EXPECT_EQ(RunUpdate(folder), UpdaterState::Offline);
    ExpectNothingInstalled(folder);
    // Six retries are logged before the run gives up and reports offline once.
    EXPECT_EQ(Count(Log(folder), "retry without proxy"), 6);
    EXPECT_EQ(Count(Log(folder), "offline"), 1);
}

TEST_F(UpdaterFailure, AVersionFileTrickledBelowTheMinimumRateIsRetriedUntilOffline)
{
    MakeRelease(kFiles);
    // A byte every 20 ms never lets the idle limit (300 ms) end a download; the rate does.
    HTTPTimings timings = HTTPConnection::getTimings();
    // After a 200 ms grace the download must keep up the minimum rate. At one byte per 20 ms, the
    // server sends only 50 bytes a second.
    timings.rateGraceMs = 200;
    timings.minimumRate = 1000;
    HTTPConnection::setTimings(timings);
    mServer.SetTricklePause(20);
    // Up to 100 version file requests trickle, so every retry fails the same way.
    mServer.SetFault(kVersionPath, Fault::Trickle, 100);
    const std::filesystem::path folder = NewInstallation("trickle");
    EXPECT_EQ(RunUpdate(folder), UpdaterState::Offline);
    EXPECT_EQ(Count(Log(folder), "retry without proxy"), 6);
    ExpectNothingInstalled(folder);
}

TEST_F(UpdaterFailure, AVersionFileWithAChangedBlockIsRefused)
{
    MakeRelease(kFiles);
    std::string encrypted = ReadFileBytes((mWww.string() + kVersionPath));
    // XOR with 0x40 flips one bit of a single byte in the encrypted version file.
    encrypted[130] = static_cast<char>(encrypted[130] ^ 0x40);
    WriteFileBytes(mWww.string() + kVersionPath, encrypted);
    const std::filesystem::path folder = NewInstallation("block");
    std::wstring error;
    EXPECT_EQ(RunUpdate(folder, Settings(), &error), UpdaterState::Error);
    const std::string text = Narrow(error);
    // Either text is accepted: a refusal while decrypting, or one while reading the version file.
    EXPECT_TRUE(text == "no data decrypted" || text.rfind("Bad VersionFile! (", 0) == 0) << text;
    ExpectNothingInstalled(folder);
}

TEST_F(UpdaterFailure, AWalkAlongVersionFilesThatWouldNotEndIsRefused)
{
    // Three releases: an installation at none of them walks back to the first.
    ReleaseFiles files = kFiles;
    // Three releases that differ only in data/a.txt, published in order.
    for (const char* content : {"one", "two", "three"}) {
        files["data/a.txt"] = content;
        MakeRelease(files);
    }
    // The first run must succeed, which shows the chain of three files is sound before it is
    // tampered with.
    ASSERT_EQ(RunUpdate(NewInstallation("walk")), UpdaterState::Done);

    // Release two as release three names it, but numbered above three.
    std::string renumbered = ReadFileBytes(VersionName(2));
    // The search skips the first two CRLF-ended lines, and the third line's first character
    // becomes 7. By the expected error, that is the update number.
    const size_t numberLine = renumbered.find("\r\n", renumbered.find("\r\n") + 2) + 2;
    renumbered.replace(numberLine, 1, "7");
    struct Case {
        const char* what;
        std::function<void(UpdaterSettings&)> prepare;
        std::string error;
    };
    // Cases run in order on one server. The release 2 and release 3 republished by the second case
    // stay in place for the third.
    const std::vector<Case> cases = {
        {"longer than the setting", [](UpdaterSettings& settings) { settings.maxVersionFiles = 2; },
         "Bad version chain! (more than 2 files)"},
        {"an older file numbered above the newer",
         [&](UpdaterSettings&) { PublishVersionFile(mKey, mWww, renumbered, 2); Publish(3); },
         "Bad version chain! (update number 7 not below 2)"},
        {"the same file for every version path",
         [&](UpdaterSettings&) { mServer.ServeForEveryPath("/vqm9/versions/", kVersionPath); },
         "Bad version chain! (a file came twice)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpdaterSettings settings = Settings();
        c.prepare(settings);
        // Requests are counted from here, so only this run's requests are checked.
        const size_t before = mServer.RequestPaths().size();
        const std::filesystem::path folder = NewInstallation(std::string("w-") + c.what);
        std::wstring error;
        EXPECT_EQ(RunUpdate(folder, settings, &error), UpdaterState::Error);
        EXPECT_EQ(Narrow(error), c.error);
        // At most three requests are allowed: the walk must stop at the fault instead of following
        // the chain further.
        EXPECT_LE(mServer.RequestPaths().size() - before, 3u);
        ExpectNothingInstalled(folder);
    }
}

TEST_F(UpdaterFailure, OneRetryBudgetAcrossVersionFileUpdaterAndPackages)
{
    MakeRelease(kFiles);
    mServer.SetFault(kVersionPath, Fault::CloseAtOnce, 2);
    mServer.SetFault("/dl/updater.exe", Fault::CloseEarly, 2);
    const std::filesystem::path folder = NewInstallation("budget");
    // An updater other than the published one, so the run first downloads the new updater.
    WriteFileBytes((folder / "updater.exe").string(), "an older updater");
    // Two failed version file requests and two cut updater downloads make four retries. The new
    // updater is then saved under a name holding _updater.exe, and the run ends there.
    ASSERT_EQ(RunUpdate(folder), UpdaterState::UpdaterSaved);
    EXPECT_EQ(GetDownloadRetryCount(), 4);
    EXPECT_EQ(ReadFileBytes((folder / mLastFileName).string()), kUpdaterProgram);
    EXPECT_NE(mLastFileName.find("_updater.exe"), std::string::npos);

    // The renewed updater goes on with the packages; their failures spend what is left.
    WriteFileBytes((folder / "updater.exe").string(), kUpdaterProgram);
    mServer.SetFault(kVersionPath, Fault::NegativeLength, 1);
    mServer.SetFault("/dl/r1_install_1.gar", Fault::LongerLength, 1);
    // One more failure each, for the version file and the package, brings the count to 6, and the
    // run still completes.
    ASSERT_EQ(RunUpdate(folder), UpdaterState::Done);
    EXPECT_EQ(GetDownloadRetryCount(), 6);
    ExpectInstalled(folder, kFiles);

    // Never reset: the next failure of the process ends in Offline at once. The stall runs into
    // a short idle limit.
    HTTPTimings timings = HTTPConnection::getTimings();
    // A short idle limit, so the stalled version file ends within 300 ms instead of holding up the
    // test.
    timings.idleTimeoutMs = 300;
    HTTPConnection::setTimings(timings);
    mServer.SetFault(kVersionPath, Fault::Stall, 1);
    // The retry count is still 6 from the earlier runs, so this first failure already gives
    // Offline.
    EXPECT_EQ(RunUpdate(folder), UpdaterState::Offline);
}

TEST_F(UpdaterFailure, ErrorTexts)
{
    MakeRelease(kFiles);
    const std::string versionUrl = mServer.Address() + kVersionPath;
    const std::filesystem::path folder = NewInstallation("errors");

    // A 404 for the version file is an Error that names the URL and is not retried.
    mServer.SetFault(kVersionPath, Fault::NotFound, 1);
    std::wstring error;
    EXPECT_EQ(RunUpdate(folder, Settings(), &error), UpdaterState::Error);
    const std::string notFound = Narrow(error);
    // A query follows the URL, and its value is not checked.
    EXPECT_EQ(notFound.rfind("Server did not have the file:\n" + versionUrl + "?", 0), 0u) << notFound;
    // 9 is the length of "\nHTTP 404".
    EXPECT_EQ(notFound.substr(notFound.size() - 9), "\nHTTP 404");
    EXPECT_EQ(GetDownloadRetryCount(), 0);

    // A page served in place of the version file gives the NoData text.
    mServer.SetFault(kVersionPath, Fault::ErrorPage, 1);
    EXPECT_EQ(RunUpdate(folder, Settings(), &error), UpdaterState::Error);
    EXPECT_EQ(error, UpdaterString(UpdaterStringId::NoData));

    mServer.SetFault("/dl/updater.exe", Fault::ErrorPage, 0);
    // The served updater differs from the published one while the installation holds an older one,
    // so the download is refused.
    WriteFileBytes((mWww / "dl/updater.exe").string(), "not the published updater");
    WriteFileBytes((folder / "updater.exe").string(), "an older updater");
    EXPECT_EQ(RunUpdate(folder, Settings(), &error), UpdaterState::Error);
    EXPECT_EQ(error, UpdaterString(UpdaterStringId::FailDownUpdater));
    // No downloaded updater copy may be left in the installation.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find("_updater.exe"), std::string::npos);
    // The current updater is put back so that later runs do not fetch the updater again.
    WriteFileBytes((folder / "updater.exe").string(), kUpdaterProgram);

    UpdaterSettings noHost = Settings();
    // For an empty host, only the Error state is checked.
    noHost.host = "";
    EXPECT_EQ(RunUpdate(folder, noHost, &error), UpdaterState::Error);

    UpdaterSettings local = Settings();
    local.localVersionFile = "missing.txt";
    EXPECT_EQ(RunUpdate(folder, local, &error), UpdaterState::Error);
    EXPECT_EQ(Narrow(error), "local file not found: missing.txt");

    UpdaterSettings otherKey = Settings();
    // A new publisher key that the version file was not made with, so nothing decrypts.
    otherKey.publicKeyText = PublicKeyText(*GeneratePublisherKey());
    EXPECT_EQ(RunUpdate(folder, otherKey, &error), UpdaterState::Error);
    EXPECT_EQ(Narrow(error), "no data decrypted");
}

TEST_F(UpdaterFailure, MalformedAddressesInTheVersionFile)
{
    struct Case {
        const char* url;
        const char* error;
    };
    // Addresses with no port or path, with port 0, and with a port that is not a number. Each is
    // refused with the address named.
    const std::vector<Case> cases = {
        {"127.0.0.1", "Couldn't download URL: bad format.\n127.0.0.1"},
        {"127.0.0.1:0/x.gar", "Couldn't download URL: bad format.\n127.0.0.1:0/x.gar"},
        {"127.0.0.1:http/x.gar", "Couldn't download URL: bad format.\n127.0.0.1:http/x.gar"},
    };
    const std::filesystem::path folder = NewInstallation("address");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A plain local version file built on the template. Its package line holds the case's
        // address and a listed size of 10, followed by data/a.txt.
        const std::string plain = ReadFileBytes(mWork.File("template.txt")) + "0\r\n\r\n\r\n" + std::string(64, '0') +
                                  " " + c.url + " 10\r\ndata/a.txt\r\n\r\n";
        WriteFileBytes((folder / "local.txt").string(), plain);
        UpdaterSettings settings = Settings();
        settings.localVersionFile = "local.txt";
        std::wstring error;
        EXPECT_EQ(RunUpdate(folder, settings, &error), UpdaterState::Error);
        EXPECT_EQ(Narrow(error), c.error);
    }
}
