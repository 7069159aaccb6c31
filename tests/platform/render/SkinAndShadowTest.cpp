#include "platform/render/SceneRenderer.h"

#include "platform/foundation/scene/Bone.h"
#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/Light.h"
#include "platform/foundation/scene/Mixer.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/SkinningShader.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/render/Display.h"
#include "tests/platform/render/GlTestScene.h"
#include "tests/platform/render/OffscreenSceneTest.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

using namespace Du3;

namespace {

constexpr int kSize = 64;
// At the distance of 5 the frustum below shows 5 units across: 12.8 pixels per unit.
constexpr float kPixelsPerUnit = kSize / 5.0f;

constexpr Rgba kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255};

// A mesh of quads given by their corners (counter-clockwise seen from the side they face), with
// the normals of their faces.
Pointer<TriMesh> Quads(const std::vector<Vector3>& corners)
{
    std::vector<int32_t> indices;
    for (int32_t q = 0; q + 3 < int32_t(corners.size()); q += 4) {
        for (int32_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(q + i);
    }
    return new TriMesh(new Vector3Array(corners), new IntArray(indices), true);
}

// Each test opens its own display and renderer, so two of them render a scene independently.
class Rendering {
public:
    Rendering()
    {
        OffscreenTarget target = OpenOffscreen(kSize, kSize);
        display = std::move(target.display);
        renderer = std::move(target.renderer);
        if (renderer)
            scene = SceneRenderer::Create(*renderer, PlainFileReader("."));
    }

    const std::vector<unsigned char>& Render(Node& root, Camera& camera)
    {
        root.UpdateGS();
        root.UpdateRS();
        scene->SetCamera(&camera);
        frame = DrawFrame(*renderer, *scene, root);
        return frame;
    }

    Rgba At(int x, int y) const { return PixelAt(frame, kSize, x, y); }

    // The mean column of the pixels that are not black, or -1 when every pixel is.
    float CentreColumn() const
    {
        double sum = 0;
        int count = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                if (!(At(x, y) == kBlack)) {
                    sum += x + 0.5;
                    ++count;
                }
            }
        }
        return count ? float(sum / count) : -1.0f;
    }

    std::unique_ptr<Display> display;
    std::unique_ptr<GlRenderer> renderer;
    std::unique_ptr<SceneRenderer> scene;
    std::vector<unsigned char> frame;
};

class SkinAndShadowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.scene);
        root = new Node;
        // Looking down -z from (0, 0, 5) unless a test looks from elsewhere.
        camera = new Camera;
        camera->SetFrame(Vector3(0, 0, 5), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1));
        camera->SetFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 100.0f);
    }

    // The column of a world x at the depth z = 0 seen from the front camera.
    static float Column(float x) { return kSize / 2.0f + kPixelsPerUnit * x; }

    LogCapture log;
    Rendering gl;
    Pointer<Node> root;
    Pointer<Camera> camera;
};

// Two bones standing at the origin at bind time (so their offsets are the identity) and a unit
// square skinned to them with the same weights at every vertex. The mesh is not below a bone.
struct SkinnedSquare {
    Pointer<Bone> left = new Bone, right = new Bone;
    Pointer<TriMesh> mesh = Quads({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}});
    Pointer<SkinningShader> skin = new SkinningShader;

    SkinnedSquare(Node& root, float leftWeight)
    {
        root.AttachChild(left);
        root.AttachChild(right);
        root.AttachChild(mesh);
        skin->AddBone(left, Transformation());
        skin->AddBone(right, Transformation());
        for (int v = 0; v < 4; ++v) {
            skin->GetBoneIndices().insert(skin->GetBoneIndices().end(), {0, 1, 0, 0});
            skin->GetWeights().insert(skin->GetWeights().end(), {leftWeight, 1 - leftWeight, 0, 0});
        }
        mesh->SetEffect(skin);
    }
};

