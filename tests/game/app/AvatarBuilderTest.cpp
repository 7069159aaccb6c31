/*
 * Tests BuildAvatarNode, PrepareSkierTemplate, SetAvatarAlpha and
 * AvatarResources::CreateAvatarNode against the small hand-built skier template of SkierFixture.
 * The fixture builds and prepares a fresh template for each test. Each test then copies avatars of
 * one kind and use from it and checks, by node name, where parts were moved, which files each
 * shape's textures name and which sound nodes hang under which parent. ParentName and Textures
 * turn scene nodes into strings, so that the expectations read as names and file lists.
 */
#include "game/app/AvatarBuilder.h"
#include "game/app/AvatarResources.h"
#include "game/app/AvatarSet.h"
#include "game/app/AvatarTemplate.h"
#include "platform/foundation/object/Main.h"
#include "platform/sound/SoundNode.h"
#include "tests/support/SkierTemplateFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Du3::DynamicCast;

using SkierFixture::Find;
using SkierFixture::Outfit;

// Gives "(none)" both for a missing node and for a node without a parent, so a failed expectation
// prints a readable value instead of dereferencing null.
std::string ParentName(Du3::Object* root, const std::string& name)
{
    auto* spatial = Find(root, name);
    return spatial && spatial->GetParent() ? spatial->GetParent()->GetName().Std() : std::string("(none)");
}

// Each texture of the shape's effect as "file [+ alpha] (apply)".
std::vector<std::string> Textures(Du3::Object* root, const std::string& shape)
{
    // Empty when the shape is missing or has no effect. A texture whose image is not a
    // FileImageDefinition reads "?", and a null texture reads as apply -1. Example: a helmet
    // texture reads "textures\skier\helmet_tolvik.dds (2)".
    std::vector<std::string> textures;
    auto* spatial = Find(root, shape);
    Du3::Effect* effect = spatial ? spatial->GetEffect() : nullptr;
    for (int i = 0; effect && i < effect->GetTextureQuantity(); ++i) {
        Du3::Texture* texture = effect->GetTexture(i);
        auto* file = texture ? DynamicCast<Du3::FileImageDefinition>(texture->GetImageDefinition()) : nullptr;
        std::string text = file ? file->GetImageFileName().Std() : std::string("?");
        if (file && !file->GetAlphaFileName().IsEmpty())
            text += " + " + file->GetAlphaFileName().Std();
        textures.push_back(text + " (" + std::to_string(texture ? texture->Apply : -1) + ")");
    }
    return textures;
}

// Each test starts from a template of its own, so an avatar built or faded in one test cannot
// change what another test sees.
class AvatarBuilderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Du3::Main::Initialize(); }
    void SetUp() override
    {
        skierTemplate = SkierFixture::MakeSkierTemplate();
        // The preparation is what the first test checks: cameras gone, collision box culled, sound
        // nodes added under the ski and the head bone.
        PrepareSkierTemplate(*skierTemplate, nullptr);
    }

    Du3::Pointer<Du3::Node> skierTemplate;
};

