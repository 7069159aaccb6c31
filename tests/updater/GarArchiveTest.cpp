/*
 * Exercises the .gar archive path end to end. WriteGarArchive builds an archive from a source
 * folder, and UnpackArchive takes it apart into the working folder, which the fixture points at a
 * temporary installation. Helpers build the expected bytes by hand: PlainArchive lays out
 * directory and contents, Compressed prefixes the plain size to a bzip2 stream, and InstalledForm
 * and ExpectedPaket give a file's installed bytes and a package's hash. Written archives carry an
 * outer scramble keyed by their file name, which tests remove by scrambling again with that name.
 * Further tests cover WritePatchedFile, linked folders, the expansion bound and the program-file
 * rule.
 */
#include "tools/updater/ErrorBox.h"
#include "tools/updater/GarArchive.h"
#include "tools/updater/InstalledFile.h"
#include "tools/updater/PackageHash.h"
#include "tools/updater/PatchedFile.h"
#include "tools/updater/UpdaterStrings.h"

#include "runtime/Scramble.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedWorkingDirectory.h"
#include "tests/support/TempDir.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// Runs a program (no shell) and returns its standard output; fails the test on a bad exit.
std::string RunCapture(const std::vector<std::string>& args)
{
    std::string out;
    // A nonzero exit marks the test failed, but the captured output is still returned for the
    // caller's comparison.
    EXPECT_EQ(RunChildProcess(args, &out), 0) << args[0];
    return out;
}

// Four bytes, least significant first: 29 becomes 1d 00 00 00.
std::string Little32(uint32_t value)
{
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>(value >> shift);
    return bytes;
}

std::string Bzip2(const std::string& plain)
{
    // The capacity is the input plus 1% plus 600 bytes, room for any bzip2 result; length goes in
    // as that capacity and comes back as the bytes written, hence the resize.
    unsigned int length = static_cast<unsigned int>(plain.size() + plain.size() / 100 + 600);
    std::string out(length, '\0');
    // Block size 9, no verbosity, work factor 30; block size 9 is the same as the `bzip2 -9` runs
    // below.
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(plain.data()),
                                       static_cast<unsigned int>(plain.size()), 9, 0, 30),
              BZ_OK);
    out.resize(length);
    return out;
}

// A plain archive as the writer lays it out.
std::string PlainArchive(const std::vector<std::pair<std::string, std::string>>& files)
{
    // Each directory entry is a 4-byte offset, the path and a terminating zero, and the directory
    // ends with five zero bytes, so for {a.txt, one} and {b.txt, two} the contents start at 5 + 10
    // + 10 = 25 and the offsets are 25 and 28.
    size_t offset = 5;
    for (const auto& f : files)
        offset += 4 + f.first.size() + 1;
    std::string directory, contents;
    for (const auto& f : files) {
        directory += Little32(static_cast<uint32_t>(offset)) + f.first + std::string(1, '\0');
        offset += f.second.size();
        contents += f.second;
    }
    // The end marker is a zero offset followed by an empty path, hence five zero bytes.
    return directory + std::string(5, '\0') + contents;
}

// The archive as the updater has it after removing the outer scramble.
std::string Compressed(const std::string& plain) { return Little32(static_cast<uint32_t>(plain.size())) + Bzip2(plain); }

std::string InstalledForm(const std::string& path, std::string content)
{
    // Program files are installed as they are; every other file is scrambled with its own path as
    // the key, so the same bytes under two names differ once installed.
    if (!IsProgramFile(path))
        Scramble(path, content.data(), content.size());
    return content;
}

Paket ExpectedPaket(const std::vector<std::pair<std::string, std::string>>& files)
{
    PackageHashBuilder builder;
    Paket paket;
    // Each installed form's SHA-256 is added with its path in list order, and the paket lists the
    // names in that same order, which the archive's directory must match.
    for (const auto& [path, content] : files) {
        const std::string installed = InstalledForm(path, content);
        builder.AddFile(path, Sha256Buffer(installed.data(), installed.size()));
        paket.AddFile(path);
    }
    paket.hash = Sha256Hex(builder.Finish());
    return paket;
}