TEST_F(SkinAndShadowTest, ASkinnedMeshFollowsItsBone)
{
    SkinnedSquare square(*root, 1.0f);
    gl.Render(*root, *camera);
    EXPECT_NEAR(gl.CentreColumn(), Column(0), 0.5f);
    EXPECT_EQ(gl.At(32, 32), kWhite);

    // The bone moves the mesh; the mesh's own transformation plays no part once it is skinned.
    square.left->SetLocalTranslate(Vector3(1, 0.5f, 0));
    square.mesh->SetLocalTranslate(Vector3(-3, 0, 0));
    gl.Render(*root, *camera);
    EXPECT_NEAR(gl.CentreColumn(), Column(1), 0.5f);
    EXPECT_EQ(gl.At(int(Column(1)), 32 - int(0.5f * kPixelsPerUnit)), kWhite);
    EXPECT_EQ(gl.At(32, 32), kBlack);

    // Turned a quarter about z and scaled by two, the square stands twice as wide.
    square.left->SetLocalTranslate(Vector3(0, 0, 0));
    square.left->SetLocalRotate(Matrix3(0, -1, 0, 1, 0, 0, 0, 0, 1));
    square.left->SetLocalScale(2);
    gl.Render(*root, *camera);
    EXPECT_EQ(gl.At(int(Column(0.9f)), 32), kWhite);
    EXPECT_EQ(gl.At(int(Column(1.1f)), 32), kBlack);
}

TEST_F(SkinAndShadowTest, TwoWeightsBlendTheBonesPlaces)
{
    struct Case {
        float leftWeight, expectedX;
    };
    // The left bone stands at x = -1 and the right one at x = +1.
    for (const Case& c : {Case{1, -1}, Case{0, 1}, Case{0.5f, 0}, Case{0.25f, 0.5f}}) {
        root = new Node;
        SkinnedSquare square(*root, c.leftWeight);
        square.left->SetLocalTranslate(Vector3(-1, 0, 0));
        square.right->SetLocalTranslate(Vector3(1, 0, 0));
        gl.Render(*root, *camera);
        EXPECT_NEAR(gl.CentreColumn(), Column(c.expectedX), 0.5f) << c.leftWeight;
    }
}

// A plane y = 0 seen from (0, 5, 0) straight down (screen right = +x, screen up = -z), with a
// box of half extent 0.5 between the heights 0.75 and 1.25 over the origin, and a light falling
// along (1, -1, 0): the box's shadow on the plane covers x from 0.25 to 1.75, z from -0.5 to 0.5.
// Seen from above, the box itself hides the plane up to x = 0.5 x 5 / 3.75 = 0.67.
struct ShadowScene {
    Pointer<TriMesh> plane = Quads({{-3, 0, 3}, {3, 0, 3}, {3, 0, -3}, {-3, 0, -3}});
    Pointer<TriMesh> box;
    Pointer<Light> light = new Light(Light::LT_DIRECTIONAL);
    Pointer<ShadowMapEffect> effect = new ShadowMapEffect(1024);

    explicit ShadowScene(Node& root)
    {
        const float a = -0.5f, b = 0.5f, low = 0.75f, high = 1.25f;
        box = Quads({
            {a, high, b}, {b, high, b}, {b, high, a}, {a, high, a},     // top
            {a, low, a}, {b, low, a}, {b, low, b}, {a, low, b},         // bottom
            {a, low, b}, {b, low, b}, {b, high, b}, {a, high, b},       // +z
            {b, low, a}, {a, low, a}, {a, high, a}, {b, high, a},       // -z
            {b, low, b}, {b, low, a}, {b, high, a}, {b, high, b},       // +x
            {a, low, a}, {a, low, b}, {a, high, b}, {a, high, a},       // -x
        });
        Paint(*plane, ColorRGBA(1, 1, 1, 1));
        Paint(*box, ColorRGBA(1, 0, 0, 1));
        root.AttachChild(plane);
        root.AttachChild(box);
        light->SetDirection(Vector3(1, -1, 0));
        effect->SetLight(light);
        effect->ShadowColor = ColorRGB(0.2f, 0.6f, 1);
        root.SetEffect(effect);
    }

    static void LookDown(Camera& camera)
    {
        camera.SetFrame(Vector3(0, 5, 0), Vector3(1, 0, 0), Vector3(0, 0, -1), Vector3(0, -1, 0));
    }
};

// The pixel of the plane's point (x, 0, z) seen from above.
int ColumnOf(float x) { return int(kSize / 2.0f + kPixelsPerUnit * x); }
int RowOf(float z) { return int(kSize / 2.0f + kPixelsPerUnit * z); }

