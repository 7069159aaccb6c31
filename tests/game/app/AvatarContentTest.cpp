/*
 * Checks the avatar built from the generated skier data in build/data rather than from a fixture.
 * GeneratedAvatar reads the configuration, outfit images and template as a development run does,
 * and the tests check the animation and sound counts, that every file an avatar names exists,
 * composed race textures, skins bound to each copy's own bones and the fade on the face.
 * AvatarContentPixelTest then draws dressed skiers offscreen and checks colours, the shadow and
 * how both follow the skeleton.
 */
#include "game/app/AvatarBuilder.h"
#include "game/app/AvatarResources.h"
#include "game/app/AvatarSet.h"
#include "game/app/DressTextureDefinition.h"
#include "game/app/GameConfig.h"
#include "game/race/ShadowMesh.h"
#include "game/race/ShadowMeshController.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/StateLoading.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/scene/Light.h"
#include "platform/foundation/scene/MixerController.h"
#include "platform/foundation/scene/SkinningShader.h"
#include "platform/sound/SoundNode.h"
#include "tests/platform/render/OffscreenSceneTest.h"
#include "tests/game/race/ShadowFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SkierPoses.h"
#include "tests/support/SkierTemplateFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Du3::DynamicCast;
using SkierFixture::Find;

// Keeps the frame as a PNG in the folder SKIRACE_TEST_FRAMES names, when it is set (to look at it).
void KeepFrame(const std::vector<unsigned char>& frame, int size, const char* name)
{
    // Writes nothing unless the variable is set, so normal runs leave no files behind.
    if (const char* folder = std::getenv("SKIRACE_TEST_FRAMES"))
        WritePng((std::string(folder) + "/" + name).c_str(), size, size, 4, frame.data());
}

// Depth first through every effect of every node. A null spatial is allowed, so a missing subtree
// adds nothing.
void CollectTextures(Du3::Spatial* spatial, std::vector<Du3::Texture*>& textures)
{
    if (!spatial)
        return;
    for (int e = 0; e < spatial->GetEffectQuantity(); ++e) {
        for (int t = 0; t < spatial->GetEffect(e)->GetTextureQuantity(); ++t)
            textures.push_back(spatial->GetEffect(e)->GetTexture(t));
    }
    if (auto* node = DynamicCast<Du3::Node>(spatial)) {
        for (int i = 0; i < node->GetQuantity(); ++i)
            CollectTextures(node->GetChild(i), textures);
    }
}

// The generated skier and outfit of build/data, read as a development run reads them (plain
// files), with the demo edition's outfit from its configuration; no renderer.
class GeneratedAvatar {
public:
    GeneratedAvatar()
    {
        Du3::Main::Initialize();
        // The file system is global state: root and plain-file mode are set here and reset in the
        // destructor, so later tests see a default FileIO again.
        KroSystem::GetFileIO().SetRoot(SKIRACE_BUILD_DATA_DIR);
        KroSystem::GetFileIO().SetDataFiles(FileIO::DataFiles::Plain);
        // The configuration keeps its document.
        if (TiXmlDocument* document = KroSystem::LoadXmlDocument("AppConfig.xml", nullptr)) {
            GameConfig config(document, 1, "en");
            config.GetAvatarSet(set.dressCount, set.dressName, set.skiCount, set.skiName, set.shirtName, set.helmetName);
        }
        resources.LoadResources(loading, set);
        loaded = resources.LoadTemplate(loading, nullptr, nullptr);
    }
    ~GeneratedAvatar() { KroSystem::GetFileIO() = FileIO(); }

    AvatarSet set;
    StateLoading loading{nullptr};
    AvatarResources resources;
    // Set only by LoadTemplate; every test asserts it before using the template.
    bool loaded = false;
};

