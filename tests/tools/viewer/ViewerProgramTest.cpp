#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/scene/Node.h"
#include "platform/image/ImageLoader.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string errors; // what the program wrote to standard error
};

// The viewer as a child process on a video driver (SDL's choice when null) and X display, its
// standard error on a pipe.
class ViewerProcess {
public:
    ViewerProcess(const std::vector<std::string>& arguments, const char* videoDriver, const std::string& xDisplay)
    {
        if (videoDriver)
            setenv("SDL_VIDEODRIVER", videoDriver, 1);
        else
            unsetenv("SDL_VIDEODRIVER");
        if (xDisplay.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", xDisplay.c_str(), 1);
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::vector<std::string> all = {SKIRACE_VIEWER};
        all.insert(all.end(), arguments.begin(), arguments.end());
        mChild = StartProcess(all, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        mErrors = fds[0];
    }
    ~ViewerProcess()
    {
        if (mChild > 0) {
            kill(mChild, SIGKILL);
            Wait();
        }
        if (mErrors >= 0)
            close(mErrors);
    }

    // Reads standard error until text has appeared (true) or the program closed it or the time
    // ran out (false).
    bool WaitForText(const std::string& text, std::chrono::seconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (mOutcome.errors.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd wait{mErrors, POLLIN, 0};
            if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0 || !ReadSome())
                return false;
        }
        return true;
    }
    void Signal(int signal) { kill(mChild, signal); }
    // Reads standard error to its end and waits for the exit.
    const Outcome& Finish()
    {
        while (ReadSome()) {
        }
        Wait();
        return mOutcome;
    }

private:
    bool ReadSome()
    {
        char buffer[4096];
        const ssize_t got = mErrors < 0 ? 0 : read(mErrors, buffer, sizeof buffer);
        if (got > 0)
            mOutcome.errors.append(buffer, static_cast<size_t>(got));
        return got > 0;
    }
    void Wait()
    {
        int status = 0;
        if (mChild > 0 && waitpid(mChild, &status, 0) == mChild && WIFEXITED(status))
            mOutcome.exitCode = WEXITSTATUS(status);
        mChild = -1;
    }

    pid_t mChild = -1;
    int mErrors = -1;
    Outcome mOutcome;
};

// Headless: SDL's offscreen driver, even where a display is there.
Outcome RunViewer(const std::vector<std::string>& arguments)
{
    return ViewerProcess(arguments, "offscreen", "").Finish();
}

TEST(ViewerProgram, DrawsTheDemoSceneHeadlessIntoTheSamePicture)
{
    constexpr int kWidth = 160, kHeight = 120;
    TempDir dir;
    std::vector<ImagePtr> pictures;
    for (const char* name : {"first.png", "second.png"}) {
        const Outcome run = RunViewer({"-width", std::to_string(kWidth), "-height", std::to_string(kHeight),
                                       "-frames", "3", "-save", dir.File(name)});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        ImagePtr picture = ImageLoader::Load(PlainFileReader(dir.Path().string()), name);
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->GetFormat(), Image::RGB888);
        ASSERT_EQ(picture->GetWidth(), kWidth);
        ASSERT_EQ(picture->GetHeight(), kHeight);
        pictures.push_back(picture);
    }
    const unsigned char* pixels = pictures[0]->GetData();
    int background = 0, blueCells = 0, box = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const int r = pixels[i * 3], g = pixels[i * 3 + 1], b = pixels[i * 3 + 2];
        background += r == 0 && g == 0 && b == 0;
        blueCells += b - r > 40 && b > g;
        box += r - b > 60;
    }
    // The default scene is the demo: snow with its blue checker cells and the orange box, seen
    // from the scene's camera over a black background.
    EXPECT_LT(background, kWidth * kHeight / 2);
    EXPECT_GT(blueCells, kWidth * kHeight / 10);
    EXPECT_GT(box, 50);
    const size_t bytes = pictures[0]->GetDataSize();
    ASSERT_EQ(pictures[1]->GetDataSize(), bytes);
    EXPECT_TRUE(std::equal(pixels, pixels + bytes, pictures[1]->GetData()));
}

