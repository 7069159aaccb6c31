#include "tests/support/NarrowText.h"
#include "tools/updater/ReleaseTool.h"

#include "tools/updater/InstalledFile.h"
#include "tools/updater/PackageHash.h"
#include "tools/updater/VersionFile.h"

#include "runtime/Scramble.h"
#include "tests/support/ScopedWorkingDirectory.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

namespace {

using Files = std::map<std::string, std::string>;

const std::string kTemplate = "MagicVersionFile\r\n" + std::string(64, 'a') + " 127.0.0.1/dl/updater.exe\r\n";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

class ReleaseTool : public ::testing::Test {
protected:
    ReleaseTool() { WriteFileBytes(mWork.File("template.txt"), kTemplate); }

    void WriteBuild(const Files& files)
    {
        std::filesystem::remove_all(Build());
        std::filesystem::create_directories(Build());
        for (const auto& [name, content] : files) {
            std::filesystem::create_directories((Build() / name).parent_path());
            WriteFileBytes((Build() / name).string(), content);
        }
    }
    std::filesystem::path Build() const { return mWork.Path() / "build"; }

    // Release `number` into target "out<number>"; returns the error text.
    std::string Release(int number, const std::string& outputName = "")
    {
        const std::string n = outputName.empty() ? std::to_string(number) : outputName;
        std::filesystem::create_directories(mWork.Path() / ("out" + n));
        ReleaseOptions options;
        options.oldVersion = number == 1 ? mWork.File("template.txt") : mWork.File("version" + std::to_string(number - 1) + ".txt");
        options.oldHashes = number == 1 ? "" : mWork.File("hashes" + std::to_string(number - 1) + ".txt");
        options.newVersion = mWork.File("version" + n + ".txt");
        options.newHashes = mWork.File("hashes" + n + ".txt");
        options.source = Build().string();
        options.target = mWork.File("out" + n);
        options.tag = "r" + std::to_string(number);
        options.url = "127.0.0.1:8080/dl";
        std::wstring error;
        const bool ok = RunRelease(options, error);
        EXPECT_EQ(ok, error.empty());
        return Narrow(error);
    }
    std::string Version(const std::string& n) { return ReadFileBytes(mWork.File("version" + n + ".txt")); }

    // The version file parsed outside any installation: every package is needed.
    VersionFile Parsed(const std::string& n)
    {
        ScopedWorkingDirectory nowhere(mEmpty.Path());
        return VersionFile::Parse(Version(n));
    }

    static std::string InstalledHash(const Files& files)
    {
        PackageHashBuilder builder;
        for (const auto& [name, content] : files) {
            std::string installed = content;
            if (!IsProgramFile(name))
                Scramble(name, installed.data(), installed.size());
            builder.AddFile(name, Sha256Buffer(installed.data(), installed.size()));
        }
        return Sha256Hex(builder.Finish()).Std();
    }

    TempDir mWork;
    TempDir mEmpty;
};

} // namespace

TEST_F(ReleaseTool, FirstReleaseWritesHashListVersionFileAndPackages)
{
    const Files files = {{"Game.exe", "\x7f" "ELF"}, {"data/b.txt", "bee"}, {"data/a.txt", "ay"}, {"data/empty.txt", ""},
                         {".hidden", "never shipped"}};
    WriteBuild(files);
    ASSERT_EQ(Release(1), "");

    std::string emptyDigest = Sha256Hex(Sha256Buffer("", 0)).Std();
    auto installed = [&](const std::string& name) {
        std::string bytes = files.at(name);
        if (!IsProgramFile(name))
            Scramble(name, bytes.data(), bytes.size());
        return Sha256Hex(Sha256Buffer(bytes.data(), bytes.size())).Std();
    };
    EXPECT_EQ(ReadFileBytes(mWork.File("hashes1.txt")),
              installed("Game.exe") + " Game.exe\r\n" + installed("data/a.txt") + " data/a.txt\r\n" +
                  installed("data/b.txt") + " data/b.txt\r\n" + emptyDigest + " data/empty.txt\r\n");

    const std::vector<std::string> lines = Lines(Version("1"));
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0] + "\r\n" + lines[1] + "\r\n", kTemplate);
    EXPECT_EQ(lines[2], "0");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "");
    const std::string patchSize = std::to_string(std::filesystem::file_size(mWork.File("out1/r1_patch.gar")));
    EXPECT_EQ(lines[5], Sha256Hex(PackageHashBuilder().Finish()).Std() + " 127.0.0.1:8080/dl/r1_patch.gar " + patchSize);
    EXPECT_EQ(lines[6], "");

    const VersionFile parsed = Parsed("1");
    ASSERT_FALSE(parsed.error) << Narrow(parsed.errorText);
    ASSERT_EQ(parsed.needed.size(), 1u); // the empty patch matches everywhere
    const Paket& install = parsed.needed[0];
    EXPECT_EQ(install.url, "127.0.0.1:8080/dl/r1_install_1.gar");
    EXPECT_EQ(install.size, int32_t(std::filesystem::file_size(mWork.File("out1/r1_install_1.gar"))));
    EXPECT_EQ(install.hash, InstalledHash({{"Game.exe", "\x7f" "ELF"}, {"data/a.txt", "ay"}, {"data/b.txt", "bee"}, {"data/empty.txt", ""}}).c_str());
}