TEST(AvatarContentTest, TheGeneratedSkierLoadsWithEveryAnimationSoundAndOutfitImage)
{
    LogCapture log;
    GeneratedAvatar avatar;
    ASSERT_TRUE(avatar.loaded);
    EXPECT_EQ(avatar.set.dressCount, 2);
    EXPECT_EQ(avatar.set.dressName, "suit");
    Du3::Node* skierTemplate = avatar.resources.GetTemplate();
    Du3::Mixer* mixer = Find<Du3::Bone>(skierTemplate, "bkn_c")->GetMixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->GetNumAnimations(), 55);
    const AvatarAnimationIndices& indices = avatar.resources.GetAnimationIndices();
    EXPECT_EQ(mixer->GetAnimation(indices.j)->GetDuration(), 1.0f);
    EXPECT_NEAR(mixer->GetAnimation(indices.start)->GetDuration(), 6.36f, 1e-4f);
    EXPECT_FLOAT_EQ(mixer->GetAnimation(indices.menu)->GetDuration(), 4.0f);
    // With 55 animations, index 45 is the ziel animation of the generated data.
    EXPECT_EQ(indices.ziel, 45);

    for (const char* camera : {"persp", "top", "front", "side"})
        EXPECT_EQ(Find(skierTemplate, camera), nullptr) << camera;
    EXPECT_TRUE(Find(skierTemplate, "skier_collisionbox_mesh")->IsCulled());
    std::vector<Du3::Object*> sounds;
    for (const char* name : {"groundNode0", "groundNode7", "jumpNode", "windNode", "collisionNode"})
        skierTemplate->GetAllObjectsByName(name, sounds);
    // Five names find six nodes: groundNode0, groundNode7, jumpNode and collisionNode once each,
    // and windNode twice. In search order, entry 0 is groundNode0 (on game_ski) and entry 3 is the
    // first windNode (on kfr_c).
    ASSERT_EQ(sounds.size(), 6u);
    for (Du3::Object* sound : sounds) {
        const String file = DynamicCast<Du3::SoundNode>(sound)->GetSampleSettings().fileName;
        EXPECT_TRUE(KroSystem::GetFileIO().FileExists(file)) << file.Std();
    }
    EXPECT_EQ(DynamicCast<Du3::Spatial>(sounds[0])->GetParent()->GetName(), "game_ski");
    EXPECT_EQ(DynamicCast<Du3::Spatial>(sounds[3])->GetParent()->GetName(), "kfr_c");

    for (const auto* loaders : {&avatar.resources.GetDetailLoaders(), &avatar.resources.GetEquipmentLoaders()}) {
        for (const auto& loader : *loaders)
            EXPECT_NE(loader->GetImage(), nullptr) << loader->GetFileName().Std();
    }
    EXPECT_NE(avatar.resources.GetBlendLoaders()[0]->GetImage(), nullptr);
    EXPECT_NE(avatar.resources.GetShirtLoader()->GetImage(), nullptr);
    // The streamed message reads the first line, but it is built only when the expectation fails,
    // that is when there is at least one line.
    EXPECT_EQ(log.Lines().size(), 0u) << std::string(log.Lines()[0].begin(), log.Lines()[0].end());
}

