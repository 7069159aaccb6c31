// The game program itself as a child process, in a temporary installation as the updater would
// start it.
#include "tests/support/GameInstallation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The texts of the records of a log file ("time|category|text" lines), in order.
std::vector<std::string> LogTexts(const std::string& path)
{
    const std::wstring log = DecodeUtf16Le(ReadFileBytes(path));
    std::vector<std::string> texts;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find(L"\r\n", start);
        if (end == std::wstring::npos)
            end = log.size();
        const std::wstring record = log.substr(start, end - start);
        const size_t first = record.find(L'|');
        const size_t second = first == std::wstring::npos ? first : record.find(L'|', first + 1);
        if (second != std::wstring::npos)
            texts.emplace_back(record.begin() + long(second) + 1, record.end());
        start = end + 2;
    }
    return texts;
}

bool Contains(const std::vector<std::string>& texts, const std::string& text)
{
    for (const std::string& line : texts)
        if (line == text)
            return true;
    return false;
}

// Ends a child that a failed assertion left running.
struct ChildGuard {
    pid_t& child;
    ~ChildGuard()
    {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
};

class GameProgramTest : public ::testing::TestWithParam<GameInstallation::Files> {};

TEST_P(GameProgramTest, StartsIntoTheMenuWithoutAnErrorAndEndsCleanlyOnSigterm)
{
    GameInstallation installation(GetParam());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::vector<std::string> arguments = {GAME_EXE, "-edition", "1", "-language", "en", "-endowment", "demo"};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, installation.Folder().c_str());
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, GAME_EXE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ChildGuard guard{child};

    // The splash shows its two pictures (three seconds each), then the menu loads.
    const std::string log = (installation.Folder() / "Game.log").string();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    bool loaded = false;
    int status = 0;
    while (!loaded && std::chrono::steady_clock::now() < deadline) {
        loaded = Contains(LogTexts(log), "menu loaded");
        if (!loaded && waitpid(child, &status, WNOHANG) == child) {
            child = -1;
            break;
        }
        if (!loaded)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(loaded) << ReadFileBytes(log).size();
    ASSERT_EQ(kill(child, SIGTERM), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    child = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // Every line is one of these: nothing went wrong on the way.
    const std::vector<std::string> texts = LogTexts(log);
    const char* expected[] = {"Edition=1", "Language=en", "renderer: ", "swap interval not available", "menu loaded",
                              "shutdown 0: SIGTERM"};
    for (const std::string& text : texts) {
        bool known = false;
        for (const char* prefix : expected)
            known = known || text.rfind(prefix, 0) == 0;
        EXPECT_TRUE(known) << text;
    }
    EXPECT_TRUE(Contains(texts, "shutdown 0: SIGTERM"));
    // The profile the game made is saved in the player's folder, never in the installation.
    EXPECT_NE(ReadFileBytes(installation.UserFile("ProfileConfig.xml")).find("id=\"Player1\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(installation.Folder() / "ProfileConfig.xml"));
}

INSTANTIATE_TEST_SUITE_P(Installations, GameProgramTest,
                         ::testing::Values(GameInstallation::Files::Plain, GameInstallation::Files::Scrambled),
                         [](const ::testing::TestParamInfo<GameInstallation::Files>& info) {
                             return info.param == GameInstallation::Files::Plain ? "Plain" : "Scrambled";
                         });

}
