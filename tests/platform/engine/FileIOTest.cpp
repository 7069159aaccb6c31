/*
 * Tests FileIO, file access rooted at one folder. Paths are normalized, and any that are absolute
 * or climb out of the root are refused. Data files are read either as stored or unscrambled with
 * the normalized relative path as key, while program files are always read as stored.
 * KroSystem::LoadXmlDocument reads through the FileIO it is given, or through the system's own
 * when given null. XML that is refused or does not parse gives null and leaves the file on disk
 * untouched.
 */
#include "platform/engine/FileIO.h"
#include "platform/engine/KroSystem.h"
#include "runtime/Scramble.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NestedXml.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

TEST(FileIOTest, NormalizePath)
{
    struct Case {
        const char* path;
        bool accepted;
        const char* normalized;
    };
    // Backslashes become slashes, and empty and "." segments drop out. A path that starts at a
    // root, climbs above the root, or normalizes to nothing is refused.
    const Case cases[] = {
        {"gui/gui.xml", true, "gui/gui.xml"},
        {"scene\\track1\\track1.wmof", true, "scene/track1/track1.wmof"},
        {"./a//b/./c", true, "a/b/c"},
        {"/etc/passwd", false, ""},
        {"\\etc\\passwd", false, ""},
        {"scene/../../x", false, ""},
        {"..", false, ""},
        {"", false, ""},
        {"./", false, ""},
    };
    for (const Case& c : cases) {
        // Only accepted paths compare their output, so a refused path's output is left unchecked.
        String normalized("unchanged");
        EXPECT_EQ(FileIO::NormalizePath(c.path, normalized), c.accepted) << c.path;
        if (c.accepted) {
            EXPECT_EQ(normalized, String(c.normalized)) << c.path;
        }
    }
}

TEST(FileIOTest, ProgramFiles)
{
    // A program file is one whose last name ends in .exe, .dll or .so, in any case. A bare "exe",
    // a suffix after .so, or .exe on a folder does not count.
    EXPECT_TRUE(FileIO::IsProgramFile("Game.exe"));
    EXPECT_TRUE(FileIO::IsProgramFile("lib/Sound.DLL"));
    EXPECT_TRUE(FileIO::IsProgramFile("x.tar.exe"));
    EXPECT_TRUE(FileIO::IsProgramFile("libupdatercheck.so"));
    EXPECT_FALSE(FileIO::IsProgramFile("x.so.1"));
    EXPECT_FALSE(FileIO::IsProgramFile("exe"));
    EXPECT_FALSE(FileIO::IsProgramFile("game.exe/readme.txt"));
    EXPECT_FALSE(FileIO::IsProgramFile("AppConfig.xml"));
}

TEST(FileIOTest, PlainFilesAreReadAsTheyAre)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "gui");
    // The content holds a zero byte, so the read must keep the full 12-byte length rather than
    // stop at the zero.
    WriteFileBytes(dir.File("gui/gui.xml"), std::string("<gui>\0</gui>", 12));
    FileIO access(dir.Path().string(), FileIO::DataFiles::Plain);
    std::string bytes;
    ASSERT_TRUE(access.ReadFile("gui\\gui.xml", bytes));
    EXPECT_EQ(bytes, std::string("<gui>\0</gui>", 12));
    EXPECT_TRUE(access.FileExists("gui/gui.xml"));
    // A folder is not a file.
    EXPECT_FALSE(access.FileExists("gui"));
    EXPECT_FALSE(access.FileExists("gui/none.xml"));
    EXPECT_FALSE(access.ReadFile("gui/none.xml", bytes));
    // With 4 as the last argument, the read of this 12-byte file fails.
    EXPECT_FALSE(access.ReadFile("gui/gui.xml", bytes, 4));
    // A path that climbs out of the root is refused.
    EXPECT_FALSE(access.ReadFile("../gui/gui.xml", bytes));
}