// Every outfit file an avatar of any kind, use, dress and equipment names is in the data.
TEST(AvatarContentTest, EveryAvatarNamesOutfitFilesThatExist)
{
    GeneratedAvatar avatar;
    ASSERT_TRUE(avatar.loaded);
    // 3 kinds × 2 uses × 3 dresses × 3 equipment indices = 54 avatars. Out-of-range indices are
    // included, since dressCount is 2.
    for (int kind : {AVATAR_MALE, AVATAR_FEMALE, AVATAR_SKIS}) {
        for (int use : {AVATAR_RACE, AVATAR_MENU}) {
            for (int dress : {0, 1, 2}) {
                for (int equipment : {0, 1, 2}) {
                    SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(use) + " " + std::to_string(dress) + " " +
                                 std::to_string(equipment));
                    Du3::Pointer<Du3::Node> node =
                        avatar.resources.CreateAvatarNode(kind, use, dress, equipment, avatar.set, 8);
                    ASSERT_NE(node, nullptr);
                    std::vector<Du3::Texture*> textures;
                    CollectTextures(node, textures);
                    // The skis alone are a menu preview: in race use they hang on a skeleton left out.
                    EXPECT_EQ(textures.empty(), kind == AVATAR_SKIS && use == AVATAR_RACE);
                    for (Du3::Texture* texture : textures) {
                        auto* file = DynamicCast<Du3::FileImageDefinition>(texture->GetImageDefinition());
                        ASSERT_NE(file, nullptr);
                        EXPECT_TRUE(KroSystem::GetFileIO().FileExists(file->GetImageFileName()))
                            << file->GetImageFileName().Std();
                        if (!file->GetAlphaFileName().IsEmpty()) {
                            EXPECT_TRUE(KroSystem::GetFileIO().FileExists(file->GetAlphaFileName()))
                                << file->GetAlphaFileName().Std();
                        }
                    }
                }
            }
        }
    }
    // The same race hierarchy the builder test checks on the fixture, now on the generated
    // skeleton.
    Du3::Pointer<Du3::Node> race = avatar.resources.CreateAvatarNode(AVATAR_MALE, AVATAR_RACE, 0, 0, avatar.set, 8);
    EXPECT_EQ(Find(race, "ski1")->GetParent()->GetName(), "frs_r");
    EXPECT_EQ(Find(race, "ski2")->GetParent()->GetName(), "frs_l");
    EXPECT_EQ(Find(race, "game_ski1Shape")->GetParent()->GetName(), "ski2");
    EXPECT_EQ(Find(race, "pole1")->GetParent()->GetName(), "ctrl_stk_l");
    EXPECT_EQ(Find(race, "game_pole1Shape")->GetParent()->GetName(), "pole2");
    EXPECT_EQ(Find(race, "shadow"), nullptr);
    Du3::Pointer<Du3::Node> skis = avatar.resources.CreateAvatarNode(AVATAR_SKIS, AVATAR_MENU, 0, 0, avatar.set, 8);
    EXPECT_NE(Find(skis, "menu_ski"), nullptr);
    EXPECT_NE(Find(skis, "cam_guiShape2"), nullptr);
    EXPECT_EQ(Find(skis, "menu_poleShape"), nullptr);
}

TEST(AvatarContentTest, ARaceDressingComposesEveryLevelOfTheOutfit)
{
    GeneratedAvatar avatar;
    ASSERT_TRUE(avatar.loaded);
    // Dress 2 is the index after the two numbered dresses; dress 0 is a numbered one.
    for (int dress : {0, 2}) {
        SCOPED_TRACE(dress);
        Du3::Pointer<Du3::Node> node = avatar.resources.CreateAvatarNode(AVATAR_FEMALE, AVATAR_RACE, dress, 2, avatar.set, 8);
        ASSERT_TRUE(avatar.resources.DressAvatar(node, AVATAR_RACE, dress, 1.0f, 4.0f, SkiTuning{40, 70, 30}, avatar.set, 8));
        for (const char* shape : {"female_dressShape", "female_glovesShape", "shoesShape", "female_glassShape",
                                  "game_skiShape", "game_ski1Shape", "game_poleShape", "game_pole1Shape"}) {
            Du3::Effect* effect = Find(node, shape)->GetEffect();
            // Race dressing composes each listed shape's layers into one texture, whose image must
            // have a full mip chain.
            ASSERT_EQ(effect->GetTextureQuantity(), 1) << shape;
            auto* composed = DynamicCast<DressTextureDefinition>(effect->GetTexture(0)->GetImageDefinition());
            ASSERT_NE(composed, nullptr) << shape;
            ImagePtr image = composed->CreateImage();
            ASSERT_NE(image, nullptr) << shape;
            EXPECT_EQ(image->GetLevelCount(), Image::GetFullLevelCount(image->GetWidth(), image->GetHeight())) << shape;
        }
        // The chart's colour of the tuning is on the skis (not the white of a missing chart).
        auto* ski = DynamicCast<DressTextureDefinition>(Find(node, "game_skiShape")->GetEffect()->GetTexture(0)->GetImageDefinition());
        // Not white shows that the chart was found. Equality with GetEquipColor shows that this
        // tuning's pixel was used.
        EXPECT_NE(ski->GetMaterial()->Diffuse, ColorRGBA::White());
        EXPECT_EQ(ski->GetMaterial()->Diffuse, avatar.resources.GetEquipColor(SkiTuning{40, 70, 30}));
    }
}