// The generated track and the developer modes' ground hold the game's curves besides the scene:
// the viewer reads them and draws the snow from the scene's own camera.
TEST(ViewerProgram, DrawsTheGeneratedTrackAndGroundHeadless)
{
    constexpr int kWidth = 160, kHeight = 120;
    TempDir dir;
    for (const char* scene : {"scene/demo/demo.wmof", "scene/gro/gro.wmof"}) {
        SCOPED_TRACE(scene);
        const Outcome run = RunViewer({"-width", std::to_string(kWidth), "-height", std::to_string(kHeight), "-frames", "2",
                                       "-save", dir.File("frame.png"), scene});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        ImagePtr picture = ImageLoader::Load(PlainFileReader(dir.Path().string()), "frame.png");
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->GetWidth(), kWidth);
        const unsigned char* pixels = picture->GetData();
        int snow = 0;
        for (int i = 0; i < kWidth * kHeight; ++i)
            snow += pixels[i * 3] > 180 && pixels[i * 3 + 1] > 180 && pixels[i * 3 + 2] > 180;
        EXPECT_GT(snow, kWidth * kHeight / 3);
    }
}

TEST(ViewerProgram, RefusesWhatItCannotShowWithOneClearLine)
{
    Du3::Main::Initialize();
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "scene");
    WriteFileBytes(dir.File("scene/broken.wmof"), "not an object stream at all");
    {
        // A scene without a camera.
        Du3::Pointer<Du3::Node> scene = new Du3::Node;
        Du3::Stream stream;
        stream.Insert(scene);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(stream.Save(bytes));
        WriteFileBytes(dir.File("scene/empty.wmof"), std::string(bytes.begin(), bytes.end()));
    }
    const std::string data = dir.Path().string();
    const std::string png = dir.File("frame.png");
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string line;
    };
    const Case cases[] = {
        {{"-data", data, "-save", png, "scene/missing.wmof"}, 1, "could not open file 'scene/missing.wmof' in '" + data + "'\n"},
        {{"-data", data, "-save", png, "scene/broken.wmof"}, 1, "could not load scene file 'scene/broken.wmof'\n"},
        {{"-data", data, "-save", png, "scene/empty"}, 1, "scene file 'scene/empty.wmof' holds no camera\n"},
        // Headless there is no window to close: only a counted run or a saved frame makes sense.
        {{}, 1, "no window to show the scene in: give -frames or -save\n"},
        {{"-frames", "0", "-save", png}, 2, "bad argument '-frames'\n"},
        {{"-save", png, "-frames"}, 2, "bad argument '-frames'\n"},
        {{"-data", data, "scene/missing", "scene/empty"}, 2, "bad argument 'scene/empty'\n"},
    };
    for (const Case& c : cases) {
        const Outcome run = RunViewer(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.line;
        EXPECT_NE(run.errors.find(c.line), std::string::npos) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(png)) << c.line;
    }
    // A missing file is told in exactly that one line.
    EXPECT_EQ(RunViewer({"-data", data, "scene/missing.wmof"}).errors, cases[0].line);
}

