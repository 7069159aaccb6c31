// The bone, eco and shader test modes and the missing-file handling of all four, through the game
// with "-initialmode" in this process, on the generated content.
#include "game/menu/BoneTestMode.h"
#include "game/menu/EcoTestMode.h"
#include "game/menu/PhysicsTestMode.h"
#include "game/menu/ShaderTestMode.h"
#include "platform/engine/KeyEvent.h"
#include "platform/engine/KroSystem.h"
#include "platform/foundation/scene/Animation.h"
#include "tests/game/menu/DeveloperModeFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The texts of the captured log lines (after "time|category|"), in order.
std::vector<std::string> Texts(const LogCapture& log)
{
    std::vector<std::string> texts;
    for (const std::wstring& line : log.Lines()) {
        const size_t first = line.find(L'|');
        const size_t second = first == std::wstring::npos ? first : line.find(L'|', first + 1);
        std::wstring text = second == std::wstring::npos ? line : line.substr(second + 1);
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
            text.pop_back();
        texts.emplace_back(text.begin(), text.end());
    }
    return texts;
}

int CountHolding(const std::vector<std::string>& texts, const std::string& part)
{
    int count = 0;
    for (const std::string& text : texts)
        count += text.find(part) != std::string::npos;
    return count;
}

std::vector<std::string> FpsLines(const LogCapture& log)
{
    std::vector<std::string> lines;
    for (const std::string& text : Texts(log))
        if (text.rfind("fps: ", 0) == 0)
            lines.push_back(text);
    return lines;
}

TEST(ShaderTestMode, ReportsTheUpdatesOfEachSecondOnceTheApplicationTimePassesTheNextWholeSecond)
{
    LogCapture log;
    DeveloperModeRun run("shadertestmode");
    run.Run().GetClock().mTime = 0.0;
    ASSERT_TRUE(run.Run().Start());
    ASSERT_NE(run.Mode<ShaderTestMode>(), nullptr);
    // Frames of a quarter second: at 1.0 the time has not passed 1 yet; 1.25 reports the four
    // updates before it, then each further second once its time has passed.
    std::vector<size_t> linesAfterFrame;
    for (int frame = 1; frame <= 13; ++frame) {
        ASSERT_TRUE(run.Run().Frame(0.25));
        linesAfterFrame.push_back(FpsLines(log).size());
    }
    EXPECT_EQ(linesAfterFrame, (std::vector<size_t>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3}));
    EXPECT_EQ(FpsLines(log), (std::vector<std::string>{"fps: 4", "fps: 4", "fps: 4"}));
    EXPECT_EQ(CountHolding(Texts(log), "TestMode"), 0);
}

TEST(ShaderTestMode, ItsFirstUpdatePastOneSecondReportsNoEarlierUpdate)
{
    LogCapture log;
    DeveloperModeRun run("shadertestmode");
    run.Run().GetClock().mTime = 5.0;
    ASSERT_TRUE(run.Run().Start());
    ASSERT_TRUE(run.Run().Frame(0.25));
    EXPECT_EQ(FpsLines(log), (std::vector<std::string>{"fps: 0"}));
    // The next line once 6 s have passed (at 6.25): the updates at 5.25, 5.5, 5.75 and 6.0.
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_TRUE(run.Run().Frame(0.25));
    EXPECT_EQ(FpsLines(log).size(), 1u);
    ASSERT_TRUE(run.Run().Frame(0.25));
    EXPECT_EQ(FpsLines(log), (std::vector<std::string>{"fps: 0", "fps: 4"}));
}