// Race and menu copies carry skins over their own bones, not the template's: bent one way and
// another, each copy's body follows its skeleton (the gloves with the hands and the skis and poles
// they hold, the boots with the feet, the face with the head) while a copy left standing and the
// template stay as modelled.
TEST(AvatarContentTest, EachAvatarsBodyFollowsItsOwnSkeleton)
{
    GeneratedAvatar avatar;
    ASSERT_TRUE(avatar.loaded);
    Du3::Node* skierTemplate = avatar.resources.GetTemplate();
    struct Made {
        int kind, use;
        const char* gender;
        // The three animation states: null plays the fall, a name plays that animation, and an
        // empty string leaves the copy standing.
        const char* animation; // null: the fall
        Du3::Pointer<Du3::Node> node;
        // Each part's middle in its bone's frame, at rest; the right glove's in the world.
        std::vector<Vector3> rest;
        Vector3 glove;
    };
    // The last is left standing.
    Made made[] = {{AVATAR_MALE, AVATAR_RACE, "male", nullptr, {}, {}, {}},
                   {AVATAR_FEMALE, AVATAR_MENU, "female", "start_c_03", {}, {}, {}},
                   {AVATAR_FEMALE, AVATAR_RACE, "female", "j2l1", {}, {}, {}},
                   {AVATAR_MALE, AVATAR_MENU, "male", "", {}, {}, {}}};
    struct Part {
        std::string shape;
        const char* bone;
    };
    auto partsOf = [](const std::string& gender) {
        return std::vector<Part>{{gender + "_glovesShape", "hnd_r"}, {gender + "_glovesShape", "hnd_l"},
                                 {"shoesShape", "frs_r"},          {"shoesShape", "frs_l"},
                                 {gender + "_faceShape", "kfr_c"}, {gender + "_helmetShape", "kfr_c"}};
    };
    for (Made& m : made) {
        SCOPED_TRACE(m.gender + std::string(m.use == AVATAR_RACE ? " race" : " menu"));
        m.node = avatar.resources.CreateAvatarNode(m.kind, m.use, 0, 0, avatar.set, 8);
        ASSERT_NE(m.node, nullptr);
        std::vector<Du3::TriMesh*> skinned;
        SkierPoses::CollectSkinned(m.node, skinned);
        // Seven skinned meshes per avatar.
        ASSERT_EQ(skinned.size(), 7u);
        for (Du3::TriMesh* shape : skinned) {
            auto* skin = DynamicCast<Du3::SkinningShader>(shape->GetEffect());
            for (int b = 0; b < skin->GetBoneQuantity(); ++b) {
                const String& name = skin->GetBone(b)->GetName();
                // Every bone of every skin is the bone of that name in this copy, and never the
                // template's bone of that name.
                EXPECT_EQ(Find(m.node, name.Std()), skin->GetBone(b)) << shape->GetName().Std() << " " << name.Std();
                EXPECT_NE(Find(skierTemplate, name.Std()), skin->GetBone(b)) << shape->GetName().Std() << " " << name.Std();
            }
        }
        // World transforms are brought up to date before measuring, so the rest positions are the
        // modelled pose.
        m.node->UpdateGS();
        for (const Part& part : partsOf(m.gender)) {
            const Vector3 middle = SkierPoses::PlacedMiddle(*Find<Du3::TriMesh>(m.node, part.shape), part.bone);
            m.rest.push_back(Find(m.node, part.bone)->GetWorld().ApplyInverse(middle));
        }
        m.glove = SkierPoses::PlacedMiddle(*Find<Du3::TriMesh>(m.node, m.gender + std::string("_glovesShape")), "hnd_r");
    }
    // One clock is shared by all the copies, so each pose advances from where the previous one
    // left it.
    double clock = 0;
    for (Made& m : made) {
        auto* bone = Find<Du3::Bone>(m.node, "bkn_c");
        if (!m.animation)
            SkierPoses::ShowFall(*m.node, *bone, clock);
        else if (*m.animation)
            SkierPoses::ShowAnimation(*m.node, *bone, bone->GetMixer()->FindAnimation(m.animation), 0.7, clock);
    }
    for (Made& m : made) {
        SCOPED_TRACE(m.gender + std::string(m.use == AVATAR_RACE ? " race" : " menu"));
        const std::vector<Part> parts = partsOf(m.gender);
        for (size_t i = 0; i < parts.size(); ++i) {
            Du3::Spatial* bone = Find(m.node, parts[i].bone);
            const Vector3 middle = SkierPoses::PlacedMiddle(*Find<Du3::TriMesh>(m.node, parts[i].shape), parts[i].bone);
            // A part that follows its bone keeps its middle in the bone's frame: the bone moved,
            // but the middle stays within 1e-4 of where it rested.
            EXPECT_LT((bone->GetWorld().ApplyInverse(middle) - m.rest[i]).Length(), 1e-4f) << parts[i].shape << " " << parts[i].bone;
        }
        const Vector3 glove = SkierPoses::PlacedMiddle(*Find<Du3::TriMesh>(m.node, m.gender + std::string("_glovesShape")), "hnd_r");
        // Only an empty animation name means standing; the null of the fall does not.
        const bool standing = m.animation && !*m.animation;
        if (standing) {
            // Untouched by the others' bones, the body stands where it was modelled.
            std::vector<Du3::TriMesh*> skinned;
            SkierPoses::CollectSkinned(m.node, skinned);
            for (Du3::TriMesh* shape : skinned) {
                std::vector<Vector3> placed;
                // For the standing copy, deforming the bind vertices with its untouched bones must
                // give them back within 1e-5. This fails if another copy's pose had moved its
                // bones.
                DynamicCast<Du3::SkinningShader>(shape->GetEffect())->Deform(shape->GetWorld(), shape->GetVertices()->GetData(), nullptr, placed, nullptr);
                for (size_t v = 0; v < placed.size(); ++v)
                    ASSERT_LT((placed[v] - shape->GetVertices()->GetData()[v]).Length(), 1e-5f) << shape->GetName().Std();
            }
        } else {
            // Posed copies must move the right hand by more than 0.1, or the follow checks above
            // would pass trivially.
            EXPECT_GT((glove - m.glove).Length(), 0.1f) << "the pose moves the hand";
        }
        // What the hands hold stays in the gloves: the race poles, the menu's skis.
        Du3::Spatial* held = m.use == AVATAR_RACE ? Find(m.node, "pole2") : Find(m.node, "menu_skiShape");
        ASSERT_NE(held, nullptr);
        EXPECT_LT((held->GetWorldTranslate() - glove).Length(), 0.01f);
        if (m.use == AVATAR_RACE) {
            EXPECT_LT((Find(m.node, "pole1")->GetWorldTranslate() -
                       SkierPoses::PlacedMiddle(*Find<Du3::TriMesh>(m.node, m.gender + std::string("_glovesShape")), "hnd_l"))
                          .Length(),
                      0.01f);
        }
    }
    // The template's body stands as modelled.
    skierTemplate->UpdateGS();
    for (const char* shape : {"male_dressShape", "female_glovesShape", "shoesShape"}) {
        auto* mesh = Find<Du3::TriMesh>(skierTemplate, shape);
        std::vector<Vector3> placed;
        DynamicCast<Du3::SkinningShader>(mesh->GetEffect())->Deform(mesh->GetWorld(), mesh->GetVertices()->GetData(), nullptr, placed, nullptr);
        for (size_t v = 0; v < placed.size(); ++v)
            ASSERT_LT((placed[v] - mesh->GetVertices()->GetData()[v]).Length(), 1e-5f) << shape;
    }
}

