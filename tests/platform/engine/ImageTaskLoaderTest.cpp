/*
 * Tests ImageTaskLoader, which loads a colour PNG, optionally combined with an alpha PNG, either
 * at once or as a task queued on a TaskManager. The fixture writes a 4 × 4 RGB image of value 200
 * and a 4 × 4 one-channel alpha of 50, reads from that temporary folder, and captures the log.
 * With a task manager, Load only queues the work and the image appears after Update. Finish loads
 * at once and leaves the queued task nothing to do.
 */
#include "platform/engine/ImageTaskLoader.h"
#include "platform/engine/TaskManager.h"
#include "platform/image/PngWriter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class ImageTaskLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::vector<unsigned char> colour(4 * 4 * 3, 200), alpha(4 * 4, 50);
        ASSERT_TRUE(WritePng(dir.File("colour.png").c_str(), 4, 4, 3, colour.data()));
        ASSERT_TRUE(WritePng(dir.File("alpha.png").c_str(), 4, 4, 1, alpha.data()));
    }

    TempDir dir;
    ResourceReader reader = PlainFileReader(dir.Path().string().c_str());
    LogCapture log;
};

TEST_F(ImageTaskLoaderTest, WithoutATaskManagerTheImageLoadsAtOnce)
{
    ImageTaskLoader loader;
    // The alpha file becomes the fourth channel, so the image is RGBA and its alpha byte is 50.
    ASSERT_TRUE(loader.Load(reader, "colour.png", "alpha.png", nullptr));
    EXPECT_FALSE(loader.IsPending());
    ASSERT_NE(loader.GetImage(), nullptr);
    EXPECT_EQ(loader.GetImage()->GetFormat(), Image::RGBA8888);
    EXPECT_EQ(loader.GetImage()->GetData(0)[3], 50);
    EXPECT_EQ(loader.GetFileName(), "colour.png");
    EXPECT_EQ(loader.GetAlphaFileName(), "alpha.png");

    ImageTaskLoader missing;
    EXPECT_FALSE(missing.Load(reader, "none.png", "", nullptr));
    EXPECT_EQ(missing.GetImage(), nullptr);
    // The failed load is logged with the missing file's name.
    EXPECT_TRUE(log.Contains(L"none.png"));
}

TEST_F(ImageTaskLoaderTest, WithATaskManagerTheImageLoadsAtItsStep)
{
    TaskManager tasks;
    ImageTaskLoader first, second;
    ASSERT_TRUE(first.Load(reader, "colour.png", "", &tasks));
    ASSERT_TRUE(second.Load(reader, "colour.png", "alpha.png", &tasks));
    // A loader whose load is still queued refuses a second Load.
    EXPECT_FALSE(first.Load(reader, "alpha.png", "", &tasks));
    EXPECT_TRUE(first.IsPending());
    EXPECT_EQ(first.GetImage(), nullptr);
    // This Update ran only the first queued load. The second loader stays pending until Finish.
    tasks.Update();
    EXPECT_FALSE(first.IsPending());
    ASSERT_NE(first.GetImage(), nullptr);
    // With no alpha file, the image stays RGB.
    EXPECT_EQ(first.GetImage()->GetFormat(), Image::RGB888);
    EXPECT_TRUE(second.IsPending());

    // Finish runs a queued load now; its task then does nothing.
    ImagePtr image = second.Finish();
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(second.IsPending());
    tasks.Flush();
    EXPECT_EQ(second.GetImage(), image);

    // A loader that goes before its task leaves nothing dangling.
    auto early = std::make_unique<ImageTaskLoader>();
    early->Load(reader, "colour.png", "", &tasks);
    // Destroying the loader before its task runs still lets Flush empty the queue.
    early.reset();
    tasks.Flush();
    EXPECT_TRUE(tasks.IsEmpty());
}

} // namespace
