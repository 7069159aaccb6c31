/*
 * Tests the path from an outfit description to a dressed avatar. LoadResources queues the skier
 * scene, its animations and one image loader per outfit layer. LoadTemplate then builds the skier
 * template once from the queued scene. DressAvatar gives a built avatar node its colours and
 * composed textures. Each test runs against a temporary installation that the fixture points the
 * file system at, so every relative path resolves inside it. Loaders that run through a task
 * manager hold no image until its tasks are flushed.
 */
#include "game/app/AvatarBuilder.h"
#include "game/app/AvatarResources.h"
#include "game/app/AvatarSet.h"
#include "game/app/DressTextureDefinition.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/StateLoading.h"
#include "platform/engine/TaskManager.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/scene/Animation.h"
#include "platform/image/PngWriter.h"
#include "tests/support/SkierTemplateFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Du3::DynamicCast;

using SkierFixture::Find;
using SkierFixture::Outfit;

// Finds the named spatial under root and returns its material global state, or null when no
// spatial of that name exists.
Du3::MaterialState* MaterialOf(Du3::Object* root, const std::string& name)
{
    auto* spatial = Find(root, name);
    return spatial ? DynamicCast<Du3::MaterialState>(spatial->GetGlobalState(Du3::GlobalState::MATERIAL)) : nullptr;
}

// Compares each channel with a tolerance of 1e-5, because the expected colours come from float hue
// conversions and blends rather than exact constants.
void ExpectColour(const ColorRGBA& actual, const ColorRGBA& expected)
{
    EXPECT_NEAR(actual.r, expected.r, 1e-5f);
    EXPECT_NEAR(actual.g, expected.g, 1e-5f);
    EXPECT_NEAR(actual.b, expected.b, 1e-5f);
    EXPECT_NEAR(actual.a, expected.a, 1e-5f);
}

// Describes one loader as its colour file, with " + " and the alpha file appended only when an
// alpha file is set; a null loader reads "(empty)", so missing slots can be checked too.
std::string Files(const ImageTaskLoader* loader)
{
    if (!loader)
        return "(empty)";
    std::string text = loader->GetFileName().Std();
    if (!loader->GetAlphaFileName().IsEmpty())
        text += " + " + loader->GetAlphaFileName().Std();
    return text;
}

// Keeps one entry per loader, in order and including null slots, so the vector's length and order
// match the loader list.
std::vector<std::string> Files(const std::vector<std::unique_ptr<ImageTaskLoader>>& loaders)
{
    std::vector<std::string> files;
    for (const auto& loader : loaders)
        files.push_back(Files(loader.get()));
    return files;
}

// Data files in a temporary installation read as plain files: the skier scene, its animations and
// the outfit's images (PNG pictures; the loader tells formats by their contents, not by name).
class AvatarResourcesTest : public ::testing::Test {
protected:
    // The object system is initialized once for the whole suite, before any test creates or
    // streams objects.
    static void SetUpTestSuite() { Du3::Main::Initialize(); }
    void SetUp() override
    {
        // Relative data paths such as scene/skier/skier now resolve inside this test's temporary
        // directory.
        KroSystem::GetFileIO().SetRoot(dir.Path().string());
        KroSystem::GetFileIO().SetDataFiles(FileIO::DataFiles::Plain);
        // Creates the folders that the scene, animation and texture writers save into.
        std::filesystem::create_directories(dir.Path() / "scene" / "skier" / "ani");
        std::filesystem::create_directories(dir.Path() / "textures" / "skier");
    }
    // Restores the working root, so later tests do not read from a temporary directory that has
    // been removed.
    void TearDown() override { KroSystem::GetFileIO().SetRoot("."); }