// The fade reaches the face: its material is on the face's node, which the fade sets, and no
// material of the face's own mesh hides it.
TEST(AvatarContentTest, TheFaceFadesWithTheAvatar)
{
    GeneratedAvatar avatar;
    ASSERT_TRUE(avatar.loaded);
    for (int use : {AVATAR_RACE, AVATAR_MENU}) {
        SCOPED_TRACE(use);
        Du3::Pointer<Du3::Node> node = avatar.resources.CreateAvatarNode(AVATAR_FEMALE, use, 1, 0, avatar.set, 8);
        ASSERT_TRUE(avatar.resources.DressAvatar(node, use, 1, 2.0f, 4.0f, SkiTuning{}, avatar.set, 8));
        SetAvatarAlpha(node, 0.5f);
        node->UpdateGS();
        node->UpdateRS();
        for (const char* shape : {"female_faceShape", "female_helmetShape", "female_dressShape"}) {
            // The state read here is the one UpdateRS gathered down the tree, so the material set
            // on the face's node reaches the face mesh.
            auto* material = DynamicCast<Du3::MaterialState>(Find<Du3::Geometry>(node, shape)->GetState(Du3::GlobalState::MATERIAL));
            ASSERT_NE(material, nullptr) << shape;
            EXPECT_FLOAT_EQ(material->Diffuse.a, 0.5f) << shape;
        }
    }
}