// An installation stores its data files scrambled with their relative path as key, programs plain.
TEST(FileIOTest, ScrambledInstallation)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "gui");
    const std::string xml = "<gui><dialog id=\"menu\"/></gui>";
    std::string stored = xml;
    // The key is the relative path with forward slashes, the form NormalizePath produces.
    Scramble("gui/gui.xml", stored.data(), stored.size());
    ASSERT_NE(stored, xml);
    WriteFileBytes(dir.File("gui/gui.xml"), stored);
    WriteFileBytes(dir.File("updater.exe"), "\x7f" "ELF");

    FileIO access(dir.Path().string(), FileIO::DataFiles::Scrambled);
    std::string bytes;
    // The backslash form and the "./" and "//" forms all normalize to the same key, so each one
    // unscrambles correctly.
    ASSERT_TRUE(access.ReadFile("gui\\gui.xml", bytes));
    EXPECT_EQ(bytes, xml);
    ASSERT_TRUE(access.ReadFile("./gui//gui.xml", bytes));
    EXPECT_EQ(bytes, xml);
    // The program file comes back exactly as stored, without unscrambling.
    ASSERT_TRUE(access.ReadFile("updater.exe", bytes));
    EXPECT_EQ(bytes, "\x7f" "ELF");
    // Files the engine loads without a file access of the caller's go through the system's.
    KroSystem::GetFileIO().SetRoot(dir.Path().string());
    KroSystem::GetFileIO().SetDataFiles(FileIO::DataFiles::Scrambled);
    std::unique_ptr<TiXmlDocument> document(KroSystem::LoadXmlDocument("gui/gui.xml", nullptr));
    ASSERT_NE(document, nullptr);
    EXPECT_STREQ(document->RootElement()->FirstChildElement("dialog")->Attribute("id"), "menu");

    // Images and sounds come through the same file access.
    std::vector<unsigned char> resource;
    // The resource reader fills a byte vector and applies the same unscrambling. For a missing
    // file it returns false.
    ASSERT_TRUE(access.GetResourceReader()("gui/gui.xml", resource));
    EXPECT_EQ(std::string(resource.begin(), resource.end()), xml);
    EXPECT_FALSE(access.GetResourceReader()("gui/none.png", resource));

    // The same file read as a plain development file is still scrambled.
    access.SetDataFiles(FileIO::DataFiles::Plain);
    ASSERT_TRUE(access.ReadFile("gui/gui.xml", bytes));
    EXPECT_EQ(bytes, stored);
}

TEST(FileIOTest, LoadXmlDocumentReportsFilesThatDoNotParse)
{
    TempDir dir;
    WriteFileBytes(dir.File("good.xml"), "<a><b/></a>");
    WriteFileBytes(dir.File("bad.xml"), "<a><b></a>");
    FileIO access(dir.Path().string(), FileIO::DataFiles::Plain);
    std::unique_ptr<TiXmlDocument> good(KroSystem::LoadXmlDocument("good.xml", &access));
    ASSERT_NE(good, nullptr);
    EXPECT_STREQ(good->RootElement()->Value(), "a");
    // Both a file that does not parse and a missing file give null.
    EXPECT_EQ(KroSystem::LoadXmlDocument("bad.xml", &access), nullptr);
    EXPECT_EQ(KroSystem::LoadXmlDocument("none.xml", &access), nullptr);
    // An installed file is never moved, whatever its state.
    EXPECT_EQ(ReadFileBytes(dir.File("bad.xml")), "<a><b></a>");
}

// TinyXML's parser descends once per level: fifty thousand nested elements (350 KB) would overflow
// the stack. Every installed XML file is refused beyond the bound, before TinyXML sees it.
TEST(FileIOTest, DeeplyNestedFilesAreRefusedWithAClearLine)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "gui");
    FileIO access(dir.Path().string(), FileIO::DataFiles::Plain);
    for (const char* name : {"AppConfig.xml", "gui/gui.xml", "strings.xml"}) {
        WriteFileBytes(dir.File(name), NestedXml(50000));
        LogCapture log;
        // Each name, including the application config and the strings file, is refused and logged
        // with the 256-level bound. The file itself keeps all 350000 bytes.
        EXPECT_EQ(KroSystem::LoadXmlDocument(name, &access), nullptr) << name;
        EXPECT_TRUE(log.Contains(L"could not parse xml file '" + std::wstring(name, name + std::strlen(name)) +
                                 L"' (elements nested deeper than 256 levels)"))
            << name;
        EXPECT_EQ(ReadFileBytes(dir.File(name)).size(), 350000u) << name;
    }
    // 256 levels is the deepest depth accepted; the same file rewritten with 257 levels is
    // refused.
    WriteFileBytes(dir.File("edge.xml"), NestedXml(256));
    std::unique_ptr<TiXmlDocument> edge(KroSystem::LoadXmlDocument("edge.xml", &access));
    EXPECT_NE(edge, nullptr);
    WriteFileBytes(dir.File("edge.xml"), NestedXml(257));
    EXPECT_EQ(KroSystem::LoadXmlDocument("edge.xml", &access), nullptr);
}

}