TEST_F(SkinAndShadowTest, AShadowMapDarkensWhatTheBoxHidesFromTheLight)
{
    ShadowScene shadow(*root);
    ShadowScene::LookDown(*camera);
    gl.Render(*root, *camera);
    const Rgba tinted{51, 153, 255, 255};
    // Inside the shadow: tinted by the shadow colour.
    for (auto [x, z] : {std::pair{1.0f, 0.0f}, {1.5f, 0.3f}, {1.2f, -0.35f}, {0.9f, 0.0f}})
        EXPECT_EQ(gl.At(ColumnOf(x), RowOf(z)), tinted) << x << " " << z;
    // Around it the plane is unchanged, and the box is red.
    for (auto [x, z] : {std::pair{-1.5f, 0.0f}, {2.1f, 0.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.5f}})
        EXPECT_EQ(gl.At(ColumnOf(x), RowOf(z)), kWhite) << x << " " << z;
    EXPECT_EQ(gl.At(32, 32), kRed);
    EXPECT_EQ(shadow.effect->GetShadeWidth(), 1024);

    // A plane that does not receive, or a box that does not cast, shows no shadow.
    auto* noReceive = new ShadowState;
    noReceive->Receive = false;
    shadow.plane->SetGlobalState(noReceive);
    gl.Render(*root, *camera);
    EXPECT_EQ(gl.At(ColumnOf(1), RowOf(0)), kWhite);
    shadow.plane->RemoveGlobalState(GlobalState::SHADOW);
    auto* noCast = new ShadowState;
    noCast->Enabled = false;
    shadow.box->SetGlobalState(noCast);
    gl.Render(*root, *camera);
    EXPECT_EQ(gl.At(ColumnOf(1), RowOf(0)), kWhite);
    shadow.box->RemoveGlobalState(GlobalState::SHADOW);

    // A light switched off casts nothing; the light's turn moves the shadow to the other side.
    shadow.light->On = false;
    gl.Render(*root, *camera);
    EXPECT_EQ(gl.At(ColumnOf(1), RowOf(0)), kWhite);
    shadow.light->On = true;
    shadow.light->SetDirection(Vector3(-1, -1, 0));
    gl.Render(*root, *camera);
    EXPECT_EQ(gl.At(ColumnOf(1), RowOf(0)), kWhite);
    EXPECT_EQ(gl.At(ColumnOf(-1), RowOf(0)), tinted);

    // Only a directional light casts into a shade map; another kind is logged once.
    shadow.light->SetLightType(Light::LT_SPOT);
    gl.Render(*root, *camera);
    gl.Render(*root, *camera);
    EXPECT_EQ(gl.At(ColumnOf(-1), RowOf(0)), kWhite);
    int warnings = 0;
    for (const std::wstring& line : log.Lines())
        warnings += line.find(L"not directional") != std::wstring::npos ? 1 : 0;
    EXPECT_EQ(warnings, 1);
}

