#include "game/app/AvatarBuilder.h"
#include "game/app/DressTextureDefinition.h"
#include "game/app/Game.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuLoading.h"
#include "game/menu/StateMenuMain.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/scene/Animation.h"
#include "platform/render/SceneRenderer.h"
#include "platform/sound/SoundNode.h"
#include "tests/support/SkierPoses.h"
#include "tests/support/SkierTemplateFixture.h"
#include "tests/support/GameInstallation.h"
#include "tests/support/GameRun.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Du3::DynamicCast;
using SkierFixture::Find;

bool Knows(SceneRenderer& renderer, const Du3::Texture* texture)
{
    KroTextureManager& textures = renderer.GetTextureManager();
    for (int i = 0; i < textures.GetTextureQuantity(); ++i) {
        if (textures.GetTexture(i) == texture)
            return true;
    }
    return false;
}

// The game started by "initialmode" into the menu of the test installation, which holds a small
// skier scene, its animations, its sounds and the outfit of the configuration (2 dresses and
// "suit", 2 skis and "ski", shirt "shirt", helmet "helmet"). The outfit is read before the menu
// loads, so its images are queued.
class GameAvatarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        run = std::make_unique<GameRun>("-edition 1 -language en -initialmode menumode");
        ASSERT_TRUE(run->Start());
        MenuMode* menu = run->GetGame().GetMenuMode();
        ASSERT_TRUE(run->FramesUntil([&] { return menu->GetState() == menu->GetMainState(); }));
        renderer = run->GetSystem().mpRenderer;
        ASSERT_NE(renderer, nullptr);
    }

    GameInstallation installation;
    LogCapture log;
    std::unique_ptr<GameRun> run;
    SceneRenderer* renderer = nullptr;
};

TEST_F(GameAvatarTest, TheMenuLoadingBuildsTheTemplateBoundToTheRenderers)
{
    Game& game = run->GetGame();
    Du3::Node* skierTemplate = game.GetAvatarResources().GetTemplate();
    ASSERT_NE(skierTemplate, nullptr);
    EXPECT_EQ(Find<Du3::Bone>(skierTemplate, "bkn_c")->GetMixer()->GetNumAnimations(), 55);
    EXPECT_EQ(game.GetAvatarResources().GetAnimationIndices().menu, 54);
    EXPECT_TRUE(Knows(*renderer, Find(skierTemplate, "male_helmetShape")->GetEffect()->GetTexture(0)));
    // The sound nodes play samples of the game's sound renderer.
    auto* wind = Find<Du3::SoundNode>(skierTemplate, "windNode");
    ASSERT_NE(wind, nullptr);
    ASSERT_NE(wind->GetSample(), nullptr);
    EXPECT_EQ(wind->GetSample()->GetName(), "headwindSample");
    // The outfit's images were loaded behind the loading screen.
    const AvatarResources& resources = game.GetAvatarResources();
    ASSERT_EQ(resources.GetDetailLoaders().size(), 3u);
    EXPECT_EQ(resources.GetDetailLoaders()[2]->GetFileName(), "textures/skier/dress_detail_suit_color.jpg");
    EXPECT_EQ(resources.GetBlendLoaders()[2], nullptr);
    EXPECT_EQ(resources.GetEquipmentLoaders().size(), 2u);

    // Loading again changes nothing.
    game.LoadAvatarResources(game.GetMenuMode()->GetLoadingState());
    game.LoadAvatarTemplate(game.GetMenuMode()->GetLoadingState());
    EXPECT_EQ(game.GetAvatarResources().GetTemplate(), skierTemplate);
    EXPECT_EQ(Find<Du3::Bone>(skierTemplate, "bkn_c")->GetMixer()->GetNumAnimations(), 55);
}

TEST_F(GameAvatarTest, AvatarsAreMadeDressedAndFadedThroughTheGame)
{
    Game& game = run->GetGame();
    Du3::Pointer<Du3::Node> menuAvatar;
    game.CreateAvatarNode(menuAvatar, AVATAR_FEMALE, AVATAR_MENU, 2, 1);
    ASSERT_NE(menuAvatar, nullptr);
    // The named dress (index 2) with the renderer's units: blend map, detail, shirt; all bound.
    Du3::Effect* dress = Find(menuAvatar, "female_dressShape")->GetEffect();
    ASSERT_EQ(dress->GetTextureQuantity(), renderer->GetTextureUnitCount() > 2 ? 3 : 2);
    auto* detail = DynamicCast<Du3::FileImageDefinition>(dress->GetTexture(dress->GetTextureQuantity() - 2)->GetImageDefinition());
    EXPECT_EQ(detail->GetImageFileName(), "textures\\skier\\dress_detail_suit_color.jpg");
    EXPECT_NE(renderer->GetTextureManager().GetTexture("textures\\skier\\helmet_helmet.dds"), nullptr);
    EXPECT_NE(renderer->GetTextureManager().GetTexture("textures\\skier\\equip1_color.jpg"), nullptr);
    EXPECT_EQ(game.DressAvatar(menuAvatar, AVATAR_MENU, 2, 0.0f, 1.0f, SkiTuning{}), 1);
    EXPECT_EQ(dress->GetTextureQuantity(), renderer->GetTextureUnitCount() > 2 ? 3 : 2);

    Du3::Pointer<Du3::Node> raceAvatar;
    game.CreateAvatarNode(raceAvatar, AVATAR_MALE, AVATAR_RACE, 0, 0);
    ASSERT_NE(raceAvatar, nullptr);
    EXPECT_EQ(game.DressAvatar(raceAvatar, AVATAR_RACE, 0, 0.0f, 1.0f, SkiTuning{}), 1);
    Du3::Texture* composed = Find(raceAvatar, "male_dressShape")->GetEffect()->GetTexture(0);
    ASSERT_NE(DynamicCast<DressTextureDefinition>(composed->GetImageDefinition()), nullptr);
    EXPECT_TRUE(Knows(*renderer, composed));
    EXPECT_NE(renderer->GetGlTexture(*composed), nullptr);
    EXPECT_EQ(game.DressAvatar(nullptr, AVATAR_RACE, 0, 0.0f, 1.0f, SkiTuning{}), 0);

    // A menu avatar keeps a material per shape: the glass fades to 0.3 of the rest.
    Game::SetAvatarAlpha(menuAvatar, 0.5f);
    auto alphaOf = [&](const char* name) {
        auto* material = DynamicCast<Du3::MaterialState>(Find(menuAvatar, name)->GetGlobalState(Du3::GlobalState::MATERIAL));
        return material ? material->Diffuse.a : -1.0f;
    };
    EXPECT_FLOAT_EQ(alphaOf("female_glassShape"), 0.15f);
    EXPECT_FLOAT_EQ(alphaOf("female_glovesShape"), 0.5f);
}

