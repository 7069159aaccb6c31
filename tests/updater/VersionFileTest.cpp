/*
 * Tests VersionFile::Parse, which reads a version file's head and package list. It sorts each
 * package into installed or needed by hashing the listed files it finds in the current directory.
 * Each test runs in a fresh temporary directory, so relative names in the package lists resolve to
 * files the test wrote. The cases fix the error text and zero-based line for each format fault,
 * the tolerated variations in line ends, blanks and trailing data, and the rules a file list must
 * meet to reproduce a package hash.
 */
#include "tools/updater/PackageHash.h"
#include "tools/updater/VersionFile.h"

#include "tests/support/ScopedWorkingDirectory.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using FileList = std::vector<std::pair<std::string, std::string>>;

// The published hash of a package whose files have these contents.
std::string HashOfList(const FileList& files)
{
    // A vector, unlike a map, keeps list order and repeats, which the order and duplicate cases
    // need.
    PackageHashBuilder builder;
    for (const auto& [name, content] : files)
        builder.AddFile(name, Sha256Buffer(content.data(), content.size()));
    return Sha256Hex(builder.Finish()).Std();
}

const std::string kHead = "MagicVersionFile\r\n"
                          "0a1b2c 127.0.0.1:8080/dl/updater.exe\r\n"
                          "7\r\n"
                          "version.prev.txt.bin.enc\r\n"
                          "\r\n";

// Moves the working directory into a temporary directory for the lifetime of each test.
class VersionFileTest : public ::testing::Test {
protected:
    TempDir mInstallation;
    ScopedWorkingDirectory mInside{mInstallation.Path()};
};

} // namespace

TEST_F(VersionFileTest, FormatErrorsNameTheirLine)
{
    struct Case {
        std::string text;
        const wchar_t* error;
    };
    const std::vector<Case> cases = {
        {"", L"Bad VersionFile! (short file) line 0"},
        {"MagicVersionFile\nh 127.0.0.1/u.exe\n1\n\n\n", L"Bad VersionFile! (no magic) line 0"},
        {"magicVersionFile\r\n", L"Bad VersionFile! (no magic) line 0"},
        {"MagicVersionFile\r\nnospace\r\n", L"Bad VersionFile! (no space) line 1"},
        {"MagicVersionFile\r\n h 127.0.0.1/u.exe\r\n", L"Bad VersionFile! (no space) line 1"},
        {"MagicVersionFile\r\nh updater.exe\r\n", L"Bad VersionFile! (no slash) line 1"},
        {"MagicVersionFile\r\nh 127.0.0.1/u.exe\r\nx1\r\n", L"Bad VersionFile! (update number) line 2"},
        {"MagicVersionFile\r\nh 127.0.0.1/u.exe\r\n\r\n", L"Bad VersionFile! (update number) line 2"},
        {"MagicVersionFile\r\nh 127.0.0.1/u.exe\r\n99999999999\r\n", L"Bad VersionFile! (update number) line 2"},
        {"MagicVersionFile\r\nh 127.0.0.1/u.exe\r\n1\r\n", L"Bad VersionFile! (short file) line 4"},
        {kHead + "   \r\n", L"Bad VersionFile! (no paket hash) line 5"},
        {kHead + "\r\n\r\nabc\r\n", L"Bad VersionFile! (no paket url) line 7"},
        {kHead + "abc 127.0.0.1/p.gar 10", L"Bad VersionFile! (end of file) line 6"},
        {kHead + "abc 127.0.0.1/p.gar 10\r\nfile.txt", L"Bad VersionFile! (end of file) line 7"},
    };
    for (const Case& c : cases) {
        const VersionFile file = VersionFile::Parse(c.text);
        EXPECT_TRUE(file.error) << c.text;
        EXPECT_EQ(file.errorText, c.error) << c.text;
    }
}