std::string RandomBytes(size_t length, unsigned seed)
{
    // A fixed seed gives the same bytes on each run.
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Everything below the folder but the updater log.
std::vector<std::string> FilesBelow(const fs::path& root)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        // updater.log is left out, so the checks that nothing was installed ignore it.
        if (relative != "updater.log")
            found.push_back(relative);
    }
    return found;
}

unsigned Mode(const std::string& path)
{
    // Zero-initialized, so a path that stat cannot reach gives mode 0 and fails the mode checks.
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Three temporary folders: a source for the writer, a target for its archive, and an installation
// that unpacking and patching write into.
class GarArchiveTest : public ::testing::Test {
protected:
    void MakeSource(const Files& files)
    {
        for (const auto& [name, content] : files) {
            // Parent folders come first so nested names such as sub/b.bin can be written.
            fs::create_directories(fs::path(mSource.File(name)).parent_path());
            WriteFileBytes(mSource.File(name), content);
        }
    }
    static std::vector<FileEntry> Entries(const std::vector<std::pair<std::string, std::string>>& files)
    {
        std::vector<FileEntry> entries;
        for (const auto& [name, content] : files)
            entries.push_back({"", String(name), true, static_cast<uint32_t>(content.size())});
        return entries;
    }

    TempDir mSource;
    TempDir mTarget;
    TempDir mInstallation;
    // Members are built in declaration order, so the installation folder exists before mInside
    // makes it the working directory; relative paths in the tests and UnpackArchive's output land
    // there.
    ScopedWorkingDirectory mInside{mInstallation.Path()};
};

} // namespace

TEST_F(GarArchiveTest, WriterOutputReadsBackThroughBzip2)
{
    // Holds a zero byte and 0xff, so the string is built with an explicit length of 7.
    const std::string binary("\x00\x01\x02zip\xff", 7);
    MakeSource({{"a.txt", "hello"}, {"sub/b.bin", binary}});
    std::wstring error;
    const uint32_t size =
        WriteGarArchive(mSource.Path().string(), mTarget.Path().string() + "/", "t1", "patch.gar",
                        Entries({{"a.txt", "hello"}, {"sub/b.bin", binary}}), error);
    EXPECT_TRUE(error.empty());
    std::string archive = ReadFileBytes(mTarget.File("t1_patch.gar"));
    ASSERT_EQ(archive.size(), size);
    // Scrambling again with the archive's own name removes the outer scramble.
    Scramble("t1_patch.gar", archive.data(), archive.size());
    // Directory: (29, "a.txt"), (34, "sub/b.bin"), end marker; then the contents.
    const std::string plain = Little32(29) + std::string("a.txt", 6) + Little32(34) + std::string("sub/b.bin", 10) +
                              std::string(5, '\0') + "hello" + binary;
    // The first four bytes state the plain size, and the rest is a bzip2 stream whose header names
    // block size 9.
    EXPECT_EQ(archive.substr(0, 4), Little32(static_cast<uint32_t>(plain.size())));
    EXPECT_EQ(archive.substr(4, 4), "BZh9");
    WriteFileBytes(mTarget.File("stream.bz2"), archive.substr(4));
    // Decoding with the system bzip2 shows the stream is standard bzip2 and holds exactly the
    // hand-built layout.
    EXPECT_EQ(RunCapture({"bzip2", "-dc", mTarget.File("stream.bz2")}), plain);
}