TEST_F(AvatarBuilderTest, TheTemplateLosesItsCamerasHidesItsBoxAndCarriesTheSkiersSounds)
{
    // The four camera names are checked one by one, so a failure names the camera that stayed.
    for (const char* camera : {"persp", "top", "front", "side"})
        EXPECT_EQ(Find(skierTemplate, camera), nullptr) << camera;
    ASSERT_NE(Find(skierTemplate, "skier_collisionbox_mesh"), nullptr);
    EXPECT_TRUE(Find(skierTemplate, "skier_collisionbox_mesh")->IsCulled());

    // The mode value marks the arrays of the shapes a shader effect draws, and only those.
    for (const char* shape : {"male_dressShape", "female_dressShape", "shoesShape", "male_helmetShape"}) {
        auto* mesh = Find<Du3::TriMesh>(skierTemplate, shape);
        // The expected mode depends on the mesh's own effect, so the check holds whichever of the
        // four shapes the fixture gives a shader effect. Vertices and normals must agree.
        const int expected = DynamicCast<Du3::ShaderEffect>(mesh->GetEffect()) ? 2 : 0;
        EXPECT_EQ(mesh->GetVertices()->GetMode(), expected) << shape;
        EXPECT_EQ(mesh->GetNormals()->GetMode(), expected) << shape;
    }

    // Parallel lists, one entry per child in child order. An empty sample name means that child
    // must not be a sound node at all, as with the ski's shape.
    struct Census {
        const char* parent;
        std::vector<std::string> names;
        std::vector<bool> looped;
        std::vector<std::string> samples;
    };
    const Census census[] = {
        {"game_ski",
         {"game_skiShape", "groundNode0", "groundNode1", "groundNode2", "groundNode3", "groundNode4", "groundNode5",
          "groundNode6", "groundNode7", "jumpNode"},
         {false, true, true, true, true, true, true, true, true, false},
         {"", "sounds/ski_weich_langsam.ogg", "sounds/ski_kurve_schnell3a.ogg", "sounds/ski_carve2a.ogg",
          "sounds/ski_weich_langsam.ogg", "sounds/ski_weich_langsamb.ogg", "sounds/ski_kurve_schnell3b.ogg",
          "sounds/ski_carve2b.ogg", "sounds/ski_weich_langsamb.ogg", "sounds/ski_jump_landing.ogg"}},
        {"kfr_c",
         {"windNode", "windNode", "collisionNode"},
         {true, true, false},
         {"sounds/wind1.ogg", "sounds/wind1.ogg", "sounds/collision1.ogg"}},
    };
    for (const Census& expected : census) {
        auto* parent = Find<Du3::Node>(skierTemplate, expected.parent);
        ASSERT_NE(parent, nullptr);
        // Checked with ASSERT first, so the loop below never indexes past the expected lists.
        ASSERT_EQ(parent->GetQuantity(), static_cast<int>(expected.names.size())) << expected.parent;
        for (int i = 0; i < parent->GetQuantity(); ++i) {
            Du3::Spatial* child = parent->GetChild(i);
            EXPECT_EQ(child->GetName().Std(), expected.names[size_t(i)]);
            auto* sound = DynamicCast<Du3::SoundNode>(child);
            // The looped flag and sample name of a child without a sound mean nothing, so the rest
            // of the loop body is skipped for it.
            if (expected.samples[size_t(i)].empty()) {
                EXPECT_EQ(sound, nullptr);
                continue;
            }
            ASSERT_NE(sound, nullptr) << expected.names[size_t(i)];
            EXPECT_EQ(sound->IsLooped(), expected.looped[size_t(i)]) << expected.names[size_t(i)];
            EXPECT_EQ(sound->GetSampleSettings().fileName.Std(), expected.samples[size_t(i)]);
        }
    }
    // groundNode3 stands for the ground sounds: full-turn inner and outer cones of 2π, heard from
    // 8 to 500, and silent outside the cone.
    const Du3::SoundSampleSettings ground = Find<Du3::SoundNode>(skierTemplate, "groundNode3")->GetSampleSettings();
    EXPECT_EQ(ground.name, "groundSample3");
    EXPECT_FLOAT_EQ(ground.minDistance, 8.0f);
    EXPECT_FLOAT_EQ(ground.maxDistance, 500.0f);
    EXPECT_FLOAT_EQ(ground.insideConeAngle, 2.0f * 3.14159265f);
    EXPECT_FLOAT_EQ(ground.outsideConeAngle, 2.0f * 3.14159265f);
    EXPECT_FLOAT_EQ(ground.outsideVolume, 0.0f);
    EXPECT_FLOAT_EQ(ground.volume, 1.0f);
    // The other sound nodes are told apart here only by their sample name and near distance.
    const struct {
        const char* node;
        const char* sample;
        float minDistance;
    } samples[] = {{"windNode", "headwindSample", 2}, {"jumpNode", "jumpSample", 10}, {"collisionNode", "collisionSample", 10}};
    for (const auto& sample : samples) {
        const Du3::SoundSampleSettings settings = Find<Du3::SoundNode>(skierTemplate, sample.node)->GetSampleSettings();
        EXPECT_EQ(settings.name, sample.sample);
        EXPECT_FLOAT_EQ(settings.minDistance, sample.minDistance);
    }
}

