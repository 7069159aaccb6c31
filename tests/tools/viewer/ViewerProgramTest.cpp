#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/scene/Node.h"
#include "platform/image/ImageLoader.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs the viewer headless (SDL's offscreen driver even where a display is there) and collects
// its standard error.
Outcome RunViewer(const std::vector<std::string>& arguments)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Outcome outcome;
    int fds[2];
    if (pipe(fds) != 0)
        return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<std::string> all = {SKIRACE_VIEWER};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buffer[4096];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        outcome.errors.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    return outcome;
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
    EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + bytes),
              std::vector<unsigned char>(pictures[1]->GetData(), pictures[1]->GetData() + bytes));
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
        {{"-data", data, "-save", png, "scene/missing.wmof"}, 1, "could not open file 'scene/missing.wmof'\n"},
        {{"-data", data, "-save", png, "scene/broken.wmof"}, 1, "could not load scene file 'scene/broken.wmof'\n"},
        {{"-data", data, "-save", png, "scene/empty"}, 1, "scene file 'scene/empty.wmof' holds no camera\n"},
        // Headless there is no window to close: only a counted run makes sense.
        {{}, 1, "no window to show the scene in: give -frames\n"},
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

} // namespace
