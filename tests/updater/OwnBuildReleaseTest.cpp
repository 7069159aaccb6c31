// A release of what this build ships: the install rules stage it into a temporary folder, the
// release tool makes the release from there, and the updater installs it over a loopback update
// server into an installation that holds nothing yet.
#include "tests/updater/UpdateFixture.h"

#include "tools/updater/SelfRenewal.h"

#include "tests/support/ChildProcess.h"

#include <dlfcn.h>

namespace {

namespace fs = std::filesystem;

// Every regular file under `folder`, by its path relative to it.
ReleaseFiles ReadTree(const fs::path& folder)
{
    ReleaseFiles files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).generic_string()] = ReadFileBytes(entry.path().string());
    return files;
}

class OwnBuildRelease : public UpdateFixture {};

} // namespace

TEST_F(OwnBuildRelease, InstallsIntoAnEmptyInstallation)
{
    const fs::path stage = mWork.Path() / "stage";
    std::string installOutput;
    ASSERT_EQ(RunChildProcess({SKIRACE_CMAKE_COMMAND, "--install", SKIRACE_BUILD_DIR, "--prefix", stage.string(), "--strip"},
                              &installOutput),
              0)
        << installOutput;
    const ReleaseFiles shipped = ReadTree(stage);
    for (const char* name : {"updater.exe", "libupdatercheck.so", "AppConfig.xml", "fonts/DejaVuSans.ttf"})
        EXPECT_EQ(shipped.count(name), 1u) << name;
    ASSERT_TRUE(shipped.count("updater.exe"));
    PublishUpdater(shipped.at("updater.exe"));
    ReleaseFolder(stage);

    // The first run fetches the updater; the program would renew itself from it and run again.
    const fs::path installation = mWork.Path() / "installation";
    fs::create_directories(installation);
    ASSERT_EQ(RunUpdate(installation), UpdaterState::UpdaterSaved);
    const fs::path saved = installation / mLastFileName;
    EXPECT_EQ(ReadFileBytes(saved.string()), shipped.at("updater.exe"));
    ASSERT_TRUE(ReplaceUpdater(String(saved.string()), String((installation / "updater.exe").string())));
    fs::remove(saved);
    fs::remove(installation / "updater.log");

    ASSERT_EQ(RunUpdate(installation), UpdaterState::Done);
    ExpectInstalled(installation, shipped);
    ReleaseFiles installed = ReadTree(installation);
    installed.erase("updater.log");
    EXPECT_EQ(installed.size(), shipped.size());
    for (const auto& [name, content] : installed)
        EXPECT_EQ(shipped.count(name), 1u) << "not shipped: " << name;

    // The installed check library is usable as it lies there.
    void* library = dlopen((installation / "libupdatercheck.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_NE(dlsym(library, "CheckVersion"), nullptr);
    EXPECT_NE(dlsym(library, "CancelCheckVersion"), nullptr);
    dlclose(library);
}