TEST_F(ReleaseTool, TheSameTreeGivesTheSameBytes)
{
    WriteBuild({{"z/last.txt", "z"}, {"a/first.txt", "a"}, {"m.dll", "dll"}, {"a/b/c.txt", std::string(3000, 'c')}});
    ASSERT_EQ(Release(1, "x"), "");
    ASSERT_EQ(Release(1, "y"), "");
    EXPECT_EQ(Version("x"), Version("y"));
    EXPECT_EQ(ReadFileBytes(mWork.File("hashesx.txt")), ReadFileBytes(mWork.File("hashesy.txt")));
    EXPECT_EQ(ReadFileBytes(mWork.File("outx/r1_install_1.gar")), ReadFileBytes(mWork.File("outy/r1_install_1.gar")));
}

TEST_F(ReleaseTool, ChangedAndNewFilesGoIntoThePatchRemovedOnesVanish)
{
    WriteBuild({{"a.txt", "a1"}, {"b.txt", "b1"}, {"c.txt", "c1"}});
    ASSERT_EQ(Release(1), "");
    WriteBuild({{"a.txt", "a2"}, {"c.txt", "c1"}, {"d.txt", "d2"}});
    ASSERT_EQ(Release(2), "");

    const std::string hashes = ReadFileBytes(mWork.File("hashes2.txt"));
    EXPECT_EQ(hashes.find(" b.txt"), std::string::npos);
    // Old entries first, in their old order, then the new file.
    EXPECT_LT(hashes.find(" a.txt"), hashes.find(" c.txt"));
    EXPECT_LT(hashes.find(" c.txt"), hashes.find(" d.txt"));

    const std::vector<std::string> lines = Lines(Version("2"));
    EXPECT_EQ(lines[2], "1");
    EXPECT_EQ(lines[3], "version1.txt.enc");
    const VersionFile parsed = Parsed("2");
    ASSERT_FALSE(parsed.error);
    ASSERT_EQ(parsed.needed.size(), 2u);
    EXPECT_EQ(parsed.needed[0].fileNames, (std::vector<String>{"a.txt", "d.txt"}));
    EXPECT_EQ(parsed.needed[0].hash, InstalledHash({{"a.txt", "a2"}, {"d.txt", "d2"}}).c_str());
    EXPECT_EQ(parsed.needed[1].fileNames, (std::vector<String>{"c.txt"}));
}

TEST_F(ReleaseTool, InstallPackagesFillUpToOneMebibyteCompressed)
{
    std::mt19937 random(7);
    Files files;
    for (int i = 0; i < 10; ++i) {
        std::string noise(300 * 1024, '\0');
        for (char& c : noise)
            c = static_cast<char>(random());
        files["f" + std::to_string(i) + ".bin"] = noise;
    }
    WriteBuild(files);
    ASSERT_EQ(Release(1), "");
    const VersionFile parsed = Parsed("1");
    ASSERT_EQ(parsed.needed.size(), 3u);
    EXPECT_EQ(parsed.needed[0].fileNames.size(), 4u);
    EXPECT_EQ(parsed.needed[1].fileNames.size(), 4u);
    EXPECT_EQ(parsed.needed[2].fileNames.size(), 2u);
    EXPECT_EQ(parsed.needed[2].url, "127.0.0.1:8080/dl/r1_install_3.gar");
}

