/*
 * Drives the updater's version-file step, CheckVersionFile, against three chained releases built
 * in memory, and checks which packages it picks, which further files it requests and which state
 * it leaves. VersionText writes each package line with a hash from HashOf, so the contents that
 * Install writes decide which packages match. Each test runs inside its own temporary directory.
 * RecordingDownloads stands in for the transfers and records every requested URL, and Walk answers
 * those requests from a name-to-text map until the step leaves the VersionFile state or has no
 * request left unanswered.
 */
#include "tools/updater/PackageHash.h"
#include "tools/updater/VersionCheck.h"

#include "runtime/HexText.h"
#include "runtime/Md5.h"
#include "tests/support/ScopedWorkingDirectory.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Files = std::map<std::string, std::string>;

// Files come from a std::map, so they are added in name order. The result is the hex text of the
// finished package hash, the form that VersionText writes into package lines.
std::string HashOf(const Files& files)
{
    PackageHashBuilder builder;
    for (const auto& [name, content] : files)
        builder.AddFile(name, Sha256Buffer(content.data(), content.size()));
    return Sha256Hex(builder.Finish()).Std();
}

// Holds an archive name and the files, with their contents, whose hash its package line carries.
// An empty map gives a package with no file lines.
struct Package {
    std::string archive;
    Files files;
};

// Lays out a version file with CRLF after every line: the magic line, the updater hash and URL,
// the update number, the previous-file name and a blank line. Then each package gets a "hash URL
// size" line, its file names and a blank line. The default updater hash equals the one the fixture
// claims to run, so the own-updater check passes unless a test changes either side.
std::string VersionText(int updateNumber, const std::string& previous, const std::vector<Package>& packages,
                        const std::string& updaterHash = "cafe01")
{
    std::string text = "MagicVersionFile\r\n" + updaterHash + " 127.0.0.1:8080/dl/updater.exe\r\n" +
                       std::to_string(updateNumber) + "\r\n" + previous + "\r\n\r\n";
    for (const Package& p : packages) {
        text += HashOf(p.files) + " 127.0.0.1:8080/dl/" + p.archive + " 100\r\n";
        for (const auto& entry : p.files)
            text += entry.first + "\r\n";
        text += "\r\n";
    }
    return text;
}

// Three releases of a two-file installation: r1 the first, r2 changes a.txt, r3 changes b.txt.
const std::string kRelease1 = VersionText(0, "", {{"r1_patch.gar", {}}, {"r1_install_1.gar", {{"a.txt", "a1"}, {"b.txt", "b1"}}}});
// r2 and r3 point back through their previous-file field at r1.txt.enc and r2.txt.enc, the names
// that mPublished serves. r1 has update number 0 and an empty previous field.
const std::string kRelease2 =
    VersionText(1, "r1.txt.enc", {{"r2_patch.gar", {{"a.txt", "a2"}}}, {"r2_install_1.gar", {{"b.txt", "b1"}}}});
const std::string kRelease3 =
    VersionText(2, "r2.txt.enc", {{"r3_patch.gar", {{"b.txt", "b3"}}}, {"r3_install_1.gar", {{"a.txt", "a2"}}}});

// Records what the version-file step asks for, as the updater's transfers would see it.
class RecordingDownloads : public UpdaterDownloads {
public:
    explicit RecordingDownloads(UpdaterRun& run) : mRun(run) {}
    void DropDownload() override { ++drops; }
    // Also stores the URL in the run's currentUrl, where the updater's own transfers would leave
    // it.
    void Download(const String& url) override
    {
        urls.push_back(url.Std());
        mRun.currentUrl = url;
    }

    // Counts the calls to DropDownload. urls holds every requested URL in request order.
    int drops = 0;
    std::vector<std::string> urls;

private:
    UpdaterRun& mRun;
};

class VersionCheckTest : public ::testing::Test {
protected:
    // Starts each test in the version-file state, with the same updater hash that VersionText
    // publishes, an updater file name in the current directory, and a version-file URL whose host,
    // port and directory later requests reuse.
    VersionCheckTest()
    {
        mRun.state = UpdaterState::VersionFile;
        mRun.ownUpdaterHash = "cafe01";
        mRun.currentFileName = "./updater.exe";
        mRun.currentUrl = "127.0.0.1:8080/vqm9/versions/version.e.x.txt.bin?1a2b";
    }

    // Writes each file into the current directory, which is the temporary installation.
    void Install(const Files& files)
    {
        for (const auto& [name, content] : files)
            WriteFileBytes(name, content);
    }

    // Feeds version files as the server would answer the requests: the first, then one per
    // previous-file request.
    void Walk(const std::map<std::string, std::string>& published)
    {
        CheckVersionFile(mRun, mDownloads, published.at("first"), true);
        // The bound is read again on every pass because each answered file can append another
        // request. The loop ends once the run leaves VersionFile or every recorded URL has been
        // answered.
        for (size_t asked = 0; mRun.state == UpdaterState::VersionFile && asked < mDownloads.urls.size(); ++asked) {
            const std::string& url = mDownloads.urls[asked];
            const std::string name = url.substr(url.rfind('/') + 1, url.find('?') - url.rfind('/') - 1);
            CheckVersionFile(mRun, mDownloads, published.at(name), false);
        }
    }

