#include "platform/engine/KroSystem.h"
#include "platform/engine/ProfileConfig.h"
#include "platform/engine/XmlTools.h"
#include "tests/support/NestedXml.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

class ProfileConfigTest : public ::testing::Test {
protected:
    void SetUp() override { KroSystem::GetFileIO().SetRoot(mDir.Path().string()); }

    // What the game does at start: load the file, or start a fresh one.
    std::unique_ptr<ProfileConfig> Load()
    {
        TiXmlDocument* document = ProfileConfig::LoadDocument();
        auto config = std::make_unique<ProfileConfig>();
        EXPECT_TRUE(config->Init(document));
        return config;
    }

    TempDir mDir;
};

TEST_F(ProfileConfigTest, SaveAndReloadThroughTheRealFile)
{
    {
        auto config = Load();
        EXPECT_EQ(config->GetProfiles(), 0);
        ASSERT_NE(config->AddProfile("Anna"), nullptr);
        ASSERT_NE(config->AddProfile("Ben"), nullptr);
        EXPECT_EQ(config->AddProfile("Anna"), nullptr);
        EXPECT_EQ(config->AddProfile(""), nullptr);
        config->SetActive("Ben");
        XmlTools::SetAttribute(config->GetProfile("Ben")->GetElement(), "ski", "carve", 77);
        EXPECT_TRUE(config->Save());
    }
    struct stat info {};
    ASSERT_EQ(stat(mDir.File("ProfileConfig.xml").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto config = Load();
    ASSERT_EQ(config->GetProfiles(), 2);
    EXPECT_EQ(config->GetProfile(0)->GetId(), String("Anna"));
    EXPECT_EQ(config->GetProfile(1)->GetId(), String("Ben"));
    EXPECT_EQ(config->GetProfile(2), nullptr);
    EXPECT_EQ(config->GetActive(), String("Ben"));
    EXPECT_EQ(XmlTools::GetAttribute(config->GetProfile("Ben")->GetElement(), "ski", "carve", 0), 77);

    EXPECT_TRUE(config->RemoveProfile("Anna"));
    EXPECT_FALSE(config->RemoveProfile("Anna"));
    EXPECT_TRUE(config->Save());
    EXPECT_EQ(Load()->GetProfiles(), 1);
    // Nothing but the file itself is left behind by the saves.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mDir.Path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST_F(ProfileConfigTest, ACorruptFileIsKeptAsideAndAFreshOneStarted)
{
    const std::string corrupt = "<profiles active=\"A\"><profile id=\"A\"><ski carve=\"1\"></profiles>";
    WriteFileBytes(mDir.File("ProfileConfig.xml"), corrupt);
    auto config = Load();
    EXPECT_EQ(config->GetProfiles(), 0);
    EXPECT_EQ(ReadFileBytes(mDir.File("ProfileConfig.xml.bad")), corrupt);
    ASSERT_NE(config->AddProfile("New"), nullptr);
    EXPECT_TRUE(config->Save());
    EXPECT_EQ(ReadFileBytes(mDir.File("ProfileConfig.xml.bad")), corrupt);

    // A second bad file does not replace the first one kept aside.
    WriteFileBytes(mDir.File("ProfileConfig.xml"), "garbage");
    EXPECT_EQ(Load()->GetProfiles(), 0);
    EXPECT_EQ(ReadFileBytes(mDir.File("ProfileConfig.xml.bad")), corrupt);
    EXPECT_EQ(ReadFileBytes(mDir.File("ProfileConfig.xml.bad.1")), "garbage");
}

// Files TinyXML would crash on, or that would lose what they hold when saved again, count as
// not parsing: each is kept aside byte for byte and a fresh file started.
TEST_F(ProfileConfigTest, FilesThatCannotBeSavedAgainAsTheyAreAreKeptAside)
{
    const std::string profile = R"(<profiles active="A"><profile id="A"/></profiles>)";
    const std::string cases[] = {
        NestedXml(50000),               // overflowed the parser's stack
        "<profiles>" + NestedXml(5000) + "</profiles>", // saved as 50 MB of indentation
        profile + "\ntrailing text", // dropped at the next save
        profile + "<profiles active=\"B\"><profile id=\"B\"/></profiles>",
        "<foo><bar/></foo>",         // another kind of file
    };
    for (const std::string& bytes : cases) {
        TempDir folder;
        KroSystem::GetFileIO().SetRoot(folder.Path().string());
        WriteFileBytes(folder.File("ProfileConfig.xml"), bytes);
        auto config = Load();
        EXPECT_EQ(config->GetProfiles(), 0) << bytes.substr(0, 80);
        EXPECT_TRUE(ReadFileBytes(folder.File("ProfileConfig.xml.bad")) == bytes) << bytes.substr(0, 80);
        ASSERT_NE(config->AddProfile("New"), nullptr);
        EXPECT_TRUE(config->Save());
        EXPECT_EQ(Load()->GetProfiles(), 1) << bytes.substr(0, 80);
    }
}

TEST_F(ProfileConfigTest, AnActiveIdWithoutProfileFallsBackToTheFirst)
{
    WriteFileBytes(mDir.File("ProfileConfig.xml"),
                   R"(<profiles active="Gone"><profile id="One"/><profile/><profile id="One"/><profile id="Two"/></profiles>)");
    auto config = Load();
    ASSERT_EQ(config->GetProfiles(), 2);
    EXPECT_EQ(config->GetActive(), String("One"));
    EXPECT_EQ(config->GetProfile(1)->GetId(), String("Two"));
}

TEST_F(ProfileConfigTest, ADerivedCollectionCreatesItsOwnProfiles)
{
    struct Tagged : Profile {
        Tagged(TiXmlElement* e, const String& id, bool loaded) : Profile(e, id), mLoaded(loaded) {}
        bool mLoaded;
    };
    struct Config : ProfileConfig {
        Profile* CreateProfile(TiXmlElement* e, const String& id) override { return new Tagged(e, id, true); }
        Profile* CreateNewProfile(TiXmlElement* e, const String& id) override { return new Tagged(e, id, false); }
    };
    WriteFileBytes(mDir.File("ProfileConfig.xml"), R"(<profiles active="A"><profile id="A"/></profiles>)");
    Config config;
    ASSERT_TRUE(config.Init(ProfileConfig::LoadDocument()));
    config.AddProfile("B");
    EXPECT_TRUE(static_cast<Tagged*>(config.GetProfile("A"))->mLoaded);
    EXPECT_FALSE(static_cast<Tagged*>(config.GetProfile("B"))->mLoaded);
}

}
