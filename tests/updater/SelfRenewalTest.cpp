#include "tools/updater/SelfRenewal.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

TEST(SelfRenewal, OwnNameAndRenewal)
{
    struct Case {
        const char* path;
        const char* name;
        bool renew;
    };
    const Case cases[] = {
        {"C:\\Games\\Ski\\Updater.EXE", "Updater.EXE", false},
        {"C:\\Games\\Ski\\1f2e3d_updater.exe", "1f2e3d_updater.exe", true},
        {"/opt/ski/updater.exe", "updater.exe", false},
        {"./1f2e3d_updater.exe", "1f2e3d_updater.exe", true},
        {"/opt/a\\b/UPDATER.exe", "UPDATER.exe", false},
        {"updater.exe", "updater.exe", false},
        {"updater.exe.old", "updater.exe.old", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OwnName(c.path), c.name) << c.path;
        EXPECT_EQ(NeedsRenewal(OwnName(c.path), "updater.exe"), c.renew) << c.path;
    }
}

TEST(SelfRenewal, DeletingTheTemporaryUpdater)
{
    TempDir dir;
    const String file = dir.File("abc_updater.exe");
    WriteFileBytes(file.Std(), "old");
    int pauses = 0;
    RenewalTries tries{180, 300};
    tries.pause = [&pauses](int) { ++pauses; };
    EXPECT_TRUE(DeleteTemporaryUpdater(file, tries));
    EXPECT_FALSE(std::filesystem::exists(file.Std()));
    // A file that is already gone is not waited for.
    EXPECT_TRUE(DeleteTemporaryUpdater(file, tries));
    EXPECT_EQ(pauses, 0);
}

TEST(SelfRenewal, DeletingFailsWhereTheFileStays)
{
    TempDir dir;
    // A name that unlink cannot remove, whoever runs the test.
    const String file = dir.File("abc_updater.exe");
    std::filesystem::create_directory(file.Std());
    WriteFileBytes(file.Std() + "/inside", "x");
    std::vector<int> pauses;
    RenewalTries tries{3, 10};
    tries.pause = [&pauses](int milliseconds) { pauses.push_back(milliseconds); };
    EXPECT_FALSE(DeleteTemporaryUpdater(file, tries));
    EXPECT_TRUE(std::filesystem::exists(file.Std()));
    // Every attempt was made, a pause apart.
    EXPECT_EQ(pauses, (std::vector<int>{10, 10}));
}

TEST(SelfRenewal, ReplacesARunningUpdater)
{
    TempDir dir;
    const std::string target = dir.File("updater.exe");
    // The old updater is a running program.
    std::filesystem::copy_file("/bin/sleep", target);
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(target.c_str()), const_cast<char*>("30"), nullptr};
    ASSERT_EQ(posix_spawn(&pid, target.c_str(), nullptr, nullptr, argv, environ), 0);

    const std::string fresh = dir.File("1f2e3d_updater.exe");
    WriteFileBytes(fresh, "#!/bin/sh\necho renewed\n");
    EXPECT_TRUE(ReplaceUpdater(fresh, target));
    EXPECT_EQ(ReadFileBytes(target), "#!/bin/sh\necho renewed\n");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    // No temporary file is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 2);

    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(SelfRenewal, AMissingProgramLeavesTheUpdaterAlone)
{
    TempDir dir;
    const std::string target = dir.File("updater.exe");
    WriteFileBytes(target, "old");
    EXPECT_FALSE(ReplaceUpdater(dir.File("gone_updater.exe"), target));
    EXPECT_EQ(ReadFileBytes(target), "old");
}