TEST_F(GarArchiveTest, RoundTripInstallsDataScrambledAndProgramsPlainAndExecutable)
{
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Game.EXE", RandomBytes(1000, 1)},
        {"lib/x.Dll", RandomBytes(500, 2)},
        {"data/empty.txt", ""},
        {"data/big.bin", RandomBytes(300 * 1024, 3)},
        {"data/tracks/t1/track.txt", "gate 1\ngate 2\n"},
    };
    MakeSource(Files(files.begin(), files.end()));
    std::wstring error;
    // Without a trailing slash on the target the archive still lands inside it.
    ASSERT_GT(WriteGarArchive(mSource.Path().string(), mTarget.Path().string(), "r7", "install_1.gar", Entries(files), error), 0u);
    std::string archive = ReadFileBytes(mTarget.File("r7_install_1.gar"));
    Scramble("r7_install_1.gar", archive.data(), archive.size());

    const Paket expected = ExpectedPaket(files);
    // Passing the expected paket makes the unpack check the names and the package hash; the error
    // is narrowed to a string only for the failure message.
    ASSERT_TRUE(UnpackArchive(archive.data(), archive.size(), error, &expected))
        << std::string(error.begin(), error.end());
    for (const auto& [path, content] : files) {
        EXPECT_EQ(ReadFileBytes(path), InstalledForm(path, content)) << path;
        // Program files get mode 0755 and data files 0644.
        EXPECT_EQ(Mode(path), IsProgramFile(path) ? 0755u : 0644u) << path;
    }
    // A program file is byte for byte the source, while a scrambled data file differs from it.
    EXPECT_EQ(ReadFileBytes("Game.EXE"), files[0].second);
    EXPECT_NE(ReadFileBytes("data/big.bin"), files[3].second);
    // Installed, the files now match their package.
    EXPECT_EQ(Sha256Hex(expected.ComputeLocalHash()), expected.hash);
}

TEST_F(GarArchiveTest, ArchiveWithoutFiles)
{
    std::wstring error;
    ASSERT_GT(WriteGarArchive(mSource.Path().string(), mTarget.Path().string(), "r1", "patch.gar", {}, error), 0u);
    std::string archive = ReadFileBytes(mTarget.File("r1_patch.gar"));
    Scramble("r1_patch.gar", archive.data(), archive.size());
    // With no files the plain archive is only the five-byte end marker, so the stated size is 5.
    EXPECT_EQ(archive.substr(0, 4), Little32(5));
    const Paket expected = ExpectedPaket({});
    EXPECT_TRUE(UnpackArchive(archive.data(), archive.size(), error, &expected));
    EXPECT_TRUE(FilesBelow(mInstallation.Path()).empty());
}

TEST_F(GarArchiveTest, LastFileEndsWithTheDecompressedData)
{
    const std::string plain = PlainArchive({{"a.txt", "one"}, {"b.txt", "two"}});
    // The stated size is 100 bytes more than the stream decompresses to; unpacking still succeeds,
    // and the last file ends where the decompressed data does.
    const std::string archive = Little32(static_cast<uint32_t>(plain.size() + 100)) + Bzip2(plain);
    std::wstring error;
    ASSERT_TRUE(UnpackArchive(archive.data(), archive.size(), error, nullptr));
    EXPECT_EQ(ReadFileBytes("b.txt"), InstalledForm("b.txt", "two"));
}