// The generated skier through the game: loaded behind the menu's loading screen and bound to the
// renderer, then copied by the game for a race and for the menu. Each copy's skinned body bends
// with the copy's skeleton: bent like a fall and played into the push-off, the gloves stay on the
// hands that hold the poles and the skis.
TEST(GameAvatarContentTest, TheGeneratedSkierIsCopiedWithABodyThatFollowsEachCopysBones)
{
    GameInstallation installation;
    const std::filesystem::path data = SKIRACE_BUILD_DATA_DIR;
    for (const char* folder : {"scene/skier", "textures/skier"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data / folder)) {
            if (entry.is_regular_file())
                installation.Write(std::filesystem::relative(entry.path(), data).string(), ReadFileBytes(entry.path().string()));
        }
    }
    LogCapture log;
    GameRun run("-edition 1 -language en -initialmode menumode");
    ASSERT_TRUE(run.Start());
    MenuMode* menuMode = run.GetGame().GetMenuMode();
    ASSERT_TRUE(run.FramesUntil([&] { return menuMode->GetState() == menuMode->GetMainState(); }));
    Game& game = run.GetGame();
    ASSERT_NE(game.GetAvatarResources().GetTemplate(), nullptr);

    struct Made {
        int kind, use;
        const char* gender;
        const char* held; // what the right hand holds
        Du3::Pointer<Du3::Node> node;
        Vector3 glove;    // the right glove's middle in the hand's frame
    };
    Made made[] = {{AVATAR_MALE, AVATAR_RACE, "male", "pole2", {}, {}}, {AVATAR_FEMALE, AVATAR_MENU, "female", "menu_skiShape", {}, {}}};
    for (Made& m : made) {
        game.CreateAvatarNode(m.node, m.kind, m.use, 1, 1);
        ASSERT_NE(m.node, nullptr);
        EXPECT_EQ(game.DressAvatar(m.node, m.use, 1, 2.0f, 4.0f, SkiTuning{}), 1);
        std::vector<Du3::TriMesh*> skinned;
        SkierPoses::CollectSkinned(m.node, skinned);
        ASSERT_EQ(skinned.size(), 7u) << m.gender;
        for (Du3::TriMesh* shape : skinned) {
            auto* skin = DynamicCast<Du3::SkinningShader>(shape->GetEffect());
            for (int b = 0; b < skin->GetBoneQuantity(); ++b)
                EXPECT_EQ(Find(m.node, skin->GetBone(b)->GetName().Std()), skin->GetBone(b)) << shape->GetName().Std();
        }
        m.node->UpdateGS();
        Du3::TriMesh* gloves = Find<Du3::TriMesh>(m.node, m.gender + std::string("_glovesShape"));
        m.glove = Find(m.node, "hnd_r")->GetWorld().ApplyInverse(SkierPoses::PlacedMiddle(*gloves, "hnd_r"));
    }
    double clock = 0;
    SkierPoses::ShowFall(*made[0].node, *Find<Du3::Bone>(made[0].node, "bkn_c"), clock);
    auto* menuBone = Find<Du3::Bone>(made[1].node, "bkn_c");
    SkierPoses::ShowAnimation(*made[1].node, *menuBone, menuBone->GetMixer()->FindAnimation("start_c_03"), 0.8, clock);
    for (Made& m : made) {
        SCOPED_TRACE(m.gender);
        Du3::Spatial* hand = Find(m.node, "hnd_r");
        const Vector3 glove = SkierPoses::PlacedMiddle(*Find<Du3::TriMesh>(m.node, m.gender + std::string("_glovesShape")), "hnd_r");
        EXPECT_LT((hand->GetWorld().ApplyInverse(glove) - m.glove).Length(), 1e-4f);
        EXPECT_LT((Find(m.node, m.held)->GetWorldTranslate() - glove).Length(), 0.01f);
    }
}

} // namespace