// The shade map is drawn only where receivers in view can read it: a caster whose shade falls
// wholly outside the view is not drawn into it, one out of view whose shade falls into it is,
// and the frame is the one drawn with the whole map. The scissor a caller set stays as it was.
TEST_F(SkinAndShadowTest, OnlyCastersWhoseShadeFallsInViewAreDrawnIntoTheShadeMap)
{
    ShadowScene shadow(*root);
    // Seen from above at (0, 5, 0) down to just below the plane: x and z from -2.5 to 2.5 on it.
    ShadowScene::LookDown(*camera);
    camera->SetFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 5.05f);
    // Out of view at x = -3.6 but shading the plane from x = -3.35 to -1.85, and out of view at
    // z = 4.5 with its shade there too.
    auto boxAt = [&](float x, float z) {
        Pointer<Node> holder = new Node;
        holder->SetLocalTranslate(Vector3(x, 0, z));
        Pointer<TriMesh> copy = new TriMesh(shadow.box->GetVertices(), shadow.box->GetIndices());
        copy->SetNormals(shadow.box->GetNormals());
        Paint(*copy, ColorRGBA(0, 1, 0, 1));
        holder->AttachChild(copy);
        root->AttachChild(holder);
    };
    boxAt(-3.6f, 0);
    boxAt(0, 4.5f);
    // The cut map, then the whole one: the same frame, with one caster more drawn.
    gl.scene->ResetDrawCounts();
    const std::vector<unsigned char> cut = gl.Render(*root, *camera);
    const long cutCasters = gl.scene->GetDrawCounts().shadowDraws;
    gl.scene->DrawEverythingForTesting(true);
    gl.scene->ResetDrawCounts();
    EXPECT_EQ(gl.Render(*root, *camera), cut);
    EXPECT_EQ(gl.scene->GetDrawCounts().shadowDraws, cutCasters + 1);
    const Rgba tinted{51, 153, 255, 255};
    EXPECT_EQ(gl.At(ColumnOf(-2.2f), RowOf(0)), tinted) << "the shade of the box out of view";
    EXPECT_EQ(gl.At(ColumnOf(1.0f), RowOf(0)), tinted) << "the shade of the box in view";
    EXPECT_EQ(gl.At(ColumnOf(-2.45f), RowOf(2.0f)), kWhite) << "lit at the edge of the view";

    // A scissor the caller set (the interface's, around a model) is still set afterwards.
    gl.scene->DrawEverythingForTesting(false);
    glEnable(GL_SCISSOR_TEST);
    glScissor(3, 4, 50, 60);
    EXPECT_TRUE(gl.renderer->BeginScene());
    EXPECT_TRUE(gl.scene->DrawScene(root));
    gl.renderer->EndScene();
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ((std::vector<GLint>{box[0], box[1], box[2], box[3]}), (std::vector<GLint>{3, 4, 50, 60}));
    glDisable(GL_SCISSOR_TEST);
}

// An image of 2 x 1 texels: the left one transparent, the right one opaque.
class HalfOpaqueImage : public DynamicImageDefinition {
public:
    ImagePtr CreateImage() override
    {
        auto image = std::make_shared<Image>(Image::RGBA8888, 2, 1, 1, "half");
        const unsigned char texels[8] = {255, 255, 255, 0, 255, 255, 255, 255};
        std::copy(std::begin(texels), std::end(texels), image->GetData());
        return image;
    }
};

// A sky drawn behind a shaded scene takes no shade from the scene's map, though the translucent
// draw that brings it on lies inside the shaded part: the frame is the one of the sky drawn first.
TEST_F(SkinAndShadowTest, ASkyBehindAShadedSceneTakesNoShadeFromIt)
{
    ShadowScene shadow(*root);
    // From high above the view reaches past the plane's edge at x = 3; the sky lies below the
    // plane, which shades it from x = -1 to 5.
    camera->SetFrame(Vector3(0, 15, 0), Vector3(1, 0, 0), Vector3(0, 0, -1), Vector3(0, -1, 0));
    Pointer<TriMesh> glass = Quads({{-2.5f, 0.1f, 2.5f}, {-1.5f, 0.1f, 2.5f}, {-1.5f, 0.1f, 1.5f}, {-2.5f, 0.1f, 1.5f}});
    Paint(*glass, ColorRGBA(1, 1, 1, 0.5f));
    auto* blend = new AlphaState;
    blend->BlendEnabled = true;
    glass->SetGlobalState(blend);
    root->AttachChild(glass);
    Pointer<Node> sky = new Node;
    Pointer<TriMesh> dome = Quads({{-20, -2, 20}, {20, -2, 20}, {20, -2, -20}, {-20, -2, -20}});
    Paint(*dome, ColorRGBA(0.4f, 0.6f, 0.9f, 1));
    sky->AttachChild(dome);
    auto* noTest = new ZBufferState;
    noTest->Enabled = false;
    sky->SetGlobalState(noTest);
    for (Node* node : {root.Get(), sky.Get()}) {
        node->UpdateGS();
        node->UpdateRS();
    }
    gl.scene->SetCamera(camera);
    auto draw = [&](bool behind) {
        GlRenderer& renderer = *gl.renderer;
        EXPECT_TRUE(renderer.BeginScene());
        renderer.SetBackgroundColor(0, 0, 0, 1);
        renderer.ClearBuffers();
        if (behind) {
            EXPECT_TRUE(gl.scene->DrawScene(root, sky));
        } else {
            EXPECT_TRUE(gl.scene->DrawScene(sky));
            renderer.ClearDepthStencil();
            EXPECT_TRUE(gl.scene->DrawScene(root));
        }
        renderer.EndScene();
        std::vector<unsigned char> frame;
        renderer.ReadFrame(frame);
        return frame;
    };
    const std::vector<unsigned char> skyFirst = draw(false);
    const std::vector<unsigned char> skyBehind = draw(true);
    EXPECT_EQ(skyBehind, skyFirst);
    // Past the plane's edge the sky has one colour, in the plane's shade or out of it.
    EXPECT_EQ(PixelAt(skyBehind, kSize, 48, 32), PixelAt(skyBehind, kSize, 60, 32));
    EXPECT_NE(PixelAt(skyBehind, kSize, 48, 32), PixelAt(skyBehind, kSize, 40, 32));
}

