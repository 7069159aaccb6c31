/*
 * Tests the updater log, the narrowing of wide error texts, the built-in and loaded string tables,
 * and the error box handler. The log keeps per-process state, since a process's first line empties
 * the file. So each log test runs its body in a forked child and reads the file from the parent
 * afterwards.
 */
#include "tools/updater/ErrorBox.h"
#include "tools/updater/UpdaterLog.h"
#include "tools/updater/UpdaterStrings.h"

#include "tests/support/ScopedWorkingDirectory.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `body` in a forked child, so that it sees the process-wide state of a fresh process;
// returns whether the child exited with 0.
template <typename Body>
bool InFreshProcess(Body body)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(body() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal counts as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(UpdaterLog, FirstLineOfAProcessEmptiesTheFile)
{
    TempDir dir;
    ScopedWorkingDirectory inside(dir.Path());
    // A line from an earlier run, which the new process's first line must remove.
    WriteFileBytes("updater.log", "01/01/01 00:00:00 the last run\r\n");
    ASSERT_TRUE(InFreshProcess([] {
        UpdaterLog("init");
        UpdaterLog("connect");
        return true;
    }));
    const std::string log = ReadFileBytes("updater.log");
    // Exactly two CRLF-ended lines, each with date, time and text, which shows the old line is
    // gone.
    EXPECT_TRUE(std::regex_match(log, std::regex("\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d init\r\n"
                                                 "\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d connect\r\n")))
        << log;
}

TEST(UpdaterLog, ALinkPlantedAtTheLogsNameIsNotFollowed)
{
    TempDir dir;
    ScopedWorkingDirectory inside(dir.Path());
    WriteFileBytes("victim.txt", "kept");
    // updater.log is a link to victim.txt before the first log line is written.
    ASSERT_EQ(symlink("victim.txt", "updater.log"), 0);
    ASSERT_TRUE(InFreshProcess([] {
        UpdaterLog("init");
        UpdaterLog("connect");
        return true;
    }));
    EXPECT_EQ(ReadFileBytes("victim.txt"), "kept");
}

TEST(UpdaterLog, WideErrorsBecomeNarrowWithQuestionMarks)
{
    TempDir dir;
    ScopedWorkingDirectory inside(dir.Path());
    ASSERT_TRUE(InFreshProcess([] {
        // ü is kept as the single byte 0xFC, while the euro sign has no narrow form and becomes a
        // question mark.
        LogWideError(L"Fehler \u00fc \u20ac!");
        return true;
    }));
    const std::string log = ReadFileBytes("updater.log");
    EXPECT_NE(log.find(" Fehler \xfc ?!\r\n"), std::string::npos) << log;
}

TEST(UpdaterStrings, BuiltInTextsBeforeAnyLanguage)
{
    // A forked child would inherit the language an earlier test loaded: this test runs again,
    // alone, in a new start of this program.
    if (!std::getenv("SKIRACE_STRINGS_TEST_ALONE")) {
        const pid_t child = fork();
        if (child == 0) {
            setenv("SKIRACE_STRINGS_TEST_ALONE", "1", 1);
            execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=UpdaterStrings.BuiltInTextsBeforeAnyLanguage",
                  nullptr);
            // Reached only if execl fails, and exit code 127 makes the outer check fail.
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return;
    }
    // Runs only in the copy, where no language was ever loaded.
    EXPECT_EQ(UpdaterString(UpdaterStringId::CheckingVersion), L"checking version...");
    EXPECT_EQ(UpdaterString(UpdaterStringId::Remain), L"remain");
}

TEST(UpdaterStrings, Languages)
{
    struct Case {
        const char* language;
        UpdaterStringId id;
        const wchar_t* text;
    };
    // Language codes match regardless of case, as "DE" and "Rm" show. "it" and the empty code also
    // load successfully. Each case loads its language right before its lookup.
    const Case cases[] = {
        {"de", UpdaterStringId::CheckingVersion, L"Überprüfe Version"},
        {"DE", UpdaterStringId::NoData, L"Es wurden keine gültigen Daten empfangen."},
        {"en", UpdaterStringId::FailFileUpdate, L"The file could not be updated."},
        {"fr", UpdaterStringId::Error, L"Une erreur est survenue."},
        {"Rm", UpdaterStringId::FailedTempFile, L"Errur en connex cun l'allontanaziun da datoteca Temprär."},
        {"it", UpdaterStringId::Skip, L"Skip"},
        {"", UpdaterStringId::Pakets, L"Pakets"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(LoadUpdaterStrings(c.language));
        EXPECT_EQ(UpdaterString(c.id), c.text) << c.language;
    }
}

TEST(ErrorBox, HandlerGetsTheSystemMessageThenTheText)
{
    std::wstring shown;
    SetErrorBoxHandler([&shown](const std::wstring& message) { shown = message; });
    ShowErrorBox(L"CreateDirectory sub", ENOENT);
    EXPECT_EQ(shown, L"No such file or directory\nCreateDirectory sub");
    // Only the failure's own error is named: a stale one is not.
    errno = ENOENT;
    // With a code of 0 the first line is empty, even though errno still holds ENOENT.
    ShowErrorBox(L"plain", 0);
    EXPECT_EQ(shown, L"\nplain");
    SetErrorBoxHandler(nullptr);
}