    // Returns the file names of the archives the run chose to download, in list order.
    std::vector<std::string> Downloads() const
    {
        std::vector<std::string> archives;
        for (const Paket& p : mRun.downloadList)
            archives.push_back(UrlFileName(p).Std());
        return archives;
    }

    // Declaration order matters. The temporary directory exists before the working directory moves
    // into it, and on destruction the working directory is restored before the directory is
    // removed. mDownloads comes after mRun because it keeps a reference to it.
    TempDir mInstallation;
    ScopedWorkingDirectory mInside{mInstallation.Path()};
    UpdaterRun mRun;
    RecordingDownloads mDownloads{mRun};
    // Maps "first" to the newest release and each previous-file name to the text of that release.
    const std::map<std::string, std::string> mPublished = {
        {"first", kRelease3}, {"r2.txt.enc", kRelease2}, {"r1.txt.enc", kRelease1}};
};

} // namespace

// Both files match r3's packages, so the first file already lists nothing as needed: no archive,
// no further request and no chain.
TEST_F(VersionCheckTest, UpToDate)
{
    Install({{"a.txt", "a2"}, {"b.txt", "b3"}});
    Walk(mPublished);
    EXPECT_EQ(mRun.state, UpdaterState::VersionKnown);
    EXPECT_TRUE(mRun.downloadList.empty());
    EXPECT_TRUE(mDownloads.urls.empty());
    EXPECT_TRUE(mRun.chain.empty());
}

// r3 needs its patch for b.txt while its install package matches. The walk asks once for r2, whose
// packages all match, and stops there with only r3's patch and with r3's update number.
TEST_F(VersionCheckTest, OneReleaseBehindGetsOnePatch)
{
    Install({{"a.txt", "a2"}, {"b.txt", "b1"}});
    Walk(mPublished);
    EXPECT_EQ(mRun.state, UpdaterState::VersionKnown);
    EXPECT_EQ(Downloads(), (std::vector<std::string>{"r3_patch.gar"}));
    EXPECT_EQ(mDownloads.urls.size(), 1u);
    EXPECT_EQ(mRun.updateNumber, 2);
}

// With r1's contents installed, both r3 and r2 need their patch, so the walk reads r1 too. The
// patches come out oldest first, and the test expects r2's update number.
TEST_F(VersionCheckTest, TwoReleasesBehindGetBothPatchesInReleaseOrder)
{
    Install({{"a.txt", "a1"}, {"b.txt", "b1"}});
    Walk(mPublished);
    EXPECT_EQ(mRun.state, UpdaterState::VersionKnown);
    EXPECT_EQ(Downloads(), (std::vector<std::string>{"r2_patch.gar", "r3_patch.gar"}));
    EXPECT_EQ(mDownloads.urls.size(), 2u);
    EXPECT_EQ(mRun.updateNumber, 1);
}

// No release matches, so the walk follows the chain down to r1, whose empty previous field ends
// it; that gives three chain entries. The run then takes both needed packages of r3, patch and
// install, instead of a patch series.
TEST_F(VersionCheckTest, NoReleaseMatchesGetsEveryNeededPackageOfTheNewest)
{
    Install({{"a.txt", "damaged"}});
    Walk(mPublished);
    EXPECT_EQ(mRun.state, UpdaterState::VersionKnown);
    EXPECT_EQ(Downloads(), (std::vector<std::string>{"r3_patch.gar", "r3_install_1.gar"}));
    EXPECT_EQ(mRun.chain.size(), 3u);
}

// With interactive off, the needed packages of the first file are only counted. r3 needs one, and
// no previous file is requested.
TEST_F(VersionCheckTest, CheckModeCountsWithoutAnotherRequest)
{
    mRun.interactive = false;
    Install({{"a.txt", "a2"}, {"b.txt", "b1"}});
    Walk(mPublished);
    EXPECT_EQ(mRun.state, UpdaterState::VersionKnown);
    EXPECT_EQ(mRun.paketCount, 1);
    EXPECT_TRUE(mDownloads.urls.empty());
}

// The hash "0" differs from the "cafe01" in the first file. The run drops the current transfer,
// requests the updater URL, adopts the published hash and takes the file name from the last
// segment of that URL.
TEST_F(VersionCheckTest, OutdatedOwnUpdaterIsFetchedInInteractiveMode)
{
    mRun.ownUpdaterHash = "0";
    Walk(mPublished);
    EXPECT_EQ(mRun.state, UpdaterState::DownloadUpdater);
    EXPECT_EQ(mDownloads.urls, (std::vector<std::string>{"127.0.0.1:8080/dl/updater.exe"}));
    EXPECT_EQ(mRun.ownUpdaterHash, "cafe01");
    EXPECT_EQ(mRun.currentFileName, "updater.exe");
    EXPECT_EQ(mDownloads.drops, 1);
}

