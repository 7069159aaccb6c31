#include "game/app/AvatarBuilder.h"
#include "game/app/AvatarResources.h"
#include "game/app/AvatarSet.h"
#include "game/app/DressTextureDefinition.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/StateLoading.h"
#include "platform/foundation/object/Main.h"
#include "platform/image/PngWriter.h"
#include "tests/support/SkierTemplateFixture.h"
#include "tests/platform/render/OffscreenSceneTest.h"

#include <cstdlib>
#include <filesystem>

namespace {

// Keeps the frame as a PNG in the folder SKIRACE_TEST_FRAMES names, when it is set (to look at it).
void KeepFrame(const std::vector<unsigned char>& frame, int size, const char* name)
{
    if (const char* folder = std::getenv("SKIRACE_TEST_FRAMES"))
        WritePng((std::string(folder) + "/" + name).c_str(), size, size, 4, frame.data());
}

class AvatarPixelTest : public OffscreenSceneTest {
protected:
    void SetUp() override
    {
        OffscreenSceneTest::SetUp();
        Du3::Main::Initialize();
        std::filesystem::create_directories(dir.Path() / "textures" / "skier");
        KroSystem::GetFileIO().SetRoot(dir.Path().string());
        KroSystem::GetFileIO().SetDataFiles(FileIO::DataFiles::Plain);
    }
    void TearDown() override { KroSystem::GetFileIO().SetRoot("."); }

    void WriteImage(const std::string& name, int width, int height, std::vector<unsigned char> pixel)
    {
        ASSERT_TRUE(SkierFixture::WriteUniformImage(dir.File(name), width, height, pixel));
    }
};

// A race dress of hue 0 whose detail and shirt layers are transparent shows the suit colour.
TEST_F(AvatarPixelTest, ARaceDressOfHueZeroOverAClearDetailImageIsRed)
{
    const std::string folder = "textures/skier/";
    WriteImage(folder + "dress_colorblend0.jpg", 8, 8, {0});
    WriteImage(folder + "dress_detail0_color.jpg", 8, 8, {0, 0, 255});
    WriteImage(folder + "dress_detail0_alpha.png", 8, 8, {0});
    WriteImage(folder + "shirt_plain_color.jpg", 8, 8, {0, 255, 0});
    WriteImage(folder + "shirt_alpha.png", 8, 8, {0});

    AvatarSet set;
    set.dressCount = 1;
    set.skiCount = 1;
    set.shirtName = "plain";
    set.helmetName = "plain";
    AvatarResources resources;
    StateLoading loading(nullptr);
    resources.LoadResources(loading, set);
    Du3::Pointer<Du3::Node> skierTemplate = SkierFixture::MakeSkierTemplate();
    Du3::Pointer<Du3::Node> avatar =
        BuildAvatarNode(*skierTemplate, set, scene->GetTextureUnitCount(), AVATAR_MALE, AVATAR_RACE, 0, 0);
    ASSERT_NE(avatar, nullptr);
    ASSERT_TRUE(resources.DressAvatar(avatar, AVATAR_RACE, 0, 0.0f, 2.0f, SkiTuning{}, set,
                                      scene->GetTextureUnitCount()));

    // The dress alone, scaled to fill most of the view: its triangle's corner at the centre.
    Du3::Pointer<Du3::Spatial> dress = Du3::DynamicCast<Du3::Spatial>(avatar->GetObjectByName("male_dressShape"));
    ASSERT_NE(dress, nullptr);
    dress->GetParent()->DetachChild(dress);
    dress->SetLocalScale(2.0f);
    root->AttachChild(dress);
    Render();
    KeepFrame(frame, kSize, "avatar_race_dress.png");

    // The composition loses a little at each layer (shifts by 8, not divisions by 255).
    EXPECT_TRUE(Near(At(36, 24), Rgba{252, 0, 0, 255}, 3)) << At(36, 24).r << " " << At(36, 24).g;
    EXPECT_TRUE(Near(At(34, 30), Rgba{252, 0, 0, 255}, 3));
    EXPECT_EQ(At(10, 10), (Rgba{0, 0, 0, 255}));
}

} // namespace