    // Serialises a single object into a stream and saves it as name plus ".wmof" under the
    // temporary root.
    void WriteScene(const std::string& name, Du3::Object* object)
    {
        Du3::Stream stream;
        stream.Insert(object);
        ASSERT_TRUE(stream.Save(dir.File(name + ".wmof").c_str()));
    }
    void WriteSkier()
    {
        // Writes the template scene, then one animation file per name in SkierAnimationNames, each
        // named after its file and lasting 1 second.
        WriteScene("scene/skier/skier", SkierFixture::MakeSkierTemplate());
        for (const String& name : SkierAnimationNames()) {
            Du3::Pointer<Du3::Animation> animation = new Du3::Animation;
            animation->SetName(name);
            animation->SetDuration(1.0f);
            WriteScene("scene/skier/ani/" + name.Std(), animation);
        }
    }
    // A picture of width x height whose every pixel holds the bytes (1, 3 or 4 of them).
    void WriteImage(const std::string& name, int width, int height, std::vector<unsigned char> pixel)
    {
        ASSERT_TRUE(SkierFixture::WriteUniformImage(dir.File(name), width, height, pixel));
    }
    // Writes images only for dress 0, the "gold" detail, the "tolvik" shirt, equipment 0 and the
    // four fixed parts; nothing numbered 1 is written. The gold detail has no alpha file, and the
    // fixed parts are RGBA pixels whose alpha is 0.
    void WriteOutfit()
    {
        const std::string folder = "textures/skier/";
        WriteImage(folder + "dress_colorblend0.jpg", 2, 2, {128});
        WriteImage(folder + "dress_detail0_color.jpg", 2, 2, {9, 9, 9});
        WriteImage(folder + "dress_detail0_alpha.png", 2, 2, {0});
        WriteImage(folder + "dress_detail_gold_color.jpg", 2, 2, {200, 150, 0});
        WriteImage(folder + "shirt_tolvik_color.jpg", 2, 2, {1, 2, 3});
        WriteImage(folder + "shirt_alpha.png", 2, 2, {0});
        WriteImage(folder + "equip0_color.jpg", 2, 2, {50, 60, 70});
        WriteImage(folder + "equip0_alpha.png", 2, 2, {0});
        for (const char* part : {"gloves.png", "glassframe.png", "glass.png", "shoes.png"})
            WriteImage(folder + part, 2, 2, {40, 40, 40, 0});
    }

    TempDir dir;
    LogCapture log;
};