TEST_F(SkinAndShadowTest, ACutOutCastsOnlyWhatItsAlphaTestLeaves)
{
    // A square leaf at height 1 over x from -0.5 to 0.5, textured so that only its right half
    // (x > 0) is opaque. The light along (1, -1, 0) lays the right half's shadow over x from 1 to
    // 1.5 and the left half's over x from 0.5 to 1.
    ShadowScene shadow(*root);
    root->DetachChild(shadow.box);
    Pointer<TriMesh> leaf = Quads({{-0.5f, 1, 0.5f}, {0.5f, 1, 0.5f}, {0.5f, 1, -0.5f}, {-0.5f, 1, -0.5f}});
    auto* texture = new Texture(new HalfOpaqueImage);
    texture->Apply = 2;
    texture->Filter = texture->Mipmap = texture->WrapS = texture->WrapT = 0;
    auto* effect = new Effect;
    effect->SetTexture(0, texture);
    effect->SetUV(0, new Vector2Array({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    leaf->SetEffect(effect);
    auto* cut = new AlphaState;
    cut->TestEnabled = true;
    cut->Test = GlobalState::CF_GREATER;
    cut->Reference = 0.5f;
    leaf->SetGlobalState(cut);
    root->AttachChild(leaf);
    ShadowScene::LookDown(*camera);
    const Rgba tinted{51, 153, 255, 255};
    gl.Render(*root, *camera);
    EXPECT_EQ(gl.At(ColumnOf(1.25f), RowOf(0)), tinted);
    EXPECT_EQ(gl.At(ColumnOf(0.8f), RowOf(0)), kWhite);
    // The leaf's own transparent half shows the plane; its opaque half is drawn.
    EXPECT_EQ(gl.At(ColumnOf(-0.3f), RowOf(0)), kWhite);

    // Without the test the whole square casts.
    cut->TestEnabled = false;
    gl.Render(*root, *camera);
    EXPECT_EQ(gl.At(ColumnOf(0.8f), RowOf(0)), tinted);
    EXPECT_EQ(gl.At(ColumnOf(1.25f), RowOf(0)), tinted);
}

TEST_F(SkinAndShadowTest, BindingRecordsTheShadeSizeTheRendererMade)
{
    ShadowScene shadow(*root);
    Pointer<ShadowMapEffect> large = new ShadowMapEffect(16384);
    shadow.plane->SetEffect(large);
    gl.scene->Bind(root);
    EXPECT_EQ(shadow.effect->GetShadeWidth(), 1024);
    EXPECT_EQ(shadow.effect->GetShadeHeight(), 1024);
    const int limit = std::min(ShadowMapPass::kMaxShadeSize, gl.renderer->GetMaxTextureSize());
    EXPECT_EQ(large->GetShadeWidth(), limit);
    EXPECT_EQ(large->GetShadeHeight(), limit);
}

// The skier's shadow mesh: dark, half transparent, drawn only where the stencil is still 0 and
// raising it there, so that its overlapping triangles darken a pixel once per frame.
TEST_F(SkinAndShadowTest, TheShadowMeshStencilDarkensOverlapsOnce)
{
    Pointer<TriMesh> ground = Quads({{-3, -3, 0}, {3, -3, 0}, {3, 3, 0}, {-3, 3, 0}});
    Paint(*ground, ColorRGBA(1, 1, 1, 1));
    // Two squares overlapping in x from -0.2 to 0.2, a little above the ground.
    Pointer<TriMesh> shadow = Quads({{-1.2f, -0.5f, 0.05f}, {0.2f, -0.5f, 0.05f}, {0.2f, 0.5f, 0.05f}, {-1.2f, 0.5f, 0.05f},
                                     {-0.2f, -0.5f, 0.05f}, {1.2f, -0.5f, 0.05f}, {1.2f, 0.5f, 0.05f}, {-0.2f, 0.5f, 0.05f}});
    Paint(*shadow, ColorRGBA(0, 0, 0, 0.5f));
    auto* blend = new AlphaState;
    blend->BlendEnabled = true;
    shadow->SetGlobalState(blend);
    auto* stencil = new StencilBufferState;
    stencil->Enabled = true;
    stencil->Compare = GlobalState::CF_EQUAL;
    stencil->Reference = 0;
    stencil->Mask = 15;
    stencil->OnFail = StencilBufferState::OP_KEEP;
    stencil->OnZFail = StencilBufferState::OP_KEEP;
    stencil->OnZPass = StencilBufferState::OP_INCREMENT;
    shadow->SetGlobalState(stencil);
    root->AttachChild(ground);
    root->AttachChild(shadow);

    for (int frame = 0; frame < 2; ++frame) {
        gl.Render(*root, *camera);
        const Rgba once = gl.At(int(Column(-0.8f)), 32);
        EXPECT_NEAR(once.r, 128, 1) << frame;
        EXPECT_EQ(gl.At(int(Column(0)), 32), once) << frame;
        EXPECT_EQ(gl.At(int(Column(0.8f)), 32), once) << frame;
        EXPECT_EQ(gl.At(int(Column(2)), 32), kWhite) << frame;
    }
    // Without the stencil test the overlap is darkened twice.
    stencil->Enabled = false;
    gl.Render(*root, *camera);
    EXPECT_NEAR(gl.At(int(Column(0)), 32).r, 64, 1);
}

TEST_F(SkinAndShadowTest, SkinnedAndShadowedFramesAreIdenticalOnTwoRenderers)
{
    // The nodes stay in the tree when the helpers that made them are gone.
    auto build = [](Node& root) {
        ShadowScene shadow(root);
        SkinnedSquare skinned(root, 0.3f);
        skinned.left->SetLocalTranslate(Vector3(-0.7f, 0.4f, 0.2f));
        skinned.right->SetLocalRotate(Matrix3(0.8660254f, 0, 0.5f, 0, 1, 0, -0.5f, 0, 0.8660254f));
        skinned.right->SetLocalTranslate(Vector3(1.1f, 0.9f, -0.3f));
        auto* light = new Light(Light::LT_DIRECTIONAL);
        light->Diffuse = ColorRGBA(1, 0.9f, 0.8f, 1);
        light->SetDirection(Vector3(0.3f, -1, -0.2f));
        root.SetLight(light);
        shadow.light->SetDirection(Vector3(0.6f, -1, 0.3f));
    };
    Pointer<Camera> slanted = new Camera;
    slanted->SetFrame(Vector3(0, 4, 3), Vector3(1, 0, 0), Vector3(0, 0.6f, -0.8f), Vector3(0, -0.8f, -0.6f));
    slanted->SetFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 50.0f);
    build(*root);
    const std::vector<unsigned char> first = gl.Render(*root, *slanted);
    EXPECT_EQ(gl.Render(*root, *slanted), first);

    // One display at a time: the first goes before the second opens.
    gl.scene.reset();
    gl.renderer.reset();
    gl.display.reset();
    Rendering other;
    ASSERT_TRUE(other.scene);
    Pointer<Node> again = new Node;
    build(*again);
    EXPECT_EQ(other.Render(*again, *slanted), first);
    // The frame shows more than one colour, so the comparison is not of an empty frame.
    EXPECT_FALSE(RegionIs(first, kSize, 0, 0, kSize, kSize, PixelAt(first, kSize, 0, 0)));
}

} // namespace