// In check mode the mismatch sets only the state; the hash, the file name and the requests stay as
// they were.
TEST_F(VersionCheckTest, OutdatedOwnUpdaterInCheckModeOnlySetsTheState)
{
    mRun.interactive = false;
    mRun.ownUpdaterHash = "0";
    Walk(mPublished);
    EXPECT_EQ(mRun.state, UpdaterState::DownloadUpdater);
    EXPECT_TRUE(mDownloads.urls.empty());
    EXPECT_EQ(mRun.ownUpdaterHash, "0");
    EXPECT_EQ(mRun.currentFileName, "./updater.exe");
}

// With checkOwnUpdater off, the mismatching hash is ignored and the matching installation finishes
// as VersionKnown.
TEST_F(VersionCheckTest, NoHashSkipsTheOwnUpdaterTest)
{
    mRun.checkOwnUpdater = false;
    mRun.ownUpdaterHash = "0";
    Install({{"a.txt", "a2"}, {"b.txt", "b3"}});
    Walk(mPublished);
    EXPECT_EQ(mRun.state, UpdaterState::VersionKnown);
    EXPECT_TRUE(mDownloads.urls.empty());
}

TEST_F(VersionCheckTest, OnlyTheFirstFileTestsTheOwnUpdater)
{
    // An older release named another updater: only the newest one counts.
    Install({{"a.txt", "a2"}, {"b.txt", "b1"}});
    // This text is identical to r2 apart from the updater hash. The walk still reads it and ends
    // with r3's patch alone.
    const std::string olderWithOtherUpdater =
        VersionText(1, "r1.txt.enc", {{"r2_patch.gar", {{"a.txt", "a2"}}}, {"r2_install_1.gar", {{"b.txt", "b1"}}}}, "beef02");
    Walk({{"first", kRelease3}, {"r2.txt.enc", olderWithOtherUpdater}});
    EXPECT_EQ(mRun.state, UpdaterState::VersionKnown);
    EXPECT_EQ(Downloads(), (std::vector<std::string>{"r3_patch.gar"}));
}

// Calls the step once by hand so the single request can be inspected. The previous file's name
// replaces the last path segment of currentUrl, followed by a fresh non-empty query of lowercase
// hex.
TEST_F(VersionCheckTest, PreviousFileKeepsHostPortAndDirectory)
{
    Install({{"a.txt", "a2"}, {"b.txt", "b1"}});
    CheckVersionFile(mRun, mDownloads, kRelease3, true);
    ASSERT_EQ(mDownloads.urls.size(), 1u);
    const std::string prefix = "127.0.0.1:8080/vqm9/versions/r2.txt.enc?";
    const std::string& url = mDownloads.urls[0];
    ASSERT_EQ(url.substr(0, prefix.size()), prefix);
    const std::string query = url.substr(prefix.size());
    EXPECT_FALSE(query.empty());
    EXPECT_EQ(query.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(mRun.state, UpdaterState::VersionFile);
}

// The version hash comes from the first file only: the 16 bytes of ModifiedMD5 as 32 hex
// characters. Neither the zero-padded tail nor a later call with first set to false changes it.
TEST_F(VersionCheckTest, VersionHashIsTheModifiedMd5OfTheFirstText)
{
    Install({{"a.txt", "a2"}, {"b.txt", "b1"}});
    uint8_t digest[16];
    ModifiedMD5(digest, kRelease3.data(), kRelease3.size());
    const std::string expected = BinToHex(digest, 16).Std();
    // The decrypted text ends at its first zero byte.
    CheckVersionFile(mRun, mDownloads, kRelease3 + std::string(3, '\0') + "x", true);
    EXPECT_EQ(mRun.versionHash, expected.c_str());
    EXPECT_EQ(mRun.versionHash.GetLength(), 32);
    CheckVersionFile(mRun, mDownloads, kRelease2, false);
    EXPECT_EQ(mRun.versionHash, expected.c_str());
}

TEST_F(VersionCheckTest, ParseErrorStopsInError)
{
    CheckVersionFile(mRun, mDownloads, "MagicVersionFile\nrest", true);
    EXPECT_EQ(mRun.state, UpdaterState::Error);
    EXPECT_EQ(mRun.errorText, L"Bad VersionFile! (no magic) line 0");
    EXPECT_TRUE(mDownloads.urls.empty());
    EXPECT_NE(ReadFileBytes("updater.log").find(" version 0\r\n"), std::string::npos);
}

// Each version file read adds a " version N" line to updater.log; here one comes from r3 and one
// from r2.
TEST_F(VersionCheckTest, LogsTheUpdateNumber)
{
    Install({{"a.txt", "a2"}, {"b.txt", "b1"}});
    Walk(mPublished);
    const std::string log = ReadFileBytes("updater.log");
    EXPECT_NE(log.find(" version 2\r\n"), std::string::npos);
    EXPECT_NE(log.find(" version 1\r\n"), std::string::npos);
}

// Two calls in a row must give different strings, each made of lowercase hex digits only, the same
// form the previous-file test expects in a query.
TEST(MakeQueryString, LowercaseHexThatChanges)
{
    const std::string a = MakeQueryString().Std();
    const std::string b = MakeQueryString().Std();
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_FALSE(a.empty());
    EXPECT_NE(a, b);
}