// No images are written here: queuing a loader records only file names, and the scene and
// animations are the only files that must exist.
TEST_F(AvatarResourcesTest, LoadingQueuesEveryFileAndBuildsTheTemplateOnce)
{
    WriteSkier();
    StateLoading loading(nullptr);
    AvatarResources resources;
    const AvatarSet set = Outfit(2, "gold", 2);
    resources.LoadResources(loading, set);

    EXPECT_EQ(loading.GetObjectCount("scene/skier/skier"), 1);
    for (const String& name : SkierAnimationNames())
        EXPECT_EQ(loading.GetObjectCount("scene/skier/ani/" + name), 1) << name.Std();
    const std::string folder = "textures/skier/";
    // Outfit(2, "gold", 2) gives three dress slots: the two numbered dresses and the named "gold"
    // one. The named dress has no blend map, so its slot is "(empty)", and its detail has no alpha
    // file.
    EXPECT_EQ(Files(resources.GetBlendLoaders()),
              (std::vector<std::string>{folder + "dress_colorblend0.jpg", folder + "dress_colorblend1.jpg", "(empty)"}));
    EXPECT_EQ(Files(resources.GetDetailLoaders()),
              (std::vector<std::string>{folder + "dress_detail0_color.jpg + " + folder + "dress_detail0_alpha.png",
                                        folder + "dress_detail1_color.jpg + " + folder + "dress_detail1_alpha.png",
                                        folder + "dress_detail_gold_color.jpg"}));
    EXPECT_EQ(Files(resources.GetShirtLoader()), folder + "shirt_tolvik_color.jpg + " + folder + "shirt_alpha.png");
    EXPECT_EQ(Files(resources.GetEquipmentLoaders()),
              (std::vector<std::string>{folder + "equip0_color.jpg + " + folder + "equip0_alpha.png",
                                        folder + "equip1_color.jpg + " + folder + "equip1_alpha.png"}));

    // Builds the template from the objects the first load queued.
    ASSERT_TRUE(resources.LoadTemplate(loading, nullptr, nullptr));
    Du3::Node* skierTemplate = resources.GetTemplate();
    ASSERT_NE(skierTemplate, nullptr);
    Du3::Mixer* mixer = Find<Du3::Bone>(skierTemplate, "bkn_c")->GetMixer();
    // All 55 animations hang on the mixer of bone bkn_c, in the order of SkierAnimationNames.
    ASSERT_EQ(mixer->GetNumAnimations(), 55);
    const std::vector<String>& names = SkierAnimationNames();
    for (int i = 0; i < 55; ++i)
        EXPECT_EQ(mixer->GetAnimation(i)->GetName(), names[size_t(i)]) << i;
    // The table pins the group boundaries. The 36 "h" clips take indices 0 to 35 (3 × 3 × 2 × 2
    // combinations of h, l, s and k), then come 9 "j" clips (36 to 44), 6 "ziel" clips (45 to 50),
    // 3 "start" clips (51 to 53) and "menu" at 54.
    const struct {
        int index;
        const char* name;
    } order[] = {{0, "h1l1s1k1"},  {1, "h1l1s1k2"},   {2, "h1l1s2k1"},   {4, "h2l1s1k1"},    {12, "h1l2s1k1"},
                 {35, "h3l3s2k2"}, {36, "j1l1"},      {37, "j1l2"},      {44, "j3l3"},       {45, "ziel_c_01"},
                 {50, "ziel_c_06"}, {51, "start_c_01"}, {53, "start_c_03"}, {54, "menu"}};
    for (const auto& entry : order)
        EXPECT_EQ(names[size_t(entry.index)], entry.name);
    // Each index holds the first position of its group in the table above.
    const AvatarAnimationIndices& indices = resources.GetAnimationIndices();
    EXPECT_EQ(indices.h, 0);
    EXPECT_EQ(indices.j, 36);
    EXPECT_EQ(indices.ziel, 45);
    EXPECT_EQ(indices.start, 51);
    EXPECT_EQ(indices.menu, 54);
    // The template has lost its "persp" node and gained a "jumpNode".
    EXPECT_EQ(Find(skierTemplate, "persp"), nullptr);
    EXPECT_NE(Find(skierTemplate, "jumpNode"), nullptr);

    // A second load changes nothing.
    const ImageTaskLoader* shirt = resources.GetShirtLoader();
    // A second load with the same set must not queue the scene again or replace the loaders.
    StateLoading again(nullptr);
    resources.LoadResources(again, set);
    EXPECT_EQ(again.GetObjectCount("scene/skier/skier"), 0);
    EXPECT_EQ(resources.GetShirtLoader(), shirt);
    // Building again returns the same template, adding neither animations nor another jumpNode.
    EXPECT_TRUE(resources.LoadTemplate(loading, nullptr, nullptr));
    EXPECT_EQ(resources.GetTemplate(), skierTemplate);
    EXPECT_EQ(mixer->GetNumAnimations(), 55);
    std::vector<Du3::Object*> jumps;
    skierTemplate->GetAllObjectsByName("jumpNode", jumps);
    EXPECT_EQ(jumps.size(), 1u);

    // An avatar made from the stored template, with 4 texture units, has the "ski2" node.
    Du3::Pointer<Du3::Node> avatar = resources.CreateAvatarNode(AVATAR_MALE, AVATAR_RACE, 0, 0, set, 4);
    ASSERT_NE(avatar, nullptr);
    EXPECT_NE(Find(avatar, "ski2"), nullptr);
}