// The generated skier drawn at 192 x 192 lit by a white sun, its textures read from build/data.
class AvatarContentPixelTest : public ::testing::Test {
protected:
    // At 192 × 192, the frustum of ±0.2 at near 1 gives 480 pixels per unit at distance 1.
    static constexpr int kSize = 192;

    void SetUp() override
    {
        ASSERT_TRUE(avatar.loaded);
        target = OpenOffscreen(kSize, kSize);
        ASSERT_TRUE(target.renderer);
        scene = SceneRenderer::Create(*target.renderer, KroSystem::GetFileIO().GetResourceReader());
        ASSERT_TRUE(scene);
        camera = new Du3::Camera;
        camera->SetFrustum(-0.2f, 0.2f, -0.2f, 0.2f, 1.0f, 100.0f);
        scene->SetCamera(camera);
        // Ambient 0.4 plus diffuse 0.7 of white light, so fully lit white cloth can saturate while
        // shaded parts stay below the white threshold.
        light = new Du3::Light(Du3::Light::LT_DIRECTIONAL);
        light->Ambient = ColorRGBA(0.4f, 0.4f, 0.4f, 1);
        light->Diffuse = ColorRGBA(0.7f, 0.7f, 0.7f, 1);
        root = new Du3::Node;
        root->SetLight(light);
    }
    const std::vector<unsigned char>& Draw(const char* keepAs)
    {
        // Geometry and render states are updated just before drawing, so nodes attached since the
        // last draw are placed and lit.
        root->UpdateGS(1.0);
        root->UpdateRS();
        frame = DrawFrame(*target.renderer, *scene, *root);
        KeepFrame(frame, kSize, keepAs);
        return frame;
    }

    GeneratedAvatar avatar;
    OffscreenTarget target;
    std::unique_ptr<SceneRenderer> scene;
    Du3::Pointer<Du3::Camera> camera;
    Du3::Pointer<Du3::Light> light;
    Du3::Pointer<Du3::Node> root;
    std::vector<unsigned char> frame;
};

// Lit from the front: dressed for the race (composed textures) and for the menu (layered textures),
// the skier shows the suit's red where the dress is and the details' green.
TEST_F(AvatarContentPixelTest, TheDressedSkierShowsItsSuitAndDetailColours)
{
    camera->SetFrame(Vector3(0, 0.75f, 6), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1));
    light->SetDirection(Vector3(-0.3f, -0.4f, -1).Normalized());
    const int units = scene->GetTextureUnitCount();
    for (int use : {AVATAR_RACE, AVATAR_MENU}) {
        SCOPED_TRACE(use);
        Du3::Pointer<Du3::Node> node = avatar.resources.CreateAvatarNode(AVATAR_MALE, use, 0, 0, avatar.set, units);
        // Of the two angles, 0 is red and 2π/3 green on HueToColor's wheel: the two colours the
        // counts below look for.
        ASSERT_TRUE(avatar.resources.DressAvatar(node, use, 0, 0.0f, 2.0f * Math::PI / 3.0f, SkiTuning{}, avatar.set,
                                                 units));
        root->AttachChild(node);
        Draw(use == AVATAR_RACE ? "avatar_race_skier.png" : "avatar_menu_skier.png");
        // Detached again, so the second use draws alone on the same root.
        root->DetachChild(node);
        int drawn = 0, red = 0, green = 0, white = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const Rgba p = PixelAt(frame, kSize, x, y);
                drawn += p.r + p.g + p.b > 0;
                // A pixel counts as red or green when that channel is above 60 and more than twice
                // each other channel. Drawn is any pixel that is not black.
                red += p.r > 2 * p.g && p.r > 2 * p.b && p.r > 60;
                green += p.g > 2 * p.r && p.g > 2 * p.b && p.g > 60;
                white += p.r > 240 && p.g > 240 && p.b > 240;
            }
        }
        // More than 1843 of the 36864 pixels must be drawn, and more than a tenth of those must be
        // red.
        EXPECT_GT(drawn, kSize * kSize / 20);
        EXPECT_GT(red, drawn / 10);
        EXPECT_GT(green, 0);
        // No texture of the outfit is missing (a missing one draws white): only the shirt's number
        // field is white.
        EXPECT_LT(white, drawn / 8);
    }
}

