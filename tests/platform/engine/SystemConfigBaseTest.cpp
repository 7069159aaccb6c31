/*
 * Tests that SystemConfigBase falls back to built-in defaults when no file exists, keeps selected
 * options across a Save and a fresh Load, sets a file it cannot parse aside under a .bad name, and
 * accepts a server option only when both its host and its port are well formed. The fixture points
 * the engine's file root at a temporary folder before each test, so every Load and Save here reads
 * and writes that folder.
 */
#include "platform/engine/KroSystem.h"
#include "platform/engine/SystemConfigBase.h"
#include "tests/support/NestedXml.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

class SystemConfigBaseTest : public ::testing::Test {
protected:
    // With no SystemConfig.xml in this folder, the first Load of a test starts from the defaults.
    void SetUp() override { KroSystem::GetFileIO().SetRoot(mDir.Path().string()); }
    TempDir mDir;
};

TEST_F(SystemConfigBaseTest, DefaultsWithoutAFile)
{
    SystemConfigBase config;
    config.Load();
    EXPECT_EQ(config.GetSelectedOptionString("resolution"), String());
    // -1 is what the integer getter gives for an option that was never set.
    EXPECT_EQ(config.GetSelectedOptionInt("colordepth"), -1);
    EXPECT_EQ(config.GetDataFiles(), FileIO::DataFiles::Scrambled);
    String host;
    int port = 0;
    config.GetServer(host, port);
    EXPECT_EQ(host, String("game.skirace.invalid"));
    EXPECT_EQ(port, 80);
}

TEST_F(SystemConfigBaseTest, OptionsSurviveASave)
{
    {
        SystemConfigBase config;
        config.Load();
        config.SetSelectedOption("resolution", "1024x768");
        config.SetSelectedOption("colordepth", "32");
        // The string "plain" reads back as FileIO::DataFiles::Plain after the reload below.
        config.SetSelectedOption("datafiles", "plain");
        // Setting colordepth a second time replaces the first value, so the reload expects 24, not
        // 32.
        config.SetSelectedOption("colordepth", "24");
        ASSERT_TRUE(config.Save());
    }
    SystemConfigBase config;
    config.Load();
    EXPECT_EQ(config.GetSelectedOptionString("resolution"), String("1024x768"));
    EXPECT_EQ(config.GetSelectedOptionInt("colordepth"), 24);
    // A value that is not a whole number, such as 1024x768, reads as -1 through the integer
    // getter.
    EXPECT_EQ(config.GetSelectedOptionInt("resolution"), -1);
    EXPECT_EQ(config.GetDataFiles(), FileIO::DataFiles::Plain);
}

TEST_F(SystemConfigBaseTest, AFileThatDoesNotParseIsKeptAsideAndTheDefaultsUsed)
{
    // Each of these is a file that Load must refuse: nesting 50000 levels deep, text after the
    // root element, and a root element other than systemconfig.
    const std::string cases[] = {
        NestedXml(50000),
        R"(<systemconfig><option id="colordepth" value="32"/></systemconfig>text)",
        R"(<profiles><option id="colordepth" value="32"/></profiles>)",
    };
    for (const std::string& bytes : cases) {
        TempDir folder;
        // Each case gets its own folder, so the .bad copy and the saved file from one case cannot
        // affect the next.
        KroSystem::GetFileIO().SetRoot(folder.Path().string());
        WriteFileBytes(folder.File("SystemConfig.xml"), bytes);
        SystemConfigBase config;
        EXPECT_FALSE(config.Load());
        EXPECT_EQ(config.GetSelectedOptionInt("colordepth"), -1);
        // The refused bytes are kept unchanged beside the config under the .bad name; only the
        // first 80 bytes are printed on failure, because the nested case is large.
        EXPECT_TRUE(ReadFileBytes(folder.File("SystemConfig.xml.bad")) == bytes) << bytes.substr(0, 80);
        // After a refused Load the object can still be saved, and the file it writes then loads
        // cleanly.
        config.SetSelectedOption("colordepth", "24");
        ASSERT_TRUE(config.Save());
        SystemConfigBase again;
        EXPECT_TRUE(again.Load());
        EXPECT_EQ(again.GetSelectedOptionInt("colordepth"), 24);
    }
}

TEST_F(SystemConfigBaseTest, ServerOption)
{
    struct Case {
        const char* value;
        const char* host;
        int port;
    };
    // Without a colon the port is 80. A port of 0, 70000 or 80x, an empty host, or a host with a
    // space each leave the default host and port 80 in place, not part of the value.
    const Case cases[] = {
        {"127.0.0.1:8080", "127.0.0.1", 8080},
        {"example.invalid", "example.invalid", 80},
        {"example.invalid:0", "game.skirace.invalid", 80},
        {"example.invalid:70000", "game.skirace.invalid", 80},
        {"example.invalid:80x", "game.skirace.invalid", 80},
        {":8080", "game.skirace.invalid", 80},
        {"a b:80", "game.skirace.invalid", 80},
    };
    for (const Case& c : cases) {
        SystemConfigBase config;
        config.SetSelectedOption("server", c.value);
        String host;
        int port = 0;
        config.GetServer(host, port);
        EXPECT_EQ(host, String(c.host)) << c.value;
        EXPECT_EQ(port, c.port) << c.value;
    }
}

}
