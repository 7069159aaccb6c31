/*
 * Tests FeatureMap, built either from an in-memory grey image with a world size and offset, or
 * from a PNG file laid over a mesh's world rectangle. Lookups map x to columns and z to rows, 10
 * units per texel here, and answer 0 outside the rectangle, for a NaN coordinate or for a map that
 * failed to load. SamplePosition fails until CalculateDistribution has run, then draws points in
 * proportion to the grey levels.
 */
#include "platform/effects/FeatureMap.h"

#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/image/PngWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// A 4 x 2 grey picture: row 0 = 0, 50, 100, 150; row 1 = 200, 250, 0, 128.
const std::vector<unsigned char> kGrey = {0, 50, 100, 150, 200, 250, 0, 128};

// Builds a new image on each call, so every map gets its own.
ImagePtr GreyImage()
{
    auto image = std::make_shared<Image>(Image::L8, 4, 2, 1);
    image->SetData(0, kGrey);
    return image;
}

} // namespace

TEST(FeatureMapTest, AnswersTexelsInsideAndZeroOutside)
{
    // x from 10 to 50 (10 per column), z from -20 to 0 (10 per row).
    FeatureMap map(GreyImage(), Vector2(40.0f, 20.0f), Vector2(10.0f, -20.0f));
    ASSERT_TRUE(map.IsValid());
    struct Case {
        float x, z;
        int value;
    } cases[] = {
        {10.0f, -20.0f, 0},   {25.0f, -15.0f, 50}, {49.9f, -10.1f, 150}, {10.0f, -10.0f, 200},
        {45.0f, -0.01f, 128}, {9.99f, -15.0f, 0},  {50.0f, -15.0f, 0},   {25.0f, 0.0f, 0},
        {25.0f, -20.5f, 0},
    };
    // Lower edges belong to a texel and upper edges do not: (10, -10) reads row 1 (200), while x =
    // 50 and z = 0 fall outside and give 0.
    for (const Case& c : cases)
        EXPECT_EQ(map.GetFeature(c.x, c.z), c.value) << c.x << ", " << c.z;
    EXPECT_EQ(map.GetFeature(std::nanf(""), -15.0f), 0);
}

TEST(FeatureMapTest, ReadsThePictureOverTheMeshRectangle)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "textures");
    ASSERT_TRUE(WritePng(dir.File("textures/map.png").c_str(), 4, 2, 1, kGrey.data()));
    FileIO files(dir.Path().string(), FileIO::DataFiles::Plain);

    // The vertices span x 0..4 and z 0..2. Scaled by 10 and moved by (100, 0, 200), they give the
    // rectangle x 100..140, z 200..220, and their heights play no part.
    Du3::Pointer<Du3::TriMesh> mesh = new Du3::TriMesh(
        new Du3::Vector3Array({Vector3(0, 0, 0), Vector3(4, 1, 0), Vector3(4, 0, 2), Vector3(0, 3, 2)}),
        new Du3::IntArray({0, 1, 2, 0, 2, 3}));
    mesh->SetLocalTranslate(Vector3(100.0f, 0.0f, 200.0f));
    mesh->SetLocalScale(10.0f);
    mesh->UpdateGS();

    FeatureMap map("textures/map.png", files, mesh);
    ASSERT_TRUE(map.IsValid());
    EXPECT_EQ(map.GetWorldSize().x, 40.0f);
    EXPECT_EQ(map.GetWorldSize().y, 20.0f);
    EXPECT_EQ(map.GetWorldOffset().x, 100.0f);
    EXPECT_EQ(map.GetWorldOffset().y, 200.0f);
    // (115, 215) lies in column 1 of row 1, which holds 250.
    EXPECT_EQ(map.GetFeature(115.0f, 215.0f), 250);

    FeatureMap missing("textures/none.png", files, mesh);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.GetFeature(115.0f, 215.0f), 0);
    FeatureMap noMesh("textures/map.png", files, nullptr);
    EXPECT_FALSE(noMesh.IsValid());
}

TEST(FeatureMapTest, DistributionDrawsOnlyWhereTheMapAllowsInProportion)
{
    FeatureMap map(GreyImage(), Vector2(40.0f, 20.0f), Vector2(10.0f, -20.0f));
    Random random(9);
    float x = 0, z = 0;
    // Before CalculateDistribution no position can be drawn.
    EXPECT_FALSE(map.SamplePosition(random, x, z));
    map.CalculateDistribution();
    int counts[256] = {};
    const int draws = 20000;
    for (int i = 0; i < draws; ++i) {
        ASSERT_TRUE(map.SamplePosition(random, x, z));
        int value = map.GetFeature(x, z);
        ASSERT_GT(value, 0) << x << ", " << z;
        ++counts[value];
    }
    // 250 of a total of 878 grey levels.
    EXPECT_NEAR(counts[250] / double(draws), 250.0 / 878.0, 0.02);
    EXPECT_NEAR(counts[50] / double(draws), 50.0 / 878.0, 0.01);

    // An all-black map has nothing to draw from even after calculation.
    auto black = std::make_shared<Image>(Image::L8, 2, 1, 1);
    black->SetData(0, {0, 0});
    FeatureMap empty(black, Vector2(1.0f, 1.0f), Vector2(0.0f, 0.0f));
    empty.CalculateDistribution();
    EXPECT_FALSE(empty.SamplePosition(random, x, z));
}
