/*
 * Tests UpdaterWindowController, which steps an update run, shows its progress through a view, and
 * ends either by choosing the program to start or by asking for a restart. RecordingView and
 * RecordingRunEnd capture what the controller shows and how it ends, and a message box handler
 * collects box texts instead of showing them. Drive steps a controller until it closes and gathers
 * the result; the check code, the output text and the boxes differ between interactive mode and
 * check mode. The layout, placement and progress fill helpers are tested as pure functions of
 * their numbers.
 */
#include "tests/updater/FakeUpdateRun.h"

#include "tools/updater/UpdaterLog.h"
#include "tools/updater/UpdaterMessageBox.h"
#include "tools/updater/UpdaterStrings.h"
#include "tools/updater/UpdaterWindowLayout.h"

#include "tests/support/ScopedWorkingDirectory.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using S = UpdaterState;

std::string ReadAll(std::FILE* file)
{
    // The file is flushed before the rewind, so everything the controller wrote is read back from
    // the start.
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[256];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    return text;
}

// Holds one controller's result: the check code, the output text, the steps taken, how often the
// end chose a program or a restart, and every box text shown.
struct Outcome {
    int code = -1;
    std::string output;
    int steps = 0;
    int programSet = 0;
    int restarts = 0;
    std::vector<std::wstring> boxes;
};

// Steps a controller over the run until it closes (at most 20 steps).
Outcome Drive(FakeUpdateRun& run, bool interactive)
{
    Outcome outcome;
    RecordingView view;
    RecordingRunEnd end;
    // The controller writes its hash lines to a temporary file, which ReadAll reads back.
    std::FILE* output = std::tmpfile();
    // The handler holds a reference to outcome, so it is cleared again before Drive returns.
    SetMessageBoxHandler([&outcome](const std::wstring& text, bool) { outcome.boxes.push_back(text); });
    UpdaterWindowController controller(&run, interactive, view, end, output);
    // The limit of 20 steps stops a controller that never closes from looping forever.
    while (!controller.IsClosed() && outcome.steps < 20) {
        controller.Step();
        ++outcome.steps;
    }
    SetMessageBoxHandler(nullptr);
    outcome.code = controller.GetCheckCode();
    outcome.output = ReadAll(output);
    std::fclose(output);
    outcome.programSet = end.programSet;
    outcome.restarts = end.restarts;
    // Every ending must close the view exactly once.
    EXPECT_EQ(view.closed, 1);
    return outcome;
}

class UpdaterWindowControllerTest : public ::testing::Test {
protected:
    void SetUp() override { LoadUpdaterStrings("en"); }
    TempDir dir;
    ScopedWorkingDirectory inside{dir.Path()};
};

} // namespace

TEST_F(UpdaterWindowControllerTest, CheckModeEndsAtTheFirstVerdict)
{
    struct Case {
        const char* name;
        std::vector<FakeUpdateRun::Step> steps;
        bool paketsNeeded;
        int code;
        std::string output;
        int steps_taken;
        int restarts;
    };
    const std::string hash = "0123456789abcdef0123456789abcdef";
    // In check mode the first verdict closes the controller. Up to date writes the hash and gives
    // 0, needed packages give 1, a new updater 5 and offline 3. Errors, downloads, a finished run
    // and a start give 2, and only a saved updater asks for a restart.
    const std::vector<Case> cases = {
        {"up to date", {{S::VersionFile}, {S::VersionFile}, {S::VersionKnown}}, false, 0, hash + "\n", 3, 0},
        {"packages needed", {{S::VersionFile}, {S::VersionKnown}}, true, 1, "", 2, 0},
        {"new updater", {{S::VersionFile}, {S::DownloadUpdater}}, false, 5, "", 2, 0},
        {"offline", {{S::VersionFile}, {S::Offline, true}}, false, 3, "", 2, 0},
        {"offline state", {{S::Offline}}, false, 3, "", 1, 0},
        {"stopped", {{S::VersionFile}, {S::Error, true}}, false, 2, "", 2, 0},
        {"error", {{S::Error}}, false, 2, "", 1, 0},
        {"done", {{S::VersionFile}, {S::Done}}, false, 2, "set versionhash " + hash + "\n", 2, 0},
        {"download", {{S::DownloadPaket}}, false, 2, "", 1, 0},
        {"saved", {{S::UpdaterSaved}}, false, 2, "", 1, 1},
        {"start", {{S::Start}}, false, 2, "", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUpdateRun run(c.steps);
        run.paketsNeeded = c.paketsNeeded;
        Outcome outcome = Drive(run, false);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.output, c.output);
        EXPECT_EQ(outcome.steps, c.steps_taken);
        EXPECT_EQ(outcome.restarts, c.restarts);
        EXPECT_EQ(outcome.programSet, 0);
        EXPECT_TRUE(outcome.boxes.empty());
    }
}