// The digests of every output of a first and a patch release of a fixed tree of several packages,
// as the release tool wrote them when it compressed each file twice on one thread: however it
// compresses now, the packages an updater reads stay the same bytes.
TEST_F(ReleaseTool, ReleasesOfAFixedTreeKeepTheirBytes)
{
    std::mt19937 random(40);
    Files files;
    for (int i = 0; i < 14; ++i) {
        std::string content(size_t(40 + 53 * i) * 1024, '\0');
        for (size_t at = 0; at < content.size(); ++at)
            content[at] = i % 2 == 0 ? static_cast<char>(random()) : "snow gate\n"[random() % 10];
        files["data/f" + std::to_string(100 + i) + (i % 3 == 0 ? ".exe" : ".bin")] = content;
    }
    files["empty.txt"] = "";
    WriteBuild(files);
    ASSERT_EQ(Release(1), "");
    files["data/f101.bin"] += "changed";
    files["new.txt"] = std::string(5000, 'n');
    WriteBuild(files);
    ASSERT_EQ(Release(2), "");

    std::map<std::string, std::string> digests;
    for (const std::string n : {"1", "2"}) {
        digests["version" + n] = Sha256Hex(Sha256Buffer(Version(n).data(), Version(n).size())).Std();
        for (const auto& archive : std::filesystem::directory_iterator(mWork.Path() / ("out" + n))) {
            const std::string bytes = ReadFileBytes(archive.path().string());
            digests[archive.path().filename().string()] = Sha256Hex(Sha256Buffer(bytes.data(), bytes.size())).Std();
        }
    }
    std::string shown;
    for (const auto& [name, digest] : digests)
        shown += name + " " + digest + "\n";
    EXPECT_EQ(shown, "r1_install_1.gar abf3e91a670905f5eb6e93d27e2115943b5f02c712895270f084bd521dc8b8a7\n"
                     "r1_install_2.gar 7e3d4438880384d43fc7ffc1722e509632bbdda309271cb7c27356158278e5c2\n"
                     "r1_install_3.gar 827464a8fd3ebf33322ed6d5b7a4ee8a14897792fdd847368006a95740a1c560\n"
                     "r1_install_4.gar 67cf6a694f09fdd30c826ac6a8b055d842b67aad3fe247865a681cbc238ca422\n"
                     "r1_patch.gar 8870e07b3915c005a2b14f1563016bfc2d65db8ba9ed6a6836d15314f5254f0b\n"
                     "r2_install_1.gar 47dbc64a4ec375f4269428d363ae5492f02f7760a9f7178020989409ff4b9a5c\n"
                     "r2_install_2.gar 1b829ea5704fbc373452b11931bb96375a186294977afd6c15a4a8013b559163\n"
                     "r2_install_3.gar 98bdecea80ada307eac90e2a520f82dbc2f62a0c5de9e3d3973dacf1014abd8d\n"
                     "r2_install_4.gar 0428ea576411a3773f6d683d98fa89aac5c924c66246aba3e9ae09586c921990\n"
                     "r2_patch.gar 98829392bdc3b23fc8634aa14ffadc615cbcb59b97d95dc9aefbebd665efdbc1\n"
                     "version1 4231e7e22344869202bce278272116ee4e753eea4dfabec5008c15c5db4faee8\n"
                     "version2 61cb87b2ce5ac0c198af37a6c8f44775eb47ef2377a575eba37dc10588f85b46\n");
}

TEST_F(ReleaseTool, RefusesWhatNoUpdaterCouldInstall)
{
    const std::string longName = std::string(119, 'd') + "/x.txt"; // 125 bytes
    WriteBuild({{"ok.txt", "ok"}, {longName, "too long"}});
    EXPECT_EQ(Release(1), "File Error: path longer than 122 bytes, which no archive can hold '" + longName + "'");
    EXPECT_FALSE(std::filesystem::exists(mWork.File("version1.txt")));

    WriteBuild({{"updater.exe", "a new updater nobody published"}});
    EXPECT_EQ(Release(1), "Release Error: the build's updater.exe is not the updater that old_version '" +
                              mWork.File("template.txt") + "' names; publish its hash and address there first");
    EXPECT_FALSE(std::filesystem::exists(mWork.File("version1.txt")));

    WriteBuild({{"a.txt", "a"}});
    ASSERT_EQ(Release(1), "");
    WriteFileBytes(mWork.File("hashes1.txt"), "abc a.txt\r\nlonely\r\n");
    EXPECT_EQ(Release(2), "Syntax Error: no filename found in old_hashes '" + mWork.File("hashes1.txt") + "' at line 2");
    WriteFileBytes(mWork.File("hashes1.txt"), "abc a.txt\r\n\r\n");
    EXPECT_EQ(Release(2), "Syntax Error: no hash found in old_hashes '" + mWork.File("hashes1.txt") + "' at line 2");
}