TEST_F(GarArchiveTest, MalformedArchivesWriteNothing)
{
    const std::vector<std::pair<std::string, std::string>> good = {{"a.txt", "alpha"}, {"sub/b.txt", "beta"}};
    const std::string goodPlain = PlainArchive(good);
    const std::string goodArchive = Compressed(goodPlain);
    // Wraps an arbitrary path in an otherwise valid one-file archive, for the path rules.
    const auto withPath = [](const std::string& path) { return Compressed(PlainArchive({{path, "x"}})); };
    // Lays out raw offsets and paths with no checks, followed by `rest` as contents, to reach the
    // header checks.
    const auto directory = [](const std::vector<std::pair<uint32_t, std::string>>& entries, const std::string& rest) {
        std::string plain;
        for (const auto& [offset, path] : entries)
            plain += Little32(offset) + path + std::string(1, '\0');
        return Compressed(plain + rest);
    };
    // Two different archive names scramble the good archive twice, so the data no longer starts
    // with a readable size and stream.
    std::string wrongKey = goodArchive;
    Scramble("r1_a.gar", wrongKey.data(), wrongKey.size());
    Scramble("r1_b.gar", wrongKey.data(), wrongKey.size());
    // The package errors are compared with the updater's own NoData text, narrowed to a string
    // like the other expected messages.
    const std::string noData = std::string(UpdaterString(UpdaterStringId::NoData).begin(),
                                           UpdaterString(UpdaterStringId::NoData).end());
    const Paket expected = ExpectedPaket(good);
    Paket wrongHash = expected;
    // The hash of an empty buffer gives a package hash that differs from the real one.
    wrongHash.hash = Sha256Hex(Sha256Buffer("", 0));
    // Keeps the correct hash but replaces the listed names, so only the name check can fail.
    const auto listing = [&good](const std::vector<std::string>& names) {
        Paket p = ExpectedPaket(good);
        p.fileNames.clear();
        for (const std::string& n : names)
            p.AddFile(n);
        return p;
    };
    const Paket extraName = listing({"a.txt"});
    const Paket missingName = listing({"a.txt", "sub/b.txt", "c.txt"});
    const Paket otherOrder = listing({"sub/b.txt", "a.txt"});
    const std::vector<std::pair<std::string, std::string>> twice = {{"a.txt", "alpha"}, {"a.txt", "alpha"}};
    // The same path appears twice and its paket lists it twice as well, yet the unpack is still
    // expected to refuse it.
    const Paket repeated = ExpectedPaket(twice);

    struct Case {
        const char* what;
        std::string archive;
        const Paket* expected;
        std::string error;
    };
    // -7 and -8 are bzip2's unexpected-end and output-full codes: a halved stream ends early, and
    // a stated size one byte short leaves no room for the last byte. In "data inside the
    // directory" offset 3 lies within the 11-byte directory, and "offsets backwards" lists 24
    // before 20.
    const std::vector<Case> cases = {
        {"wrong outer key", wrongKey, nullptr, "Bad Zurar Bytes"},
        {"too short", "\x05\0\0\0BZ", nullptr, "Bad Zurar Bytes"},
        {"truncated stream", goodArchive.substr(0, goodArchive.size() / 2), nullptr, "Decompression Error -7"},
        {"stated size too small", Little32(static_cast<uint32_t>(goodPlain.size() - 1)) + goodArchive.substr(4), nullptr,
         "Decompression Error -8"},
        {"stated size of 4 GiB", Little32(0xffffffffu) + goodArchive.substr(4), nullptr, "Bad Archive Header"},
        {"stated size far beyond its stream",
         Little32(static_cast<uint32_t>(kArchiveExpansionFloor + 1)) + goodArchive.substr(4), nullptr,
         "Bad Archive Header"},
        {"offsets backwards", directory({{24, "a"}, {20, "b"}, {0, ""}}, "0123456789"), nullptr, "Bad Archive Header"},
        {"offset past the end", directory({{1000, "a"}, {0, ""}}, "x"), nullptr, "Bad Archive Header"},
        {"data inside the directory", directory({{3, "a"}, {0, ""}}, "x"), nullptr, "Bad Archive Header"},
        {"unterminated path", Compressed(Little32(9) + "abc"), nullptr, "Bad Archive Header"},
        {"no end marker", Compressed(Little32(5) + std::string("a", 2)), nullptr, "Bad Archive Header"},
        {"end marker with a path", directory({{0, "junk"}}, ""), nullptr, "Bad Archive Header"},
        {"empty path", directory({{10, ""}, {0, ""}}, "x"), nullptr, "Bad Archive Header"},
        {"parent directory", withPath("../x"), nullptr, "Bad Archive Header"},
        {"inner parent directory", withPath("a/../../x"), nullptr, "Bad Archive Header"},
        {"absolute path", withPath("/etc/x"), nullptr, "Bad Archive Header"},
        {"empty component", withPath("a//b"), nullptr, "Bad Archive Header"},
        {"dot component", withPath("./x"), nullptr, "Bad Archive Header"},
        {"trailing slash", withPath("a/"), nullptr, "Bad Archive Header"},
        {"backslash", withPath("a\\b"), nullptr, "Bad Archive Header"},
        {"path over 122 bytes", withPath(std::string(123, 'p')), nullptr, "Bad Archive Header"},
        {"a line break in a name", withPath("data/a\nb.txt"), nullptr, "Bad Archive Header"},
        {"a tab in a name", withPath("a\tb"), nullptr, "Bad Archive Header"},
        {"a delete character in a name", withPath("a\x7f"), nullptr, "Bad Archive Header"},
        {"an extra name", goodArchive, &extraName, noData},
        {"a missing name", goodArchive, &missingName, noData},
        {"names in another order", goodArchive, &otherOrder, noData},
        {"a repeated name", Compressed(PlainArchive(twice)), &repeated, noData},
        {"hash mismatch", goodArchive, &wrongHash, noData},
    };
    // The error starts with earlier text to show that failures append their message rather than
    // replace it, and after each case the installation must still be empty, so every refusal
    // happens before any file is written.
    for (const Case& c : cases) {
        std::wstring error = L"earlier; ";
        EXPECT_FALSE(UnpackArchive(c.archive.data(), c.archive.size(), error, c.expected)) << c.what;
        EXPECT_EQ(std::string(error.begin(), error.end()), "earlier; " + c.error) << c.what;
        EXPECT_TRUE(FilesBelow(mInstallation.Path()).empty()) << c.what;
    }
    // The longest allowed path is fine.
    std::wstring error;
    // 60 + 1 + 61 = 122 bytes, one under the 123 that the path-length case refuses.
    const std::string longest = std::string(60, 'd') + "/" + std::string(61, 'f');
    ASSERT_EQ(longest.size(), 122u);
    EXPECT_TRUE(UnpackArchive(withPath(longest).data(), withPath(longest).size(), error, nullptr));
}