TEST(BoneTestMode, RegistersTheThreeFallsAndKeysNeverMoveItsCamera)
{
    LogCapture log;
    DeveloperModeRun run("bonetestmode");
    ASSERT_TRUE(run.Run().Start());
    ASSERT_TRUE(run.Frames(1));
    auto* mode = run.Mode<BoneTestMode>();
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(mode->GetMixer(), nullptr);
    ASSERT_EQ(mode->GetMixer()->GetNumAnimations(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mode->GetMixer()->GetAnimation(i)->GetName(), String("ani_biker_down" + std::to_string(i + 1)));

    // Every key the engine has, pressed and released, with frames between.
    for (int key : {0, 2, 3, 12, 13, 14, 15, 16, 17, 18, 28, 30, 31, 37, int('a'), int('q'), int('w'), int('e')}) {
        run.Run().GetSystem().PostEvent(std::make_unique<KeyEvent>(0, key, wchar_t(0), true));
        ASSERT_TRUE(run.Frames(2));
        run.Run().GetSystem().PostEvent(std::make_unique<KeyEvent>(0, key, wchar_t(0), false));
        ASSERT_TRUE(run.Frames(1));
    }
    Du3::Camera* camera = mode->GetCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetLocation(), Vector3(0.0f, 0.2f, 10.0f));
    EXPECT_EQ(camera->GetDVector(), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(camera->GetUVector(), Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(camera->GetRVector(), Vector3(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(CountHolding(Texts(log), "TestMode"), 0);
}

struct MissingCase {
    const char* mode;
    // A generated file left out, or (with an object name) kept with that object renamed.
    const char* file;
    const char* object;
    // The name the one error line holds.
    const char* named;
    // Whether the mode still shows its ground, and its skier's debug drawing in the sky.
    bool sceneShown;
    bool skierShown;
};

TEST(DeveloperModes, AMissingFileOrObjectIsOneErrorLineAndTheFramesGoOn)
{
    const MissingCase cases[] = {
        {"bonetestmode", "scene/bike.wmof", nullptr, "scene/bike", false, false},
        {"bonetestmode", "scene/bike.wmof", "bkn_c", "bkn_c", false, false},
        {"ecotestmode", "scene/gro/gro.wmof", nullptr, "scene/gro/gro", false, false},
        {"shadertestmode", "scene/gro/gro.wmof", nullptr, "scene/gro/gro", false, false},
        {"shadertestmode", "scene/gro/gro.wmof", "trackShape", "trackShape", false, false},
        {"physicstestmode", "scene/gro/gro.wmof", nullptr, "scene/gro/gro", false, false},
        {"physicstestmode", "scene/gro/gro.wmof", "trackShape", "trackShape", false, false},
        {"physicstestmode", "scene/gro/gro.wmof", "finish_curveShape1", "finish_curveShape1", true, true},
        {"physicstestmode", "scene/skier/skier.wmof", nullptr, "scene/skier/skier", true, false},
        {"physicstestmode", "scene/skier/skier.wmof", "bkn_c", "bkn_c", true, false},
    };
    for (const MissingCase& c : cases) {
        const std::string what = std::string(c.mode) + " " + c.file + " " + (c.object ? c.object : "");
        LogCapture log;
        std::vector<std::string> leftOut;
        if (!c.object)
            leftOut.push_back(c.file);
        DeveloperModeRun run(c.mode, leftOut);
        if (c.object)
            run.Installation().Write(c.file, DeveloperModeRun::WithoutObject(c.file, c.object));
        ASSERT_TRUE(run.Run().Start()) << what;
        ASSERT_TRUE(run.Frames(10)) << what;
        const std::vector<std::string> texts = Texts(log);
        EXPECT_EQ(CountHolding(texts, c.named), 1) << what;
        EXPECT_EQ(CountHolding(texts, "TestMode"), 1) << what;
        // The background at the top but for the skier's debug drawing; the ground below only
        // where the scene is shown.
        const int sky = run.Drawn(0, 0, DeveloperModeRun::kWidth, 100);
        if (c.skierShown)
            EXPECT_GT(sky, 0) << what;
        else
            EXPECT_EQ(sky, 0) << what;
        const int ground = run.Drawn(0, 200, DeveloperModeRun::kWidth, DeveloperModeRun::kHeight);
        if (c.sceneShown)
            EXPECT_GT(ground, 0) << what;
        else
            EXPECT_EQ(ground, 0) << what;
    }
}

} // namespace