TEST_F(ReleaseTool, NamesTheListsCouldNotCarryAreRefusedWithTheName)
{
    struct Case {
        std::string name;
        std::string error;
    };
    const Case cases[] = {
        {"data/a\rb.txt", "File Error: file name with a control character, which a version file cannot hold 'data/a\\x0Db.txt'"},
        {"data/a\nb.txt", "File Error: file name with a control character, which a version file cannot hold 'data/a\\x0Ab.txt'"},
        {" lead.txt", "File Error: file name beginning with a blank, which a hash list cannot hold ' lead.txt'"},
    };
    for (const Case& c : cases) {
        WriteBuild({{"ok.txt", "ok"}, {c.name, "x"}});
        EXPECT_EQ(Release(1), c.error);
        EXPECT_FALSE(std::filesystem::exists(mWork.File("version1.txt")));
    }

    // A blank inside a name comes back from the hash list: the unchanged file stays out of the patch.
    WriteBuild({{"data/my file.txt", "mine"}, {"ok.txt", "ok"}});
    ASSERT_EQ(Release(1), "");
    ASSERT_EQ(Release(2), "");
    const std::string second = Version("2");
    const size_t patch = second.find("/r2_patch.gar ");
    ASSERT_NE(patch, std::string::npos);
    EXPECT_EQ(second.substr(second.find("\r\n", patch), 4), "\r\n\r\n") << second;
    EXPECT_NE(ReadFileBytes(mWork.File("hashes2.txt")).find(" data/my file.txt\r\n"), std::string::npos);
}

TEST_F(ReleaseTool, AnOldHashListThatCannotBeReadStopsTheRelease)
{
    WriteBuild({{"a.txt", "a"}});
    ASSERT_EQ(Release(1), "");
    const std::string list = mWork.File("hashes1.txt");
    std::filesystem::rename(list, list + ".kept");
    EXPECT_EQ(Release(2), "File Error: Could not read old_hashes '" + list + "'");
    EXPECT_FALSE(std::filesystem::exists(mWork.File("version2.txt")));
    WriteFileBytes(list, "");
    std::filesystem::resize_file(list, (uint64_t(64) << 20) + 1);
    EXPECT_EQ(Release(2), "File Error: Could not read old_hashes '" + list + "': larger than 64 MiB");
    EXPECT_FALSE(std::filesystem::exists(mWork.File("version2.txt")));
    std::filesystem::rename(list + ".kept", list);
    EXPECT_EQ(Release(2), "");
}

TEST_F(ReleaseTool, HashAndInstallModes)
{
    const Files files = {{"Game.exe", "\x7f" "ELF"}, {"data/a.txt", "ay"}};
    WriteBuild(files);
    ASSERT_EQ(Release(1), "");
    TempDir installation;
    ScopedWorkingDirectory inside(installation.Path());
    std::filesystem::copy_file(mWork.File("out1/r1_install_1.gar"), "r1_install_1.gar");
    std::wstring error;
    ASSERT_TRUE(InstallArchive("r1_install_1.gar", error)) << Narrow(error);
    EXPECT_FALSE(InstallArchive("missing.gar", error));
    EXPECT_EQ(Narrow(error), "\nArchive: missing.gar");

    char* output = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&output, &size);
    RunHashMode({"data/a.txt", "nothing.txt"}, out);
    std::fclose(out);
    const std::string printed(output, size);
    std::free(output);
    const std::string hashes = ReadFileBytes(mWork.File("hashes1.txt"));
    const std::string listed = hashes.substr(hashes.find(" data/a.txt") - 64, 64);
    EXPECT_EQ(printed, "data/a.txt " + listed + "\nnothing.txt 0\n");
}
