/*
 * Tests HueToColor over the whole hue wheel, including wrap-around and non-finite hues, and the
 * equipment colour chart. AvatarResources reads the chart from textures/skier/equipcolors.jpg
 * under a temporary folder, where the fixture writes small PNG images. ReadEquipColor and
 * IsUsableEquipChart are also tested directly on images in memory.
 */
#include "game/app/AvatarColors.h"
#include "game/app/AvatarResources.h"
#include "platform/foundation/math/Math.h"
#include "platform/image/PngWriter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

namespace {

void ExpectColourNear(const ColorRGBA& actual, const ColorRGBA& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
    // Alpha is checked against the expected value but not for finiteness. NaN in r, g or b would
    // already fail EXPECT_NEAR, and this line also rejects infinities.
    EXPECT_TRUE(std::isfinite(actual.r) && std::isfinite(actual.g) && std::isfinite(actual.b));
}

TEST(AvatarColorsTest, HuesGoRoundTheColourWheel)
{
    const float pi = Math::PI;
    struct Case {
        const char* what;
        float hue;
        ColorRGBA expected;
    };
    // Hues are radians and wrap by whole turns: -π and -3π land on π (cyan). NaN and both
    // infinities give red, the colour of 0.
    const Case cases[] = {
        {"0 is red", 0.0f, {1, 0, 0, 0.5f}},
        {"pi / 3 is yellow", pi / 3.0f, {1, 1, 0, 0.5f}},
        {"pi is cyan", pi, {0, 1, 1, 0.5f}},
        {"5 pi / 3 is magenta", 5.0f * pi / 3.0f, {1, 0, 1, 0.5f}},
        {"2 pi is red again", Math::TWO_PI, {1, 0, 0, 0.5f}},
        {"the float below 2 pi ends the last sector", std::nextafter(Math::TWO_PI, 0.0f), {1, 0, 0, 0.5f}},
        {"-pi is a whole turn up: cyan", -pi, {0, 1, 1, 0.5f}},
        {"-3 pi is cyan too", -3.0f * pi, {0, 1, 1, 0.5f}},
        {"a tiny negative hue is just below red", -1e-7f, {1, 0, 0, 0.5f}},
        {"NaN counts as 0", std::numeric_limits<float>::quiet_NaN(), {1, 0, 0, 0.5f}},
        {"infinity counts as 0", std::numeric_limits<float>::infinity(), {1, 0, 0, 0.5f}},
        {"minus infinity counts as 0", -std::numeric_limits<float>::infinity(), {1, 0, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectColourNear(HueToColor(c.hue, 0.5f), c.expected, 1e-5f);
    }
}

// The chart is 3 x 2 pixels, each of its own colour: (10 x, 100 y, 7) at column x, row y.
class EquipColorTest : public ::testing::Test {
protected:
    void WriteChart(int channels)
    {
        // The picture is PNG data stored under the .jpg name that the resources look for.
        std::filesystem::create_directories(dir.Path() / "textures" / "skier");
        std::vector<unsigned char> pixels;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < channels; ++c)
                    pixels.push_back(static_cast<unsigned char>(c == 0 ? 10 * x : c == 1 ? 100 * y : 7));
        ASSERT_TRUE(WritePng(dir.File("textures/skier/equipcolors.jpg").c_str(), 3, 2, channels, pixels.data()));
    }
    // Example: Chart(2, 1) is (20/255, 100/255, 7/255, 1). Alpha is expected to be 1 even for the
    // four-channel chart.
    static ColorRGBA Chart(int x, int y) { return {10.0f * x / 255.0f, 100.0f * y / 255.0f, 7.0f / 255.0f, 1.0f}; }

    TempDir dir;
    AvatarResources resources{PlainFileReader(dir.Path().string().c_str())};
};

TEST_F(EquipColorTest, TheTuningPicksAPixelOfTheChart)
{
    WriteChart(3);
    struct Case {
        const char* what;
        SkiTuning tuning;
        ColorRGBA expected;
    };
    // From the case names: the first value is grip, the second carve, the third speed. A value
    // above 100 or below 0 gives black rather than a clamped pixel.
    const Case cases[] = {
        {"carve 100: last column, last row", {0, 100, 0}, Chart(2, 1)},
        {"all zeros count as carve 100", {0, 0, 0}, Chart(2, 1)},
        {"speed 100 and grip 100: first column, first row", {100, 0, 100}, Chart(0, 0)},
        {"even carve and speed: the middle column", {50, 50, 50}, Chart(1, 0)},
        {"carve 101 is black", {0, 101, 0}, ColorRGBA::Black()},
        {"grip -1 is black", {-1, 50, 50}, ColorRGBA::Black()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectColourNear(resources.GetEquipColor(c.tuning), c.expected);
    }
}

TEST_F(EquipColorTest, AMissingOrGreyChartIsWhiteAndTriedAgain)
{
    LogCapture log;
    // Missing file: white, and the file name is logged.
    ExpectColourNear(resources.GetEquipColor({0, 100, 0}), ColorRGBA::White());
    EXPECT_TRUE(log.Contains(L"textures/skier/equipcolors.jpg"));
    WriteChart(1);
    // A one-channel chart is refused as well, so the four-channel chart written next is read on
    // the following call.
    ExpectColourNear(resources.GetEquipColor({0, 100, 0}), ColorRGBA::White());
    EXPECT_TRUE(log.Contains(L"has no pixels of 3 bytes or more"));
    WriteChart(4);
    ExpectColourNear(resources.GetEquipColor({0, 100, 0}), Chart(2, 1));
    // Once loaded the chart stays.
    std::filesystem::remove(dir.File("textures/skier/equipcolors.jpg"));
    // After a successful load the chart is kept in memory, so removing the file changes nothing.
    ExpectColourNear(resources.GetEquipColor({100, 0, 100}), Chart(0, 0));
}

TEST(EquipChartTest, ReadingNeedsPixelsOfThreeBytes)
{
    ExpectColourNear(ReadEquipColor(nullptr, {0, 100, 0}), ColorRGBA::White());
    const Image empty(Image::RGB888, 0, 0, 1);
    EXPECT_FALSE(IsUsableEquipChart(&empty));
    const Image grey(Image::L8, 4, 4, 1);
    EXPECT_FALSE(IsUsableEquipChart(&grey));
    ExpectColourNear(ReadEquipColor(&grey, {0, 100, 0}), ColorRGBA::White());
    // Against the same unusable chart, an in-range tuning gives white and a speed of 200 gives
    // black: the range check comes before the chart check.
    ExpectColourNear(ReadEquipColor(&grey, {0, 100, 200}), ColorRGBA::Black());
}

} // namespace