// The outfit's files of a dress index and an equipment index, on 2 or 4 texture units.
TEST_F(AvatarBuilderTest, OutfitTexturesFollowTheIndicesAndTheTextureUnits)
{
    const std::string dir = "textures\\skier\\";
    // These helpers write the expected strings in the format Textures prints. Blend maps are
    // applied with 3, and details, shirt and equipment (colour file plus alpha file) are applied
    // with 1.
    auto blend = [&](int k) { return dir + "dress_colorblend" + std::to_string(k) + ".jpg (3)"; };
    auto detail = [&](const std::string& part) {
        return dir + "dress_detail" + part + "_color.jpg + " + dir + "dress_detail" + part + "_alpha.png (1)";
    };
    const std::string shirt = dir + "shirt_tolvik_color.jpg + " + dir + "shirt_alpha.png (1)";
    auto equipment = [&](const std::string& name) {
        return dir + name + "_color.jpg + " + dir + name + "_alpha.png (1)";
    };
    struct Case {
        const char* what;
        int kind, use, dress, ski;
        AvatarSet set;
        int units;
        std::vector<std::string> dressTextures;
        std::string skiTexture;
    };
    // Traced from the cases: with Outfit(4, "gold", 2, "race"), dress 4 is the named dress (detail
    // "_gold", blend 0) and ski 2 is "equip_race". Dress 5, dress -1 or dress 4 of a plain
    // Outfit() all fall back to dress 0. Ski -1 and ski 3 give equip0. With 2 units the blend map
    // is left out, so the dress has two textures.
    const Case cases[] = {
        {"dress -1 gives dress 0", AVATAR_FEMALE, AVATAR_MENU, -1, 0, Outfit(), 4, {blend(0), detail("0"), shirt},
         equipment("equip0")},
        {"one past the last dress gives 0", AVATAR_MALE, AVATAR_RACE, 4, 1, Outfit(), 4,
         {blend(0), detail("0"), shirt}, equipment("equip1")},
        {"the named dress after the numbered ones", AVATAR_FEMALE, AVATAR_RACE, 4, 2, Outfit(4, "gold", 2, "race"), 4,
         {blend(0), detail("_gold"), shirt}, equipment("equip_race")},
        {"one past the named dress gives 0", AVATAR_MALE, AVATAR_MENU, 5, 3, Outfit(4, "gold", 2, "race"), 4,
         {blend(0), detail("0"), shirt}, equipment("equip0")},
        {"a numbered dress and its blend map", AVATAR_MALE, AVATAR_MENU, 2, 1, Outfit(), 4,
         {blend(2), detail("2"), shirt}, equipment("equip1")},
        {"two texture units leave out the blend map", AVATAR_FEMALE, AVATAR_RACE, 3, -1, Outfit(), 2,
         {detail("3"), shirt}, equipment("equip0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case builds from the same prepared template, so any texture change leaking into
        // the template would show up in a later case and in the check after the loop.
        Du3::Pointer<Du3::Node> avatar = BuildAvatarNode(*skierTemplate, c.set, c.units, c.kind, c.use, c.dress, c.ski);
        ASSERT_NE(avatar, nullptr);
        const std::string gender = c.kind == AVATAR_FEMALE ? "female" : "male";
        EXPECT_EQ(avatar->GetName().Std(), gender);
        EXPECT_EQ(Textures(avatar, gender + "_dressShape"), c.dressTextures);
        // The helmet does not depend on dress or ski index: one texture, applied with 2, in every
        // case.
        EXPECT_EQ(Textures(avatar, gender + "_helmetShape"), std::vector<std::string>{dir + "helmet_tolvik.dds (2)"});
        EXPECT_EQ(Find(avatar, gender + "_helmetShape")->GetEffect()->GetTexture(0)->GetName().Std(),
                  dir + "helmet_tolvik.dds");
        // Race avatars show the game ski and menu avatars the menu ski. The texture's name is its
        // colour file, without the alpha part after " + ".
        const std::string ski = c.use == AVATAR_RACE ? "game_skiShape" : "menu_skiShape";
        EXPECT_EQ(Textures(avatar, ski), std::vector<std::string>{c.skiTexture});
        EXPECT_EQ(Find(avatar, ski)->GetEffect()->GetTexture(0)->GetName().Std() + " (1)",
                  c.skiTexture.substr(0, c.skiTexture.find(" + ")) + " (1)");
    }
    // The template keeps its own textures.
    EXPECT_EQ(Textures(skierTemplate, "female_dressShape").size(), 3u);
    // The template's dress keeps detail0 without alpha at apply 2, while built avatars show it
    // with alpha at apply 1. Building must therefore give the copy textures of its own rather than
    // edit the template's.
    EXPECT_EQ(Textures(skierTemplate, "female_dressShape")[1], dir + "dress_detail0_color.jpg (2)");
}

TEST_F(AvatarBuilderTest, ARaceAvatarHangsTwoSkisAndTwoPolesAndCastsNoSceneShadow)
{
    Du3::Pointer<Du3::Node> avatar = BuildAvatarNode(*skierTemplate, Outfit(), 4, AVATAR_FEMALE, AVATAR_RACE, 0, 0);
    ASSERT_NE(avatar, nullptr);
    // Exactly three children in this order: the skeleton root, the gender's body and the race set.
    ASSERT_EQ(avatar->GetQuantity(), 3);
    EXPECT_EQ(avatar->GetChild(0)->GetName(), "bkn_c");
    EXPECT_EQ(avatar->GetChild(1)->GetName(), "female");
    EXPECT_EQ(avatar->GetChild(2)->GetName(), "skier_game");
    EXPECT_EQ(ParentName(avatar, "skier_both"), "female");
    // Each ski hangs on a foot bone (right foot for ski1, left for ski2) and each pole on a hand
    // controller. The shapes hang under the renamed copies: game_ski1Shape is the second ski's
    // shape.
    EXPECT_EQ(ParentName(avatar, "ski1"), "frs_r");
    EXPECT_EQ(ParentName(avatar, "ski2"), "frs_l");
    EXPECT_EQ(ParentName(avatar, "game_skiShape"), "ski1");
    EXPECT_EQ(ParentName(avatar, "game_ski1Shape"), "ski2");
    EXPECT_EQ(ParentName(avatar, "pole1"), "ctrl_stk_l");
    EXPECT_EQ(ParentName(avatar, "pole2"), "ctrl_stk_r");
    EXPECT_EQ(ParentName(avatar, "game_pole1Shape"), "pole2");
    // The source groups, the shadow, the other gender, the menu parts and the cameras are all
    // absent from a race avatar.
    for (const char* gone : {"shadow", "game_ski", "game_pole", "skier_male", "skier_menu", "menu_skiShape", "cameras"})
        EXPECT_EQ(Find(avatar, gone), nullptr) << gone;
    // Both skis carry the ground and jump sounds the skier plays.
    for (const char* sound : {"groundNode0", "groundNode7", "jumpNode"}) {
        std::vector<Du3::Object*> found;
        avatar->GetAllObjectsByName(sound, found);
        // Exactly two of each, ski1's first. The sounds are copied along with the ski, not moved
        // to the second ski.
        ASSERT_EQ(found.size(), 2u) << sound;
        EXPECT_EQ(DynamicCast<Du3::Spatial>(found[0])->GetParent()->GetName(), "ski1");
        EXPECT_EQ(DynamicCast<Du3::Spatial>(found[1])->GetParent()->GetName(), "ski2");
    }
    EXPECT_EQ(ParentName(avatar, "windNode"), "kfr_c");
    // The copied ski has its own textures.
    EXPECT_NE(Find(avatar, "game_skiShape")->GetEffect(), Find(avatar, "game_ski1Shape")->GetEffect());
}

TEST_F(AvatarBuilderTest, MenuAvatarsHoldSkiAndPoleInTheirHandsOrShowTheSkisAlone)
{
    Du3::Pointer<Du3::Node> skier = BuildAvatarNode(*skierTemplate, Outfit(), 4, AVATAR_MALE, AVATAR_MENU, 0, 0);
    ASSERT_NE(skier, nullptr);
    // In the menu the ski sits on the right hand controller and the pole on the left, with their
    // local offsets (1, 2, 3) and (4, 5, 6) kept.
    EXPECT_EQ(ParentName(skier, "menu_skiShape"), "ctrl_stk_r");
    EXPECT_EQ(Find(skier, "menu_skiShape")->GetLocalTranslate(), Vector3(1, 2, 3));
    EXPECT_EQ(ParentName(skier, "menu_poleShape"), "ctrl_stk_l");
    EXPECT_EQ(Find(skier, "menu_poleShape")->GetLocalTranslate(), Vector3(4, 5, 6));
    EXPECT_EQ(ParentName(skier, "skier_menu"), "male");
    EXPECT_EQ(ParentName(skier, "cam_guiShape1"), "cameras");
    EXPECT_EQ(Find(skier, "skier_game"), nullptr);

    // The skis-only kind keeps just the menu ski and the cameras under a node named "ski"; nothing
    // of the body stays.
    Du3::Pointer<Du3::Node> skis = BuildAvatarNode(*skierTemplate, Outfit(), 4, AVATAR_SKIS, AVATAR_MENU, 0, 1);
    ASSERT_NE(skis, nullptr);
    EXPECT_EQ(skis->GetName(), "ski");
    ASSERT_EQ(skis->GetQuantity(), 2);
    EXPECT_EQ(skis->GetChild(0)->GetName(), "menu_ski");
    EXPECT_EQ(skis->GetChild(1)->GetName(), "cameras");
    EXPECT_EQ(ParentName(skis, "menu_skiShape"), "menu_ski");
    for (const char* gone : {"menu_poleShape", "bkn_c", "skier_male", "skier_female", "skier_both", "skier_menu"})
        EXPECT_EQ(Find(skis, gone), nullptr) << gone;
    // Without a dress the skis name their files in their own folder.
    EXPECT_EQ(Textures(skis, "menu_skiShape"),
              std::vector<std::string>{"textures/skier/equip1_color.jpg + textures/skier/equip1_alpha.png (1)"});
}

TEST_F(AvatarBuilderTest, AnUnknownKindOrUseMovesNothing)
{
    // Kind 7 and use 9 match no case: the result is an empty unnamed node, not null.
    Du3::Pointer<Du3::Node> avatar = BuildAvatarNode(*skierTemplate, Outfit(), 4, 7, 9, 0, 0);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->GetName(), "");
    EXPECT_EQ(avatar->GetQuantity(), 0);
}

TEST_F(AvatarBuilderTest, ASkiWithoutShapeIsCopiedWithoutRenamingAChild)
{
    Du3::Pointer<Du3::Node> bare = SkierFixture::MakeSkierTemplate();
    auto* ski = Find<Du3::Node>(bare, "game_ski");
    // Child 0 of game_ski is its shape (see the census above). Without it, the second ski is
    // copied empty and the pole's shape is still renamed.
    ski->DetachChildAt(0);
    Du3::Pointer<Du3::Node> avatar = BuildAvatarNode(*bare, Outfit(), 4, AVATAR_MALE, AVATAR_RACE, 0, 0);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(ParentName(avatar, "ski2"), "frs_l");
    EXPECT_EQ(Find<Du3::Node>(avatar, "ski2")->GetQuantity(), 0);
    EXPECT_EQ(ParentName(avatar, "game_pole1Shape"), "pole2");
}

TEST_F(AvatarBuilderTest, WithoutATemplateThereIsNoAvatar)
{
    LogCapture log;
    AvatarResources resources;
    // A resources object that has loaded no template returns null and logs why, instead of
    // building from nothing.
    EXPECT_EQ(resources.CreateAvatarNode(AVATAR_MALE, AVATAR_RACE, 0, 0, Outfit(), 4), nullptr);
    EXPECT_TRUE(log.Contains(L"Game::CreateAvatarNode() no avatar node present"));
}

TEST_F(AvatarBuilderTest, FadingSetsTheMaterialAlphaOfTheListedShapes)
{
    Du3::Pointer<Du3::Node> avatar = BuildAvatarNode(*skierTemplate, Outfit(), 4, AVATAR_FEMALE, AVATAR_RACE, 0, 0);
    ASSERT_NE(avatar, nullptr);
    // The face's node and its mesh each get a material, and the gloves lose theirs. This checks
    // which nodes the fade touches and that it adds no material where there is none.
    Find(avatar, "female_face")->SetGlobalState(new Du3::MaterialState);
    Find(avatar, "female_faceShape")->SetGlobalState(new Du3::MaterialState);
    Find(avatar, "female_glovesShape")->RemoveGlobalState(Du3::GlobalState::MATERIAL);
    SetAvatarAlpha(avatar, 0.5f);
    // A null avatar must be ignored.
    SetAvatarAlpha(nullptr, 0.5f);

    auto material = [&](const char* name) {
        return DynamicCast<Du3::MaterialState>(Find(avatar, name)->GetGlobalState(Du3::GlobalState::MATERIAL));
    };
    for (const char* name : {"shoesShape", "female_glassframeShape", "female_helmetShape", "female_face",
                             "female_dressShape", "game_skiShape", "game_ski1Shape", "game_poleShape",
                             "game_pole1Shape"}) {
        ASSERT_NE(material(name), nullptr) << name;
        // Ambient, diffuse and specular alpha all take the fade value on every listed shape, both
        // skis and both poles included.
        EXPECT_FLOAT_EQ(material(name)->Ambient.a, 0.5f) << name;
        EXPECT_FLOAT_EQ(material(name)->Diffuse.a, 0.5f) << name;
        EXPECT_FLOAT_EQ(material(name)->Specular.a, 0.5f) << name;
    }
    // The glass is faded to 0.15, not 0.5.
    EXPECT_FLOAT_EQ(material("female_glassShape")->Diffuse.a, 0.15f);
    EXPECT_FLOAT_EQ(material("female_glassShape")->Specular.a, 0.15f);
    // The face mesh's own material is left at 1: the fade sets the material of the face's node,
    // female_face, not of its mesh.
    EXPECT_FLOAT_EQ(material("female_faceShape")->Diffuse.a, 1.0f);
    EXPECT_EQ(material("female_glovesShape"), nullptr);
}

} // namespace