TEST_F(GarArchiveTest, WriteFailureKeepsEarlierFilesAndNamesTheFile)
{
    // A folder occupies the second file's path, so the unpack fails midway.
    fs::create_directories("taken/dir");
    const std::string archive = Compressed(PlainArchive({{"a.txt", "alpha"}, {"taken/dir", "x"}, {"c.txt", "gamma"}}));
    std::wstring error;
    EXPECT_FALSE(UnpackArchive(archive.data(), archive.size(), error, nullptr));
    // The message is the update-failure text, a line break and the path that could not be written.
    EXPECT_EQ(error, UpdaterString(UpdaterStringId::FailFileUpdate) + L"\ntaken/dir");
    // Files written before the failure stay, and unpacking stops there, so c.txt never appears.
    EXPECT_EQ(ReadFileBytes("a.txt"), InstalledForm("a.txt", "alpha"));
    EXPECT_FALSE(fs::exists("c.txt"));
}

TEST(GarArchive, ExpansionBound)
{
    // The arguments are the expanded size, the compressed size and an optional limit: from a
    // one-byte stream up to kArchiveExpansionFloor bytes pass and one more byte does not.
    EXPECT_TRUE(IsArchiveExpansionAllowed(kArchiveExpansionFloor, 1));
    EXPECT_FALSE(IsArchiveExpansionAllowed(kArchiveExpansionFloor + 1, 1));
    // For a stream of kArchiveExpansionFloor bytes, kArchiveExpansionLimit times that size passes,
    // while adding kArchiveExpansionLimit more, the allowance of one further compressed byte,
    // fails.
    EXPECT_TRUE(IsArchiveExpansionAllowed(kArchiveExpansionLimit * kArchiveExpansionFloor, kArchiveExpansionFloor));
    EXPECT_FALSE(IsArchiveExpansionAllowed(kArchiveExpansionLimit * kArchiveExpansionFloor + kArchiveExpansionLimit,
                                           kArchiveExpansionFloor));
    // A third argument of 1000 raises the allowed ratio for that call.
    EXPECT_TRUE(IsArchiveExpansionAllowed(1000 * kArchiveExpansionFloor, kArchiveExpansionFloor, 1000));
}

TEST_F(GarArchiveTest, WriterFailures)
{
    // Zeros compress far beyond what the updater accepts of an archive.
    MakeSource({{"a.txt", "alpha"}, {"zeros.bin", std::string(kArchiveExpansionFloor + 1, '\0')}});
    const std::string source = mSource.Path().string();
    const std::string target = mTarget.Path().string();
    struct Case {
        const char* what;
        std::string target;
        std::vector<FileEntry> entries;
        std::string error;
    };
    // Each case must make the writer return 0 and set this exact message; the listed size 4
    // against alpha's 5 bytes is caught while copying, and the missing subfolder makes the target
    // unwritable.
    const std::vector<Case> cases = {
        {"missing source file", target, {{"", "gone.txt", true, 3}},
         "File Error: could not open file '" + source + "/gone.txt'"},
        {"size changed since listed", target, {{"", "a.txt", true, 4}},
         "File Error: could not copy file '" + source + "/a.txt' to archive '" + target + "/t_p.gar'"},
        {"unwritable target", target + "/missing", {{"", "a.txt", true, 5}},
         "File Error: could not write to archive '" + target + "/missing/t_p.gar'"},
        {"unsafe name", target, {{"", "../a.txt", true, 5}}, "File Error: path not allowed in an archive '../a.txt'"},
        {"expands too far", target, {{"", "zeros.bin", true, uint32_t(kArchiveExpansionFloor + 1)}},
         "File Error: archive '" + target + "/t_p.gar' would expand more than 100 times, which the updater refuses"},
    };
    for (const Case& c : cases) {
        std::wstring error;
        EXPECT_EQ(WriteGarArchive(source, c.target, "t", "p.gar", c.entries, error), 0u) << c.what;
        EXPECT_EQ(std::string(error.begin(), error.end()), c.error) << c.what;
    }
}

