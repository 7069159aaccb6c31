/*
 * Tests ProgramStart. Start runs a program by path with an argument list and no shell, and
 * IsWebAddress decides which addresses OpenWebAddress passes on. The argument test runs a helper
 * program. The helper writes its arguments into the file named by SKIRACE_ARGV_DUMP, each ended by
 * a NUL byte, and then a line on its SIGPIPE handling.
 */
#include "platform/engine/ProgramStart.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>

namespace {

TEST(ProgramStartTest, ArgumentsArriveVerbatimWithoutAShell)
{
    TempDir dir;
    const std::string dump = dir.File("argv");
    setenv("SKIRACE_ARGV_DUMP", dump.c_str(), 1);
    // The child must not inherit what a program of ours does to its own signals.
    signal(SIGPIPE, SIG_IGN);
    // Each argument holds shell syntax; a shell would split them, and running the touch would
    // create "pwned".
    const std::vector<std::string> arguments = {
        "-edition", "two words", "$(touch " + dir.File("pwned") + ")", "; rm -rf /", "`id`", "a\"b'c", "*", "", "|&<>",
    };
    TArray<String> vector;
    for (const std::string& argument : arguments)
        vector.Append(String(argument));
    pid_t child = 0;
    ASSERT_TRUE(ProgramStart::Start(SKIRACE_ARGV_DUMP_PROGRAM, vector, &child));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    signal(SIGPIPE, SIG_DFL);

    // The helper writes its own path first as argument zero, then every argument as given, the
    // empty one included.
    std::string expected = std::string(SKIRACE_ARGV_DUMP_PROGRAM) + '\0';
    for (const std::string& argument : arguments)
        expected += argument + '\0';
    expected += "sigpipe default\n";
    EXPECT_EQ(ReadFileBytes(dump), expected);
    EXPECT_FALSE(std::filesystem::exists(dir.File("pwned")));
}

TEST(ProgramStartTest, AMissingProgramDoesNotStart)
{
    TempDir dir;
    EXPECT_FALSE(ProgramStart::Start(dir.File("none.exe"), TArray<String>()));
    EXPECT_FALSE(ProgramStart::Start("", TArray<String>()));
    // A bare name is not looked up on the PATH: "sh" names the working folder's file.
    EXPECT_FALSE(ProgramStart::Start("sh", TArray<String>()));
}

TEST(ProgramStartTest, WebAddresses)
{
    struct Case {
        const char* address;
        bool accepted;
    };
    // Only http and https, in either case, with a host and without spaces, line breaks or double
    // quotes, are accepted.
    const Case cases[] = {
        {"http://www.example.invalid/", true},
        {"HTTPS://example.invalid/path?q=1&r=2", true},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"ftp://example.invalid", false},
        {"http://example.invalid/a b", false},
        {"http://example.invalid/\n", false},
        {"http://example.invalid/\"x", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramStart::IsWebAddress(c.address), c.accepted) << c.address;
    // A refused address is not opened either.
    EXPECT_FALSE(ProgramStart::OpenWebAddress("file:///etc/passwd"));
}

}
