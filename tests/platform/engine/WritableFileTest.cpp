/*
 * Tests how WritableFile::GetDirectory picks the folder the engine writes to. It takes an absolute
 * folder named by the user-directory variable; otherwise it takes the installation folder if that
 * is writable, and otherwise a subfolder of XDG_DATA_HOME. The chosen folder must exist
 * afterwards. ScopedVariable sets each environment variable for one case and restores the earlier
 * value when it leaves scope, so the cases do not leak into each other.
 */
#include "platform/engine/WritableFile.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Sets or clears an environment variable for the test's time and restores it afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : mName(name)
    {
        // The old value is copied into a std::string, because the pointer that getenv returns may
        // not survive the setenv or unsetenv that follows.
        if (const char* old = std::getenv(name))
            mOld = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (mOld)
            setenv(mName, mOld->c_str(), 1);
        else
            unsetenv(mName);
    }

private:
    // Only the pointer is kept, so the name must stay valid for this object's lifetime; the
    // destructor uses it again.
    const char* mName;
    std::optional<std::string> mOld;
};

TEST(WritableFileTest, TheWritableFolderIsTheUsersOrTheInstallationOrTheDataHome)
{
    TempDir dir;
    const fs::path installation = dir.Path() / "installation";
    const fs::path readOnly = dir.Path() / "readonly";
    fs::create_directories(installation);
    fs::create_directories(readOnly);
    // Removing write permission makes this folder an installation the engine cannot write to.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    // If the check still succeeds, the read-only case with no player folder cannot fall through to
    // the data home, so the loop below skips it.
    const bool root = access(readOnly.c_str(), W_OK) == 0; // root writes everywhere
    const std::string user = (dir.Path() / "player" / "files").string();
    const std::string dataHome = (dir.Path() / "data").string();
    struct Case {
        const char* name;
        std::optional<std::string> userDir;
        fs::path installation;
        std::string expected;
    };
    const Case cases[] = {
        {"the player's folder, made as needed", user, installation, user},
        {"the player's folder over a read-only installation", user, readOnly, user},
        {"a relative folder is not used", std::string("player"), installation, installation.string()},
        {"an empty variable is not used", std::string(), installation, installation.string()},
        {"a writable installation", std::nullopt, installation, installation.string()},
        {"the data home beside a read-only installation", std::nullopt, readOnly, dataHome + "/skirace"},
    };
    // Set once for all cases, so the data-home fallback always lands under the temporary folder.
    ScopedVariable home("XDG_DATA_HOME", dataHome);
    for (const Case& c : cases) {
        if (root && c.installation == readOnly && !c.userDir)
            continue;
        ScopedVariable variable(WritableFile::UserDirectoryVariable, c.userDir);
        LogCapture log;
        EXPECT_EQ(WritableFile::GetDirectory(c.installation.string()), c.expected) << c.name;
        // The chosen folder must exist afterwards; for example, the player's folder sits two
        // levels below dir, and the first case has to create it.
        EXPECT_TRUE(fs::is_directory(c.expected)) << c.name;
    }
    // Folders the engine makes are the player's alone.
    EXPECT_EQ(fs::status(user).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir.Path() / "player").permissions() & fs::perms::all, fs::perms::owner_all);
    fs::permissions(readOnly, fs::perms::owner_all);
}

}