TEST_F(GarArchiveTest, CompressedFileSizeIsThatOfBzip2)
{
    // Several of bzip2's blocks, with runs of one byte across the blocks' and the reads' edges.
    std::string runs;
    // Pieces are added until the data passes 2,500,000 bytes, more than two 900k bzip2 blocks of
    // input; each piece is 1000 to 1036 random bytes followed by 300 to 304 copies of one byte.
    for (int i = 0; runs.size() < 2500000; ++i)
        runs += RandomBytes(1000 + i % 37, i) + std::string(300 + i % 5, char(i));
    MakeSource({{"one.txt", "x"}, {"random.bin", RandomBytes(50000, 4)}, {"zeros.bin", std::string(100000, '\0')},
                {"runs.bin", runs}, {"empty.txt", ""}});
    for (const char* name : {"one.txt", "random.bin", "zeros.bin", "runs.bin"}) {
        std::wstring error;
        // The expected size is that of the system bzip2 at block size 9, writing to standard
        // output.
        const size_t expected = RunCapture({"bzip2", "-9", "-c", mSource.File(name)}).size();
        EXPECT_EQ(CompressedFileSize(mSource.Path().string(), name, error), expected) << name;
        EXPECT_TRUE(error.empty()) << name;
    }
    std::wstring error;
    // An empty file gives 0 with no error, not the size of an empty bzip2 stream.
    EXPECT_EQ(CompressedFileSize(mSource.Path().string(), "empty.txt", error), 0u);
    EXPECT_TRUE(error.empty());
    // A missing file also gives 0, and the error names it.
    EXPECT_EQ(CompressedFileSize(mSource.Path().string(), "gone.txt", error), 0u);
    EXPECT_EQ(std::string(error.begin(), error.end()), "File Error: could not open plain file\n" + mSource.File("gone.txt"));
}

TEST_F(GarArchiveTest, PatchedFileReplacesAtomically)
{
    fs::create_directory("sub");
    WriteFileBytes("sub/x.txt", "old contents");
    // A reader that has the old file open (a running program) keeps it.
    const int oldFd = open("sub/x.txt", O_RDONLY);
    ASSERT_GE(oldFd, 0);
    std::string data = "new contents";
    ASSERT_TRUE(WritePatchedFile("sub/x.txt", data.data(), data.size()));
    EXPECT_EQ(ReadFileBytes("sub/x.txt"), InstalledForm("sub/x.txt", "new contents"));
    char buffer[32] = {};
    EXPECT_EQ(read(oldFd, buffer, sizeof buffer), 12);
    EXPECT_STREQ(buffer, "old contents");
    close(oldFd);

    std::string program = "\x7f" "ELF program";
    // The missing bin folder is created, and the program file is written unscrambled and
    // executable.
    ASSERT_TRUE(WritePatchedFile("bin/Run.Exe", program.data(), program.size()));
    EXPECT_EQ(ReadFileBytes("bin/Run.Exe"), "\x7f" "ELF program");
    EXPECT_EQ(Mode("bin/Run.Exe"), 0755u);
    std::string empty;
    // A zero-length write still creates the file.
    EXPECT_TRUE(WritePatchedFile("data/empty.txt", empty.data(), 0));
    EXPECT_TRUE(fs::exists("data/empty.txt"));
    // No temporary file is left behind.
    for (const std::string& name : FilesBelow(mInstallation.Path()))
        EXPECT_EQ(name.find(".patch-"), std::string::npos) << name;
}