TEST_F(UpdaterWindowControllerTest, CheckModeLogsErrorsInsteadOfShowingThem)
{
    FakeUpdateRun run({{S::VersionFile}, {S::Error}});
    // The error text goes to the log under its title line, each step's state is logged as a
    // number, and no box is shown.
    run.errorText = L"no data decrypted";
    Outcome outcome = Drive(run, false);
    EXPECT_TRUE(outcome.boxes.empty());
    const std::string log = ReadFileBytes("updater.log");
    EXPECT_NE(log.find(" state 2\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" state 9\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Error\nno data decrypted\r\n"), std::string::npos) << log;
}

TEST_F(UpdaterWindowControllerTest, InteractiveRunsEndByStartingTheGame)
{
    struct Case {
        const char* name;
        std::vector<FakeUpdateRun::Step> steps;
        int code;
        std::string output;
        size_t boxes;
        int programSet;
        int restarts;
    };
    // Interactive runs take every step and end by choosing the game, except a saved updater, which
    // asks for a restart. Plain offline shows no box, while a stopped offline run or an error
    // shows the title and the error text.
    const std::vector<Case> cases = {
        {"installed",
         {{S::VersionFile}, {S::VersionKnown}, {S::DownloadPaket}, {S::PaketInstalled}, {S::DownloadPaket}, {S::Done}},
         2, "set versionhash 0123456789abcdef0123456789abcdef\n", 0, 1, 0},
        {"offline", {{S::VersionFile}, {S::Offline}}, 3, "", 0, 1, 0},
        {"stopped offline", {{S::VersionFile}, {S::Offline, true}}, 2, "", 1, 1, 0},
        {"error", {{S::VersionFile}, {S::Error}}, 2, "", 1, 1, 0},
        {"new updater", {{S::VersionFile}, {S::DownloadUpdater}, {S::DownloadUpdater}, {S::UpdaterSaved}}, 2, "", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUpdateRun run(c.steps);
        run.errorText = L"it broke";
        Outcome outcome = Drive(run, true);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.output, c.output);
        EXPECT_EQ(outcome.steps, static_cast<int>(c.steps.size()));
        ASSERT_EQ(outcome.boxes.size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(outcome.boxes[0], L"Error\nit broke");
        }
        EXPECT_EQ(outcome.programSet, c.programSet);
        EXPECT_EQ(outcome.restarts, c.restarts);
    }
}

TEST_F(UpdaterWindowControllerTest, StatusTextFollowsTheRun)
{
    FakeUpdateRun run({{S::VersionFile}, {S::VersionFile}, {S::VersionKnown}, {S::DownloadPaket}, {S::DownloadPaket}});
    RecordingView view;
    RecordingRunEnd end;
    UpdaterWindowController controller(&run, true, view, end, nullptr);
    controller.Step();
    EXPECT_EQ(view.status, L"Checking Version\n");
    run.updateNumber = 2;
    controller.Step();
    EXPECT_EQ(view.status, L"Checking Version\n2");
    controller.Step();
    // The third of five packages, 2 MB in all, this one 512 KB.
    run.hasDownloads = true;
    run.paketCount = 5;
    run.paketsDone = 2;
    run.totalBytes = 2048 * 1024;
    run.firstPaketSize = 512 * 1024;
    run.fileName = "install_3.gar";
    controller.Step();
    // With 2 of 5 packages done, the current one shows as 3, and 2048 × 1024 bytes show as 2048
    // KB.
    EXPECT_EQ(view.status, L"Pakets 5, 2048 KB\n3, install_3.gar, 512 KB");
    // Within one download the line stays as it is.
    run.paketsDone = 3;
    controller.Step();
    EXPECT_EQ(view.status, L"Pakets 5, 2048 KB\n3, install_3.gar, 512 KB");
    EXPECT_FALSE(controller.IsClosed());

    // Skip closes at once and chooses the game; a step after closing no longer runs the run, so
    // runs stays at the five steps taken before.
    controller.Skip();
    EXPECT_TRUE(controller.IsClosed());
    EXPECT_EQ(end.programSet, 1);
    EXPECT_EQ(view.closed, 1);
    controller.Step();
    EXPECT_EQ(run.runs, 5);
}

TEST_F(UpdaterWindowControllerTest, NewUpdaterShowsItsLine)
{
    FakeUpdateRun run({{S::VersionFile}, {S::DownloadUpdater}, {S::DownloadUpdater}});
    RecordingView view;
    RecordingRunEnd end;
    UpdaterWindowController controller(&run, true, view, end, nullptr);
    controller.Step();
    controller.Step();
    EXPECT_EQ(view.status, L"New Updater");
}

TEST_F(UpdaterWindowControllerTest, InfoTextChangesOncePerSecond)
{
    FakeUpdateRun run({{S::VersionFile}});
    RecordingView view;
    RecordingRunEnd end;
    UpdaterWindowController controller(&run, true, view, end, nullptr);
    // 7000 ms is second 7. At 7900 ms it is still second 7, so nothing is redrawn even though
    // bytes arrived; at 8000 ms the view is redrawn.
    run.elapsedMs = 7000;
    controller.Step();
    EXPECT_EQ(view.info, L"Remaining 0:07\n0 KB, 0 B/s");
    EXPECT_EQ(view.invalidated, 1);
    run.elapsedMs = 7900;
    run.receivedBytes = 5000;
    controller.Step();
    EXPECT_EQ(view.invalidated, 1);
    EXPECT_EQ(view.info, L"Remaining 0:07\n0 KB, 0 B/s");
    run.elapsedMs = 8000;
    controller.Step();
    EXPECT_EQ(view.invalidated, 2);
}

TEST_F(UpdaterWindowControllerTest, RemainingTimeAndRate)
{
    struct Case {
        int64_t seconds, total, received;
        const wchar_t* text;
    };
    // The rows with bytes received fit remaining = (total − received) × seconds / received,
    // rounded down, plus one second; for example 3000 × 30 / 1000 = 90 gives 1:31. The rate is
    // received / seconds, so 1000 / 30 shows as 33 B/s. 2500 B/s shows as 2 KB/s, while 1500 B/s
    // stays in bytes.
    const Case cases[] = {
        {30, 4000, 1000, L"Remaining 1:31\n0 KB, 33 B/s"},
        {7, 4000, 0, L"Remaining 0:07\n0 KB, 0 B/s"},
        {2, 100000, 3000, L"Remaining 1:05\n2 KB, 1500 B/s"},
        {2, 100000, 5000, L"Remaining 0:39\n4 KB, 2 KB/s"},
        {0, 100000, 5000, L"Remaining 0:01\n4 KB, 4 KB/s"},
        // A whole gigabyte at a slow rate: the product of seconds and bytes passes 32 bits.
        {3000, 1 << 30, 1 << 28, L"Remaining 150:01\n262144 KB, 87 KB/s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemainingTimeText(c.seconds, c.total, c.received), c.text) << c.seconds << " " << c.received;
}

TEST_F(UpdaterWindowControllerTest, AStepDoesNotNestInsideItsMessageBox)
{
    FakeUpdateRun run({{S::VersionFile}, {S::Error}});
    run.errorText = L"x";
    RecordingView view;
    RecordingRunEnd end;
    UpdaterWindowController controller(&run, true, view, end, nullptr);
    // A box lets further timer messages through while it is open.
    SetMessageBoxHandler([&controller](const std::wstring&, bool) { controller.Step(); });
    controller.Step();
    controller.Step();
    SetMessageBoxHandler(nullptr);
    EXPECT_EQ(run.runs, 2);
    EXPECT_TRUE(controller.IsClosed());
}

TEST(UpdaterWindowLayout, ElementsOfTheWindow)
{
    // For 320 × 160 a 10-pixel margin leaves 300 pixels; info and button split that with a
    // 10-pixel gap, (300 − 10) / 2 = 145 each, and the button starts at 10 + 145 + 10 = 165.
    const UpdaterWindowLayout layout = UpdaterWindowLayout::For(320, 160);
    EXPECT_EQ(layout.status, (UpdaterRect{10, 10, 300, 50}));
    EXPECT_EQ(layout.progress, (UpdaterRect{10, 60, 300, 30}));
    EXPECT_EQ(layout.info, (UpdaterRect{10, 120, 145, 30}));
    EXPECT_EQ(layout.button, (UpdaterRect{165, 120, 145, 30}));
}

TEST(UpdaterWindowLayout, PlacementInTheWorkArea)
{
    // (1920 − 320) / 2 = 800 and (1040 − 160) / 2 = 440; for 3840 the expected x is again 800,
    // which is (3840 / 2 − 320) / 2.
    EXPECT_EQ(PlaceUpdaterWindow(UpdaterRect{0, 0, 1920, 1040}), (UpdaterRect{800, 440, 320, 160}));
    // Two screens side by side: centred on the first.
    EXPECT_EQ(PlaceUpdaterWindow(UpdaterRect{0, 0, 3840, 1080}), (UpdaterRect{800, 460, 320, 160}));
    // The area's own origin is not added.
    EXPECT_EQ(PlaceUpdaterWindow(UpdaterRect{100, 50, 1000, 800}), (UpdaterRect{340, 320, 320, 160}));
    // No work area gives no placement.
    EXPECT_FALSE(PlaceUpdaterWindow(std::nullopt).has_value());
}

TEST(UpdaterWindowLayout, ProgressFill)
{
    // The expected fill is width × received / total, kept within 0 and width: 100 × 250 / 1000 =
    // 25. A zero or negative total or a negative received value gives 0, and 5000 of 1000 stops at
    // 100.
    EXPECT_EQ(ProgressFillWidth(296, 0, 10), 0);
    EXPECT_EQ(ProgressFillWidth(296, -5, 10), 0);
    EXPECT_EQ(ProgressFillWidth(100, 1000, 250), 25);
    EXPECT_EQ(ProgressFillWidth(100, 1000, 5000), 100);
    EXPECT_EQ(ProgressFillWidth(100, 1000, -3), 0);
    // 296 × 1e9 does not fit in 32 bits, yet the result must be 148; 296 × 500000 / 2e9 rounds
    // down to 0.
    EXPECT_EQ(ProgressFillWidth(296, 2000000000, 1000000000), 148);
    EXPECT_EQ(ProgressFillWidth(296, 2000000000, 500000), 0);
}
