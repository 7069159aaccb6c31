// The scene viewer: shows one scene file of a data folder in a window, or draws a number of frames
// (also headless) and saves the last one as a PNG.
#include "runtime/Logger.h"
#include "tools/content/DemoScene.h"
#include "tools/viewer/ConsoleLogger.h"
#include "tools/viewer/SceneViewer.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The defaults named are the demo scene file and the build's data folder.
void PrintUsage(FILE* out)
{
    std::fprintf(out,
                 "usage: skirace_viewer [-data FOLDER] [-width N] [-height N] [-frames N] [-save FILE.png] [SCENE]\n"
                 "  SCENE is a file of the data folder (default %s in %s).\n"
                 "  -width N, -height N: the picture's size, each 16 to 8192 (default 1024 x 768).\n"
                 "  -frames N (1 to 1,000,000) draws N frames and exits; -save writes the last frame drawn as\n"
                 "  a PNG (headless without -frames: one frame).\n"
                 "  In the window: arrows or w a s d, q e, Shift and a drag with the left button fly the\n"
                 "  camera; Escape ends.\n",
                 DemoScene::kSceneFile, SKIRACE_BUILD_DATA_DIR);
}

// The whole text must be a number in [low, high]. "12x" stops before 'x' and "" reads nothing, so
// both are refused; on refusal `value` keeps what it had.
bool ReadNumber(const char* text, int low, int high, int& value)
{
    const char* end = text + std::strlen(text);
    int number = 0;
    const auto [stop, error] = std::from_chars(text, end, number);
    if (error != std::errc() || stop != end || number < low || number > high)
        return false;
    value = number;
    return true;
}

constexpr int kSettingsRead = -1;
constexpr int kHelpShown = 0;
constexpr int kBadArgument = 2;

// kSettingsRead, or the exit code after the usage was printed: kHelpShown for "-help" (or "--help"),
// kBadArgument for an unknown option, a missing or bad value, or a second scene file.
int ReadSettings(int argc, char** argv, ViewerSettings& settings)
{
    settings.dataFolder = SKIRACE_BUILD_DATA_DIR;
    settings.sceneFile = DemoScene::kSceneFile;
    bool sceneGiven = false;
    // Each option takes the next argument as its value, which the ++i below skips; a scene name
    // skips that step.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // The last argument has no value, so an option there falls to the refusal, as does an
        // empty -save value.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool good = true;
        if (option == "-help" || option == "--help") {
            PrintUsage(stdout);
            return kHelpShown;
        } else if (option == "-data" && value) {
            settings.dataFolder = value;
        } else if (option == "-width" && value) {
            good = ReadNumber(value, 16, 8192, settings.width);
        } else if (option == "-height" && value) {
            good = ReadNumber(value, 16, 8192, settings.height);
        } else if (option == "-frames" && value) {
            good = ReadNumber(value, 1, 1000000, settings.frames);
        } else if (option == "-save" && value && *value) {
            settings.pngFile = value;
        } else if (!option.empty() && option[0] != '-' && !sceneGiven) {
            settings.sceneFile = String(option);
            sceneGiven = true;
            continue;
        } else {
            good = false;
        }
        if (!good) {
            std::fprintf(stderr, "skirace_viewer: bad argument '%s'\n", option.c_str());
            PrintUsage(stderr);
            return kBadArgument;
        }
        ++i;
    }
    return kSettingsRead;
}

} // namespace

int main(int argc, char** argv)
{
    ViewerSettings settings;
    // Settings are read before the logger is set, so usage and argument errors go straight to
    // their streams.
    if (const int exitCode = ReadSettings(argc, argv, settings); exitCode != kSettingsRead)
        return exitCode;
    ConsoleLogger logger;
    SetProcessLogger(&logger);
    // 1 stays when the load fails; Load has already logged why.
    int result = 1;
    {
        SceneViewer viewer;
        if (viewer.Load(settings))
            result = viewer.Run();
    }
    SetProcessLogger(nullptr);
    return result;
}