TEST_F(GarArchiveTest, PatchedFileNeverWritesThroughALinkedFolder)
{
    // A top-level folder and a nested one are both links to a folder outside the installation.
    TempDir outside;
    fs::create_directory_symlink(outside.Path(), "data");
    fs::create_directories("sub");
    fs::create_directory_symlink(outside.Path(), "sub/inner");
    WriteFileBytes(outside.File("kept.txt"), "outside");
    fs::create_symlink(outside.File("kept.txt"), "link.txt");
    std::vector<std::wstring> shown;
    // The handler captures a local vector by reference, so it is reset to nullptr before the
    // vector goes out of scope.
    SetErrorBoxHandler([&shown](const std::wstring& message) { shown.push_back(message); });
    for (const char* path : {"data/x.txt", "sub/inner/x.txt", "sub/inner/deeper/x.txt"}) {
        std::string bytes = "written";
        EXPECT_FALSE(WritePatchedFile(path, bytes.data(), bytes.size())) << path;
    }
    SetErrorBoxHandler(nullptr);
    // Three refused writes leave exactly three error boxes.
    ASSERT_EQ(shown.size(), 3u);
    // The system's reason (the link is no folder to walk through), then the folder.
    EXPECT_EQ(shown[0], L"Not a directory\nCreateDirectory data");
    // The outside folder gained nothing, not even a deeper folder from the third path.
    EXPECT_EQ(FilesBelow(outside.Path()), std::vector<std::string>{"kept.txt"});
    // A link in the file's own place is replaced, not written through.
    std::string bytes = "new";
    // link.txt is itself a link to a file outside; the write replaces the link with a regular file
    // and leaves the file it pointed to unchanged.
    ASSERT_TRUE(WritePatchedFile("link.txt", bytes.data(), bytes.size()));
    EXPECT_FALSE(fs::is_symlink("link.txt"));
    EXPECT_EQ(ReadFileBytes(outside.File("kept.txt")), "outside");
}

TEST_F(GarArchiveTest, PatchedFileFailsWhereTheFileCannotBe)
{
    fs::create_directories("taken/dir");
    std::string data = "x";
    // Writing where a folder stands fails, and the folder stays in place.
    EXPECT_FALSE(WritePatchedFile("taken/dir", data.data(), data.size()));
    EXPECT_TRUE(fs::is_directory("taken/dir"));
}

TEST_F(GarArchiveTest, CreateDirectoriesReportsOnlyRealFailures)
{
    std::vector<std::wstring> shown;
    SetErrorBoxHandler([&shown](const std::wstring& message) { shown.push_back(message); });
    fs::create_directory("exists");
    // Folders that already exist are no error, so no box appears.
    EXPECT_TRUE(CreateDirectories("exists/new/file.txt"));
    EXPECT_TRUE(fs::is_directory("exists/new"));
    EXPECT_TRUE(shown.empty());
    WriteFileBytes("blocker", "a file where a folder should be");
    // A file in a folder's place shows a box naming it, yet the call still returns true.
    EXPECT_TRUE(CreateDirectories("blocker/inner/file.txt"));
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown[0].find(L"\nCreateDirectory blocker"), std::wstring::npos);
    SetErrorBoxHandler(nullptr);
}

TEST(InstalledFile, ProgramRuleLooksAtTheLastExtension)
{
    struct Case {
        const char* path;
        bool program;
    };
    // Only the final extension counts, compared without regard to case: .exe, .dll and .so mark
    // programs, while a bare name, a suffix such as .so.1 or a folder named sub.exe do not.
    const Case cases[] = {
        {"Game.exe", true}, {"Game.EXE", true}, {"sub/x.Dll", true}, {"updater.exe", true}, {"a.exe.txt", false},
        {"sub.exe/file", false}, {"x.exe2", false}, {"exe", false}, {"data/a.bin", false},
        {"libupdatercheck.so", true}, {"lib/x.SO", true}, {"x.so.1", false}, {"x.sox", false}, {"so", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsProgramFile(c.path), c.program) << c.path;
}