// No scene file is written, so the template cannot be built and the failure is logged.
TEST_F(AvatarResourcesTest, WithoutTheSceneThereIsNoTemplate)
{
    StateLoading loading(nullptr);
    AvatarResources resources;
    resources.LoadResources(loading, Outfit(1, "", 1));
    EXPECT_FALSE(resources.LoadTemplate(loading, nullptr, nullptr));
    EXPECT_EQ(resources.GetTemplate(), nullptr);
    EXPECT_TRUE(log.Contains(L"could not load the skier scene scene/skier/skier"));

    // A scene whose first object is no node is refused as well.
    Du3::Pointer<Du3::Animation> animation = new Du3::Animation;
    // The file now exists, but its first object is an Animation, not a Node.
    WriteScene("scene/skier/skier", animation);
    StateLoading again(nullptr);
    resources.LoadResources(again, Outfit(1, "", 1));
    EXPECT_FALSE(resources.LoadTemplate(again, nullptr, nullptr));
}

// Installs a task manager through a stack-local system and the global KroSystem::mpSystem, so the
// image loaders queue work instead of reading at once.
TEST_F(AvatarResourcesTest, OutfitImagesLoadInTheSystemsTaskManager)
{
    WriteOutfit();
    KroSystem system;
    TaskManager tasks;
    system.mpTaskManager = &tasks;
    KroSystem::mpSystem = &system;
    {
        StateLoading loading(nullptr);
        AvatarResources resources;
        resources.LoadResources(loading, Outfit(1, "gold", 1));
        ASSERT_EQ(resources.GetDetailLoaders().size(), 2u);
        EXPECT_TRUE(resources.GetDetailLoaders()[0]->IsPending());
        EXPECT_EQ(resources.GetDetailLoaders()[0]->GetImage(), nullptr);
        // Until this flush each loader is pending with no image. Detail 0 has an alpha file and
        // ends up RGBA8888; the gold detail has none and ends up RGB888.
        tasks.Flush();
        EXPECT_FALSE(resources.GetDetailLoaders()[0]->IsPending());
        ASSERT_NE(resources.GetDetailLoaders()[0]->GetImage(), nullptr);
        EXPECT_EQ(resources.GetDetailLoaders()[0]->GetImage()->GetFormat(), Image::RGBA8888);
        ASSERT_NE(resources.GetDetailLoaders()[1]->GetImage(), nullptr);
        EXPECT_EQ(resources.GetDetailLoaders()[1]->GetImage()->GetFormat(), Image::RGB888);
        EXPECT_NE(resources.GetShirtLoader()->GetImage(), nullptr);

        // Queued again and dropped before the tasks ran: nothing is left dangling.
        resources.LoadResources(loading, Outfit(1, "", 1));
    }
    // The tasks queued by the second load run here, after the resources that queued them have gone
    // out of scope.
    tasks.Flush();
    // Clears the global pointer before the stack-local system and task manager are destroyed.
    KroSystem::mpSystem = nullptr;
}