// The usage names the ranges the values must lie in; asked for, it is no error.
TEST(ViewerProgram, TellsItsUsage)
{
    const Outcome help = RunViewer({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.errors, "");
    for (const char* value : {"15", "8193"}) {
        const Outcome bad = RunViewer({"-width", value});
        EXPECT_EQ(bad.exitCode, 2);
        EXPECT_NE(bad.errors.find("bad argument '-width'"), std::string::npos) << bad.errors;
        EXPECT_NE(bad.errors.find("each 16 to 8192"), std::string::npos) << bad.errors;
        EXPECT_NE(bad.errors.find("-frames N (1 to 1,000,000)"), std::string::npos) << bad.errors;
    }
}

// Where no display is to be had and no video driver was asked for, the run goes on headless and
// says so in its own words; no other library's "error" about the missing runtime folder of a
// Wayland session reaches the output.
TEST(ViewerProgram, GoesOnHeadlessWithoutADisplayAndSaysSo)
{
    TempDir dir;
    const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
    const std::string kept = runtimeFolder ? runtimeFolder : "";
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("WAYLAND_DISPLAY");
    const Outcome run = ViewerProcess({"-width", "32", "-height", "32", "-frames", "1", "-save", dir.File("shot.png")},
                                      nullptr, "")
                            .Finish();
    if (runtimeFolder)
        setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("no display to open a window on: drawing headless\n"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("XDG_RUNTIME_DIR"), std::string::npos) << run.errors;
    EXPECT_TRUE(std::filesystem::exists(dir.File("shot.png")));
}

// The saved frame goes through a temporary file of its own: a link planted under the name
// "FILE.tmp" is not written through.
TEST(ViewerProgram, SavesTheFrameWithoutWritingThroughALinkBesideIt)
{
    TempDir dir;
    WriteFileBytes(dir.File("victim.txt"), "keep me");
    std::filesystem::create_symlink("victim.txt", dir.File("shot.png.tmp"));
    const Outcome run = RunViewer({"-width", "32", "-height", "32", "-frames", "1", "-save", dir.File("shot.png")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(ReadFileBytes(dir.File("victim.txt")), "keep me");
    EXPECT_NE(ImageLoader::Load(PlainFileReader(dir.Path().string()), "shot.png"), nullptr);
}

// xdotool's commands for the viewer's window (inWindow) or for the server alone.
bool RunXdotool(const std::string& xDisplay, std::vector<std::string> arguments, bool inWindow = true)
{
    return ::RunXdotool(xDisplay, std::move(arguments), inWindow ? "SkiRace scene viewer" : "");
}

TEST(ViewerProgram, ShowsTheSceneInAWindowFlownByTheKeysUntilClosed)
{
    if (!OnPath("Xvfb") || !OnPath("xdotool"))
        GTEST_SKIP() << "no Xvfb or no xdotool to open a window and press keys with";
    XServer server;
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start";
    TempDir dir;
    const std::vector<std::string> size = {"-width", "160", "-height", "120"};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), size.begin(), size.end());
        return more;
    };
    // Only the surface differs: the window's frames are the offscreen ones.
    const Outcome windowRun = ViewerProcess(with({"-frames", "3", "-save", dir.File("window.png")}), "x11", server.GetDisplay()).Finish();
    ASSERT_EQ(windowRun.exitCode, 0) << windowRun.errors;
    ASSERT_EQ(RunViewer(with({"-frames", "3", "-save", dir.File("headless.png")})).exitCode, 0);
    const std::string headless = ReadFileBytes(dir.File("headless.png"));
    ASSERT_FALSE(headless.empty());
    EXPECT_TRUE(ReadFileBytes(dir.File("window.png")) == headless);

    ASSERT_TRUE(RunXdotool(server.GetDisplay(), {"version"}, false)) << "xdotool does not run";
    // Without a frame count it draws until Escape; untouched, the view stays the scene camera's.
    {
        ViewerProcess shown(with({"-save", dir.File("still.png")}), "x11", server.GetDisplay());
        ASSERT_TRUE(shown.WaitForText("in a window", std::chrono::seconds(60)));
        EXPECT_TRUE(RunXdotool(server.GetDisplay(), {"key", "Escape"}));
        const Outcome& closed = shown.Finish();
        EXPECT_EQ(closed.exitCode, 0) << closed.errors;
        EXPECT_NE(closed.errors.find("showing 'scene/patch/patch.wmof' in a window"), std::string::npos) << closed.errors;
        EXPECT_TRUE(ReadFileBytes(dir.File("still.png")) == headless);
    }
    // Holding 'w' flies the free camera forward: the key stays down until the viewer tells that a
    // frame from the free camera is out (drawn after a move). A quit request (what the window's
    // close button sends; SDL turns SIGTERM into the same event) ends the run like Escape.
    {
        ViewerProcess shown(with({"-save", dir.File("flown.png")}), "x11", server.GetDisplay());
        ASSERT_TRUE(shown.WaitForText("in a window", std::chrono::seconds(60)));
        EXPECT_TRUE(RunXdotool(server.GetDisplay(), {"keydown", "w"}));
        EXPECT_TRUE(shown.WaitForText("flying the free camera", std::chrono::seconds(120)));
        EXPECT_TRUE(RunXdotool(server.GetDisplay(), {"keyup", "w"}));
        shown.Signal(SIGTERM);
        const Outcome& closed = shown.Finish();
        EXPECT_EQ(closed.exitCode, 0) << closed.errors;
        const std::string flown = ReadFileBytes(dir.File("flown.png"));
        EXPECT_FALSE(flown.empty());
        EXPECT_TRUE(flown != headless);
    }
}

} // namespace