// The race skier's shadow on the snow under a sun from behind its left: seen from the front and
// above, the snow is darkened where the shadow lies (in front of the skier, to its right).
TEST_F(AvatarContentPixelTest, TheRaceSkiersShadowLiesOnTheSnow)
{
    const Vector3 eye(0, 4, 5), direction = (Vector3(0, 0.3f, 0) - eye).Normalized();
    // The up vector (0, -dz, dy) is perpendicular to the view direction, whose x is 0, so the
    // frame stays orthogonal while the camera looks down at the skier.
    camera->SetFrame(eye, Vector3(1, 0, 0), Vector3(0, -direction.z, direction.y), direction);
    camera->SetFrustum(-0.35f, 0.35f, -0.35f, 0.35f, 1.0f, 100.0f);
    // Light travelling toward -x, down and toward +z (the camera) throws the shadow in front of
    // the skier and to the picture's left, the skier's right.
    light->SetDirection(Vector3(-0.6f, -1.0f, 0.8f).Normalized());
    // Flat snow at height -0.1 over a 12 × 12 square; the height map lets the shadow find the
    // ground.
    TerrainGrid snow(-6, 6, -6, 6, 6, [](float, float) { return -0.1f; });
    std::unique_ptr<HeightMapP2> heights = MakeHeightMap({&snow});
    root->AttachChild(snow.Mesh());

    const int units = scene->GetTextureUnitCount();
    Du3::Pointer<Du3::Node> node = avatar.resources.CreateAvatarNode(AVATAR_FEMALE, AVATAR_RACE, 1, 1, avatar.set, units);
    ASSERT_TRUE(avatar.resources.DressAvatar(node, AVATAR_RACE, 1, 4.0f, 1.0f, SkiTuning{}, avatar.set, units));
    root->AttachChild(node);
    root->UpdateGS();
    std::vector<Du3::Pointer<Du3::TriMesh>> meshes;
    std::vector<Du3::Object*> found;
    for (const char* name : {"female_dressShape", "female_helmetShape", "female_faceShape", "female_glovesShape",
                             "shoesShape", "game_skiShape", "game_ski1Shape", "game_poleShape", "game_pole1Shape"})
        node->GetAllObjectsByName(name, found);
    for (Du3::Object* object : found)
        meshes.emplace_back(DynamicCast<Du3::TriMesh>(object));
    Du3::Pointer<ShadowMesh> shadow = ShadowMesh::CreateShadow(meshes, light, heights.get());
    // The projection point is the skier's foot position, at the origin here.
    DynamicCast<ShadowMeshController>(shadow->GetController(0))->ProjectionPoint = Vector3(0, 0.0f, 0);
    root->AttachChild(shadow);
    Draw("avatar_race_shadow.png");

    // In the lower part of the picture, the snow in front of the skier: the shadow darkens some of it.
    const Rgba snowPixel = PixelAt(frame, kSize, 5, kSize - 5);
    int darker = 0;
    // Only rows from 120 down are searched, the near snow where the skier's body is not drawn.
    for (int y = kSize * 5 / 8; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            darker += PixelAt(frame, kSize, x, y).r < snowPixel.r * 3 / 4;
    EXPECT_GT(darker, 50);
    for (const Vector3& p : shadow->GetVertices()->GetData())
        ASSERT_NEAR(p.y, -0.05f, 1e-5f);
}

// Moved aside and leant by its skeleton, as the rag doll places a racer, the race skier is drawn
// where its bones are, and its shadow is cast from there.
TEST_F(AvatarContentPixelTest, TheBodyAndItsShadowFollowTheSkeleton)
{
    camera->SetFrame(Vector3(0, 0.75f, 6), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1));
    light->SetDirection(Vector3(-0.2f, -1.0f, -0.5f).Normalized());
    TerrainGrid snow(-6, 6, -6, 6, 6, [](float, float) { return -0.1f; });
    std::unique_ptr<HeightMapP2> heights = MakeHeightMap({&snow});
    root->AttachChild(snow.Mesh());
    const int units = scene->GetTextureUnitCount();
    Du3::Pointer<Du3::Node> node = avatar.resources.CreateAvatarNode(AVATAR_MALE, AVATAR_RACE, 0, 0, avatar.set, units);
    ASSERT_TRUE(avatar.resources.DressAvatar(node, AVATAR_RACE, 0, 0.0f, 2.0f, SkiTuning{}, avatar.set, units));
    root->AttachChild(node);
    root->UpdateGS();
    std::vector<Du3::Pointer<Du3::TriMesh>> meshes;
    std::vector<Du3::Object*> found;
    for (const char* name : {"male_dressShape", "male_helmetShape", "male_faceShape", "male_glovesShape", "shoesShape",
                             "game_skiShape", "game_ski1Shape", "game_poleShape", "game_pole1Shape"})
        node->GetAllObjectsByName(name, found);
    for (Du3::Object* object : found)
        meshes.emplace_back(DynamicCast<Du3::TriMesh>(object));
    Du3::Pointer<ShadowMesh> shadow = ShadowMesh::CreateShadow(meshes, light, heights.get());
    auto* projection = DynamicCast<ShadowMeshController>(shadow->GetController(0));
    projection->ProjectionPoint = Vector3(0, 0, 0);
    root->AttachChild(shadow);

    // The suit's middle column in the picture, and the shadow's middle on the snow.
    auto measure = [&](const char* keepAs, float& suitColumn, Vector3& shadowMiddle) {
        // Returns the mean column of the suit's red pixels and the mean of the shadow's vertices.
        // More than 737 red pixels are required, so the mean is not taken over a handful of stray
        // pixels.
        Draw(keepAs);
        int red = 0;
        float columns = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const Rgba p = PixelAt(frame, kSize, x, y);
                if (p.r > 2 * p.g && p.r > 2 * p.b && p.r > 60) {
                    ++red;
                    columns += float(x);
                }
            }
        }
        ASSERT_GT(red, kSize * kSize / 50) << keepAs;
        suitColumn = columns / float(red);
        shadowMiddle = Vector3();
        for (const Vector3& p : shadow->GetVertices()->GetData())
            shadowMiddle += p / float(shadow->GetVertices()->GetQuantity());
    };
    float standing = 0, moved = 0;
    Vector3 standingShadow, movedShadow;
    measure("avatar_race_standing.png", standing, standingShadow);

    // 0.6 to the skier's left (+x, to the right in the picture), leant into it.
    auto* bone = Find<Du3::Bone>(node, "bkn_c");
    auto* controller = DynamicCast<Du3::MixerController>(bone->GetController(0));
    ASSERT_NE(controller, nullptr);
    // The skeleton root is moved 0.6 along +x and rolled by -0.25 about z. The override keeps the
    // mixer from replacing this pose on the next update.
    controller->setTranslation(bone->GetPoseTranslate() + Vector3(0.6f, 0, 0));
    controller->setRotation(bone->GetPoseRotate() * Matrix3::RotationZ(-0.25f));
    controller->SetOverride(true);
    // The projection point moves with the body, as it would for a racer placed by the rag doll.
    projection->ProjectionPoint = Vector3(0.6f, 0, 0);
    measure("avatar_race_moved.png", moved, movedShadow);

    // 0.6 units are 48 pixels at the skier's distance.
    EXPECT_NEAR(moved - standing, 48.0f, 12.0f);
    // The shadow moves the same 0.6 in x and stays at the same depth.
    EXPECT_NEAR(movedShadow.x - standingShadow.x, 0.6f, 0.12f);
    EXPECT_NEAR(movedShadow.z, standingShadow.z, 0.1f);
}

} // namespace