TEST_F(AvatarResourcesTest, AMenuAvatarKeepsItsLayersAndTakesTheColours)
{
    Du3::Pointer<Du3::Node> skierTemplate = SkierFixture::MakeSkierTemplate();
    const AvatarSet set = Outfit(4, "", 2);
    AvatarResources resources;
    // The hue of green, 2π/3. The dress hue passed to DressAvatar is 0, which gives red.
    const float green = 2.0f * Math::PI / 3.0f;
    // Runs with 2 and with 4 texture units. With more than 2 units the dress gets a third texture
    // and its first texture blends with green; with 2 units the blend colour stays black.
    for (int units : {2, 4}) {
        SCOPED_TRACE(units);
        Du3::Pointer<Du3::Node> avatar = BuildAvatarNode(*skierTemplate, set, units, AVATAR_FEMALE, AVATAR_MENU, 0, 0);
        ASSERT_TRUE(resources.DressAvatar(avatar, AVATAR_MENU, 0, 0.0f, green, SkiTuning{0, 200, 0}, set, units));
        Du3::MaterialState* dress = MaterialOf(avatar, "female_dressShape");
        ASSERT_NE(dress, nullptr);
        ExpectColour(dress->Ambient, {1, 0, 0, 1});
        ExpectColour(dress->Diffuse, {1, 0, 0, 1});
        ExpectColour(dress->Specular, {0.4f, 0.4f, 0.4f, 1});
        EXPECT_FLOAT_EQ(dress->Shininess, 70.0f);
        Du3::Effect* effect = Find(avatar, "female_dressShape")->GetEffect();
        EXPECT_EQ(effect->GetTextureQuantity(), units > 2 ? 3 : 2);
        ExpectColour(effect->GetTexture(0)->BlendColor, units > 2 ? ColorRGBA(0, 1, 0, 1) : ColorRGBA(0, 0, 0, 1));
        ExpectColour(MaterialOf(avatar, "female_glovesShape")->Diffuse, {0, 1, 0, 1});
        ExpectColour(MaterialOf(avatar, "shoesShape")->Ambient, {0, 1, 0, 1});
        ExpectColour(MaterialOf(avatar, "female_glassShape")->Diffuse, {0, 1, 0, 0.3f});
        // Carve 200 is out of range: black equipment.
        ExpectColour(MaterialOf(avatar, "menu_skiShape")->Diffuse, {0, 0, 0, 1});
        ExpectColour(MaterialOf(avatar, "menu_poleShape")->Diffuse, {0, 0, 0, 1});
        // The face node had no material: it gets the shared default one; the helmet keeps its own.
        ExpectColour(MaterialOf(avatar, "female_face")->Diffuse, {0.8f, 0.8f, 0.8f, 1});
        ExpectColour(MaterialOf(avatar, "female_face")->Specular, {0.5f, 0.5f, 0.5f, 1});
        ExpectColour(MaterialOf(avatar, "female_helmetShape")->Diffuse, Du3::MaterialState().Diffuse);
        EXPECT_EQ(MaterialOf(avatar, "female_face"), MaterialOf(avatar, "female_face"));
    }
    // A null avatar is rejected.
    EXPECT_FALSE(resources.DressAvatar(nullptr, AVATAR_MENU, 0, 0.0f, 0.0f, SkiTuning{}, set, 4));
}

