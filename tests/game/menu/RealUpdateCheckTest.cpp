// The menu's update check with the real "updater.exe" of this build, on an installation that the
// loopback update server's version file finds up to date.
#include "game/menu/StateMenuStartQualifying.h"
#include "runtime/Sha256.h"
#include "tests/game/menu/OnlineMenuFixture.h"
#include "tests/support/LoopbackUpdateServer.h"
#include "tools/updater/publish/VersionPublisher.h"

#include <cstdlib>
#include <sys/stat.h>

namespace {

TEST_F(OnlineMenuTest, TheRealUpdaterFindsTheInstallationUpToDate)
{
    const std::optional<PublisherKey> key = LoadPublisherKey(SKIRACE_UPDATER_KEY_FILE);
    ASSERT_TRUE(key.has_value());
    const std::string program = ReadFileBytes(REAL_UPDATER);
    ASSERT_FALSE(program.empty());
    const std::string installed = (installation.Folder() / "updater.exe").string();
    WriteFileBytes(installed, program);
    ::chmod(installed.c_str(), 0755);

    // A release of nothing but this updater: the installation holds all of it.
    TempDir www, locks;
    LoopbackUpdateServer updates(www.Path());
    const std::string plain = "MagicVersionFile\r\n" + Sha256Hex(Sha256Buffer(program.data(), program.size())).Std() +
                              " " + updates.Address() + "/dl/updater.exe\r\n0\r\n\r\n\r\n";
    std::filesystem::create_directories(www.Path() / "vqm9/versions");
    WriteFileBytes(www.File("vqm9/versions/version.1.demo.txt.bin"), EncryptVersionFile(*key, plain));
    setenv("SKIRACE_UPDATE_SERVER", updates.Address().c_str(), 1);
    // The updater's single-instance lock lives there, apart from other tests' updaters.
    const char* oldTemp = std::getenv("TMPDIR");
    const std::string savedTemp = oldTemp ? oldTemp : "";
    setenv("TMPDIR", locks.Path().c_str(), 1);

    Start();
    Play("qualify");
    EXPECT_TRUE(WaitFor([&] { return menu->GetState() != menu->GetUpdaterState(); }, 120000));
    EXPECT_STREQ(StateName(), "Du3.StateMenuStartQualifying");
    EXPECT_EQ(menu->GetUpdaterState()->GetLastCheck(), UpdateQuery::STATE_UP_TO_DATE);
    EXPECT_EQ(run->GetGame().GetVersionHash().Std(), VersionHashOf(plain));
    ASSERT_TRUE(WaitForAnswer());
    ASSERT_FALSE(server.Requests().empty());
    EXPECT_EQ(server.Requests().back().Field("client"), VersionHashOf(plain));

    unsetenv("SKIRACE_UPDATE_SERVER");
    if (oldTemp)
        setenv("TMPDIR", savedTemp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

} // namespace