// The updater URL may contain a space, and its file name is the text after the last slash; "12abc"
// reads as 12. Package lines may hold runs of blanks, an optional size and trailing words. A
// package with no size gets 0, and index counts packages in file order across both lists.
// Everything after the zero byte is ignored.
TEST_F(VersionFileTest, ReadsTheHeadAndClassifiesEachPackage)
{
    WriteFileBytes("a.txt", "alpha");
    std::filesystem::create_directory("sub");
    WriteFileBytes("sub/b.dat", "beta");
    const std::string installedHash = HashOfList({{"a.txt", "alpha"}, {"sub/b.dat", "beta"}});
    const std::string neededHash = HashOfList({{"a.txt", "alpha2"}});
    const std::string text = "MagicVersionFile\r\n"
                             "0a1b2c 127.0.0.1:8080/dl/updater v2.exe\r\n"
                             "12abc\r\n"
                             "version.prev.txt.bin.enc\r\n"
                             "\r\n"
                             // Runs of CRs make no empty lines; runs of blanks are one separator.
                             "\r\r\n" + neededHash + "   127.0.0.1/dl/t_patch.gar  2048 extra\r\r\n"
                             "a.txt\r\n"
                             "\r\n"
                             "\r\n" +
                             installedHash + " 127.0.0.1/dl/t_install_1.gar\r\n"
                             "a.txt\r\n"
                             "sub/b.dat\r\n"
                             "\r\n" +
                             std::string(1, '\0') + "garbage after the end";
    const VersionFile file = VersionFile::Parse(text);
    ASSERT_FALSE(file.error) << std::string(file.errorText.begin(), file.errorText.end());
    EXPECT_EQ(file.updaterHash, "0a1b2c");
    EXPECT_EQ(file.updaterUrl, "127.0.0.1:8080/dl/updater v2.exe");
    EXPECT_EQ(file.updaterFileName, "updater v2.exe");
    EXPECT_EQ(file.updateNumber, 12);
    EXPECT_EQ(file.previousFile, "version.prev.txt.bin.enc");
    ASSERT_EQ(file.needed.size(), 1u);
    EXPECT_EQ(file.needed[0].hash, neededHash.c_str());
    EXPECT_EQ(file.needed[0].url, "127.0.0.1/dl/t_patch.gar");
    EXPECT_EQ(file.needed[0].size, 2048);
    EXPECT_EQ(file.needed[0].index, 0);
    EXPECT_EQ(UrlFileName(file.needed[0]), "t_patch.gar");
    ASSERT_EQ(file.installed.size(), 1u);
    EXPECT_EQ(file.installed[0].size, 0);
    EXPECT_EQ(file.installed[0].index, 1);
    ASSERT_EQ(file.installed[0].fileNames.size(), 2u);
    EXPECT_EQ(file.installed[0].fileNames[1], "sub/b.dat");
}

// Each case is one package checked against a.txt ("alpha") and the empty empty.txt. It must come
// out installed when the listed files reproduce the hash and needed otherwise, so exactly one of
// the two lists holds it.
TEST_F(VersionFileTest, PackageHashRules)
{
    WriteFileBytes("a.txt", "alpha");
    WriteFileBytes("empty.txt", "");
    struct Case {
        const char* what;
        std::string hash;
        std::vector<std::string> lines;
        bool installed;
    };
    const std::vector<Case> cases = {
        {"matching files", HashOfList({{"a.txt", "alpha"}}), {"a.txt"}, true},
        {"an empty file counts with the digest of empty input", HashOfList({{"a.txt", "alpha"}, {"empty.txt", ""}}),
         {"a.txt", "empty.txt"},
         true},
        {"an empty file is not left out", HashOfList({{"a.txt", "alpha"}}), {"a.txt", "empty.txt"}, false},
        // A listed file that is missing counts as zeros, never as absent.
        {"a missing file", HashOfList({{"a.txt", "alpha"}}), {"a.txt", "gone.txt"}, false},
        {"changed content", HashOfList({{"a.txt", "alpha2"}}), {"a.txt"}, false},
        // A file listed twice counts twice: the copies do not cancel.
        {"a file listed twice", HashOfList({{"a.txt", "alpha"}, {"a.txt", "alpha"}}), {"a.txt", "a.txt"}, true},
        {"twice against once", HashOfList({{"a.txt", "alpha"}}), {"a.txt", "a.txt"}, false},
        {"order counts", HashOfList({{"empty.txt", ""}, {"a.txt", "alpha"}}), {"a.txt", "empty.txt"}, false},
        {"no file lines", HashOfList({}), {}, true},
        // Names no archive could install are not opened: they count as missing.
        {"a name that is not a plain relative path", HashOfList({{"./a.txt", "alpha"}}), {"./a.txt"}, false},
        {"uppercase hex does not match", [] {
             // The same hash with its letters in uppercase; the file content is unchanged.
             std::string h = HashOfList({{"a.txt", "alpha"}});
             for (char& c : h)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return h;
         }(),
         {"a.txt"},
         false},
    };
    for (const Case& c : cases) {
        // Builds one package line with no size, then the listed names, then the closing blank
        // line.
        std::string text = kHead + c.hash + " 127.0.0.1/p.gar\r\n";
        for (const std::string& line : c.lines)
            text += line + "\r\n";
        text += "\r\n";
        const VersionFile file = VersionFile::Parse(text);
        ASSERT_FALSE(file.error) << c.what;
        EXPECT_EQ(file.installed.size(), c.installed ? 1u : 0u) << c.what;
        EXPECT_EQ(file.needed.size(), c.installed ? 0u : 1u) << c.what;
    }
}