// Loads the outfit's loaders without flushing any tasks, so the composed textures refer to
// whatever images the loaders hold.
TEST_F(AvatarResourcesTest, ARaceAvatarGetsComposedTextures)
{
    WriteOutfit();
    StateLoading loading(nullptr);
    AvatarResources resources;
    const AvatarSet set = Outfit(1, "gold", 1);
    resources.LoadResources(loading, set);
    Du3::Pointer<Du3::Node> skierTemplate = SkierFixture::MakeSkierTemplate();

    // Dress 0 has a blend map, the named dress (1) none; a style past the choices counts as 0.
    for (int style : {0, 1, 7, -3}) {
        SCOPED_TRACE(style);
        Du3::Pointer<Du3::Node> avatar = BuildAvatarNode(*skierTemplate, set, 4, AVATAR_MALE, AVATAR_RACE, style, 0);
        ASSERT_TRUE(resources.DressAvatar(avatar, AVATAR_RACE, style, 0.0f, 0.0f, SkiTuning{}, set, 4));
        const int dress = style == 1 ? 1 : 0;
        auto* shape = Find(avatar, "male_dressShape");
        Du3::Effect* effect = shape->GetEffect();
        ASSERT_EQ(effect->GetTextureQuantity(), 1);
        auto* composed = DynamicCast<DressTextureDefinition>(effect->GetTexture(0)->GetImageDefinition());
        ASSERT_NE(composed, nullptr);
        // The test fixes the apply, filter and mipmap settings of the composed texture.
        EXPECT_EQ(effect->GetTexture(0)->Apply, 2);
        EXPECT_EQ(effect->GetTexture(0)->Filter, 1);
        EXPECT_EQ(effect->GetTexture(0)->Mipmap, 5);
        EXPECT_EQ(composed->GetDetailImage(), resources.GetDetailLoaders()[size_t(dress)]->GetImage());
        EXPECT_EQ(composed->GetBlendImage() != nullptr, dress == 0);
        EXPECT_EQ(composed->GetShirtImage(), resources.GetShirtLoader()->GetImage());
        ExpectColour(composed->GetMaterial()->Diffuse, {1, 0, 0, 1});
        ExpectColour(composed->GetDetailColor(), {1, 0, 0, 1});
        // The shape now draws with the shared default material.
        ExpectColour(MaterialOf(avatar, "male_dressShape")->Diffuse, {0.8f, 0.8f, 0.8f, 1});
    }

    // A style-0 avatar, whose fixed parts, glasses, skis and poles are checked next.
    Du3::Pointer<Du3::Node> avatar = BuildAvatarNode(*skierTemplate, set, 4, AVATAR_MALE, AVATAR_RACE, 0, 0);
    ASSERT_TRUE(resources.DressAvatar(avatar, AVATAR_RACE, 0, 0.0f, 0.0f, SkiTuning{}, set, 4));
    auto composedOf = [&](const char* name) {
        Du3::Effect* effect = Find(avatar, name)->GetEffect();
        EXPECT_EQ(effect->GetTextureQuantity(), 1) << name;
        return DynamicCast<DressTextureDefinition>(effect->GetTexture(0)->GetImageDefinition());
    };
    for (const char* part : {"male_glovesShape", "shoesShape", "male_glassframeShape", "male_glassShape",
                             "game_skiShape", "game_ski1Shape", "game_poleShape", "game_pole1Shape"}) {
        // Each of these parts gets a composed texture with a detail image but no blend map or
        // shirt.
        ASSERT_NE(composedOf(part), nullptr) << part;
        EXPECT_NE(composedOf(part)->GetDetailImage(), nullptr) << part;
        EXPECT_EQ(composedOf(part)->GetBlendImage(), nullptr) << part;
        EXPECT_EQ(composedOf(part)->GetShirtImage(), nullptr) << part;
    }
    // The glass's composed texture carries its alpha 0.3.
    ImagePtr glass = composedOf("male_glassShape")->CreateImage();
    ASSERT_NE(glass, nullptr);
    // 0.3 of 255 is 76.5, and the alpha byte of the first pixel is 76.
    EXPECT_EQ(glass->GetData(0)[3], 76);
    // The equipment takes the image its loader read, over the equipment colour (no chart: white).
    EXPECT_EQ(composedOf("game_ski1Shape")->GetDetailImage(), resources.GetEquipmentLoaders()[0]->GetImage());
    ExpectColour(composedOf("game_ski1Shape")->GetMaterial()->Diffuse, {1, 1, 1, 1});
    // The face (no file image of its own in the builder's list) keeps its texture.
    EXPECT_EQ(DynamicCast<DressTextureDefinition>(
                  Find(avatar, "male_faceShape")->GetEffect()->GetTexture(0)->GetImageDefinition()),
              nullptr);
}

// Nothing is loaded here, so there are no loaders to compose from.
TEST_F(AvatarResourcesTest, PartsWhoseImagesCannotBeReadKeepTheirTextures)
{
    Du3::Pointer<Du3::Node> skierTemplate = SkierFixture::MakeSkierTemplate();
    const AvatarSet set = Outfit(1, "", 1);
    AvatarResources resources;
    Du3::Pointer<Du3::Node> avatar = BuildAvatarNode(*skierTemplate, set, 4, AVATAR_FEMALE, AVATAR_RACE, 0, 0);
    ASSERT_TRUE(resources.DressAvatar(avatar, AVATAR_RACE, 0, 1.0f, 2.0f, SkiTuning{}, set, 4));
    // With 4 units the dress keeps three textures from the builder instead of one composed
    // texture.
    EXPECT_EQ(Find(avatar, "female_dressShape")->GetEffect()->GetTextureQuantity(), 3);
    // The gloves keep their file-image texture, while their material takes the colour
    // HueToColor(2.0f, 1.0f).
    EXPECT_NE(DynamicCast<Du3::FileImageDefinition>(
                  Find(avatar, "female_glovesShape")->GetEffect()->GetTexture(0)->GetImageDefinition()),
              nullptr);
    ExpectColour(MaterialOf(avatar, "female_glovesShape")->Diffuse, HueToColor(2.0f, 1.0f));
}

} // namespace
