#include "platform/engine/KroSystem.h"
#include "platform/engine/ProfileConfig.h"
#include "platform/engine/XmlTextScan.h"
#include "platform/engine/XmlTools.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NestedXml.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sys/stat.h>
#include <vector>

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
        "<profiles>" + NestedXml(kMaxXmlDepth - 2) + "</profiles>", // grew by its indentation at each save
        "<profiles>" + NestedXml(kMaxWritableXmlDepth) + "</profiles>",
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

// A save killed between writing its temporary file and the rename left that file: the next start
// removes it, and nothing that is not of that name.
TEST_F(ProfileConfigTest, TemporaryFilesOfAnInterruptedSaveAreRemovedAtTheNextStart)
{
    const std::string profile = R"(<profiles active="A"><profile id="A"/></profiles>)";
    WriteFileBytes(mDir.File("ProfileConfig.xml"), profile);
    const std::string stale[] = {"ProfileConfig.xml.tmp.Ab12Cd", "ProfileConfig.xml.tmp.zzzzzz"};
    const std::string kept[] = {"ProfileConfig.xml.tmp.toolong", "ProfileConfig.xml.tmp.ab-12c", "Other.xml.tmp.abcdef",
                                "ProfileConfig.xml.bad"};
    for (const std::string& name : stale)
        WriteFileBytes(mDir.File(name), std::string(4096, 'x'));
    for (const std::string& name : kept)
        WriteFileBytes(mDir.File(name), "kept");
    std::filesystem::create_directory(mDir.File("ProfileConfig.xml.tmp.Folder"));
    EXPECT_EQ(Load()->GetProfiles(), 1);
    for (const std::string& name : stale)
        EXPECT_FALSE(std::filesystem::exists(mDir.File(name))) << name;
    for (const std::string& name : kept)
        EXPECT_EQ(ReadFileBytes(mDir.File(name)), "kept") << name;
    EXPECT_TRUE(std::filesystem::is_directory(mDir.File("ProfileConfig.xml.tmp.Folder")));
    EXPECT_EQ(ReadFileBytes(mDir.File("ProfileConfig.xml")), profile);
}

// A file nested as deep as a writable file may be loads and is saved again as it nests.
TEST_F(ProfileConfigTest, AFileAtTheDepthLimitLoads)
{
    const std::string bytes = R"(<profiles active="A"><profile id="A">)" + NestedXml(kMaxWritableXmlDepth - 2) +
                              "</profile></profiles>";
    WriteFileBytes(mDir.File("ProfileConfig.xml"), bytes);
    auto config = Load();
    EXPECT_EQ(config->GetProfiles(), 1);
    EXPECT_FALSE(std::filesystem::exists(mDir.File("ProfileConfig.xml.bad")));
    EXPECT_TRUE(config->Save());
    EXPECT_EQ(Load()->GetProfiles(), 1);
    EXPECT_FALSE(std::filesystem::exists(mDir.File("ProfileConfig.xml.bad")));
}

// With ".bad" up to ".bad.99" taken, the next file that does not parse is kept aside under the
// time and a unique suffix, and none of the others is touched.
TEST_F(ProfileConfigTest, AFileIsKeptAsideWhenAHundredAreAlready)
{
    std::map<std::string, std::string> earlier;
    for (int i = 0; i < 100; ++i) {
        const std::string name = "ProfileConfig.xml.bad" + (i > 0 ? "." + std::to_string(i) : std::string());
        earlier[name] = "earlier " + std::to_string(i);
        WriteFileBytes(mDir.File(name), earlier[name]);
    }
    const std::string corrupt = "<profiles><profile id=\"A\"></profiles>";
    WriteFileBytes(mDir.File("ProfileConfig.xml"), corrupt);
    auto config = Load();
    EXPECT_EQ(config->GetProfiles(), 0);
    ASSERT_NE(config->AddProfile("New"), nullptr);
    EXPECT_TRUE(config->Save());

    std::vector<std::string> keptAside;
    for (const auto& entry : std::filesystem::directory_iterator(mDir.Path())) {
        const std::string name = entry.path().filename().string();
        if (earlier.count(name))
            EXPECT_EQ(ReadFileBytes(entry.path().string()), earlier[name]) << name;
        else if (name != "ProfileConfig.xml")
            keptAside.push_back(name);
    }
    ASSERT_EQ(keptAside.size(), 1u);
    EXPECT_TRUE(std::regex_match(keptAside[0], std::regex(R"(ProfileConfig\.xml\.bad\.\d{8}-\d{6}\.[A-Za-z0-9]{6})")))
        << keptAside[0];
    EXPECT_EQ(ReadFileBytes(mDir.File(keptAside[0])), corrupt);
    EXPECT_EQ(Load()->GetProfiles(), 1);
}

// Where not even that name can be had (here: it would be longer than a file name may be), the
// file stays where it is and nothing is saved over it.
TEST_F(ProfileConfigTest, AFileThatCannotBeKeptAsideIsNeverSavedOver)
{
    const std::string name = std::string(240 - 4, 'p') + ".xml";
    for (int i = 0; i < 100; ++i)
        WriteFileBytes(mDir.File(name + ".bad" + (i > 0 ? "." + std::to_string(i) : std::string())), "earlier");
    const std::string corrupt = "<profiles><profile id=\"A\"></profiles>";
    WriteFileBytes(mDir.File(name), corrupt);
    LogCapture log;
    EXPECT_EQ(KroSystem::LoadWritableXmlDocument(name.c_str(), ProfileConfig::RootName), nullptr);
    EXPECT_TRUE(log.Contains(L"could not keep '"));
    std::unique_ptr<TiXmlDocument> fresh(KroSystem::CreateWritableXmlDocument(name.c_str()));
    ASSERT_NE(fresh, nullptr);
    fresh->LinkEndChild(new TiXmlElement("profiles"));
    EXPECT_FALSE(KroSystem::SaveWritableXmlDocument(fresh.get()));
    EXPECT_TRUE(log.Contains(L"not saving '"));
    EXPECT_EQ(ReadFileBytes(mDir.File(name)), corrupt);
    // Once the player has moved it away, the fresh file is saved.
    std::filesystem::rename(mDir.File(name), mDir.File("rescued.xml"));
    EXPECT_TRUE(KroSystem::SaveWritableXmlDocument(fresh.get()));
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
