#include "platform/render/SceneRenderer.h"

#include "platform/foundation/scene/BillboardNode.h"
#include "platform/foundation/scene/Effect.h"
#include "platform/foundation/scene/GlobalState.h"
#include "platform/foundation/scene/Light.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/SlicedMesh.h"
#include "platform/foundation/scene/TriMesh.h"
#include "platform/image/PngWriter.h"
#include "platform/render/Display.h"
#include "tests/platform/render/GlTestScene.h"
#include "tests/platform/render/OffscreenSceneTest.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Du3;

namespace {

// An image of one colour per quadrant (top left, top right, bottom left, bottom right), made by
// code as the avatar's composed images are.
class QuadrantImage : public DynamicImageDefinition {
public:
    QuadrantImage(Rgba tl, Rgba tr, Rgba bl, Rgba br) : mColours{tl, tr, bl, br} {}
    explicit QuadrantImage(Rgba all) : QuadrantImage(all, all, all, all) {}
    ImagePtr CreateImage() override
    {
        auto image = std::make_shared<Image>(Image::RGBA8888, 2, 2, 1, "quadrants");
        unsigned char* p = image->GetData();
        for (int i = 0; i < 4; ++i) {
            p[4 * i + 0] = (unsigned char)mColours[i].r;
            p[4 * i + 1] = (unsigned char)mColours[i].g;
            p[4 * i + 2] = (unsigned char)mColours[i].b;
            p[4 * i + 3] = (unsigned char)mColours[i].a;
        }
        return image;
    }

private:
    Rgba mColours[4];
};

// A square in the plane z facing +z (counter-clockwise seen from +z), with normals and one uv
// set named "base" (v = 0 at the top edge).
Pointer<TriMesh> Square(float x0, float y0, float x1, float y1, float z, bool clockwise = false)
{
    auto* vertices = new Vector3Array({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}});
    auto* normals = new Vector3Array({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    auto* indices = clockwise ? new IntArray({0, 2, 1, 0, 3, 2}) : new IntArray({0, 1, 2, 0, 2, 3});
    Pointer<TriMesh> mesh = new TriMesh(vertices, indices);
    mesh->SetNormals(normals);
    return mesh;
}

Pointer<Vector2Array> SquareUv()
{
    Pointer<Vector2Array> uv = new Vector2Array({{0, 1}, {1, 1}, {1, 0}, {0, 0}});
    uv->SetName("base");
    return uv;
}

// A stencil test on: compare against reference, and onZPass where a pixel passes it.
StencilBufferState* MakeStencil(GlobalState::CompareMode compare, uint32_t reference,
                                StencilBufferState::OperationMode onZPass = StencilBufferState::OP_KEEP)
{
    auto* stencil = new StencilBufferState;
    stencil->Enabled = true;
    stencil->Compare = compare;
    stencil->Reference = reference;
    stencil->OnZPass = onZPass;
    return stencil;
}

Texture* MakeTexture(ImageDefinition* definition, int apply, ColorRGBA blend = ColorRGBA(0, 0, 0, 1))
{
    auto* texture = new Texture(definition);
    texture->Apply = apply;
    texture->Filter = 0;
    texture->Mipmap = 0;
    texture->WrapS = texture->WrapT = 0;
    texture->BlendColor = blend;
    return texture;
}

Effect* MakeEffect(std::initializer_list<Texture*> textures)
{
    auto* effect = new Effect;
    Pointer<Vector2Array> uv = SquareUv();
    int i = 0;
    for (Texture* texture : textures) {
        effect->SetTexture(i, texture);
        effect->SetUV(i, uv);
        ++i;
    }
    return effect;
}

using SceneRendererTest = OffscreenSceneTest;

constexpr Rgba kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

TEST_F(SceneRendererTest, NothingIsDrawnWithoutACamera)
{
    scene->SetCamera(nullptr);
    EXPECT_FALSE(scene->DrawScene(root));
    EXPECT_GE(scene->GetTextureUnitCount(), 2);
}

TEST_F(SceneRendererTest, LitTexturedMeshKeepsTheNearerSurface)
{
    // The far square is drawn after the near one and must stay hidden where they overlap.
    Pointer<TriMesh> nearSquare = Square(-1, -1, 0, 1, 1);
    Pointer<TriMesh> farSquare = Square(-1, -1, 1, 1, 0);
    nearSquare->SetEffect(MakeEffect({MakeTexture(new QuadrantImage(Rgba{255, 128, 0, 255}), 2)}));
    farSquare->SetEffect(MakeEffect({MakeTexture(new QuadrantImage(Rgba{0, 0, 255, 255}), 2)}));
    root->AttachChild(nearSquare);
    root->AttachChild(farSquare);
    auto* light = new Light(Light::LT_DIRECTIONAL);
    light->Diffuse = ColorRGBA(1, 1, 1, 1);
    light->SetDirection(Vector3(0, 0, -1));
    root->SetLight(light);

    Render();
    // Material diffuse 0.8 with the light head-on, modulated by the texels.
    EXPECT_TRUE(Near(At(27, 32), Rgba{204, 102, 0, 255})) << At(27, 32).r << " " << At(27, 32).g;
    EXPECT_TRUE(Near(At(38, 32), Rgba{0, 0, 204, 255})) << At(38, 32).b;
    EXPECT_EQ(At(5, 5), kBlack);

    // At 60 degrees the light gives half as much; switched off, only the (black) ambient is left.
    light->SetDirection(Vector3(0, -0.8660254f, -0.5f));
    Render();
    EXPECT_TRUE(Near(At(38, 32), Rgba{0, 0, 102, 255})) << At(38, 32).b;
    light->On = false;
    Render();
    EXPECT_EQ(At(38, 32), kBlack);
}

TEST_F(SceneRendererTest, DecalAndBlendCombineOnTheirUnits)
{
    // Unit 0 replaces with blue; unit 1 puts red on the left half (opaque texels only); unit 2
    // blends towards green where its texels are white (top half).
    Pointer<TriMesh> square = Square(-1, -1, 1, 1, 0);
    Rgba redOpaque{255, 0, 0, 255}, clear{255, 0, 0, 0}, white{255, 255, 255, 255}, black{0, 0, 0, 255};
    square->SetEffect(MakeEffect({
        MakeTexture(new QuadrantImage(kBlue), 0),
        MakeTexture(new QuadrantImage(redOpaque, clear, redOpaque, clear), 1),
        MakeTexture(new QuadrantImage(white, white, black, black), 3, ColorRGBA(0, 1, 0, 1)),
    }));
    root->AttachChild(square);
    Render();
    EXPECT_EQ(At(25, 25), kGreen);  // top left
    EXPECT_EQ(At(39, 25), kGreen);  // top right
    EXPECT_EQ(At(25, 39), kRed);    // bottom left
    EXPECT_EQ(At(39, 39), kBlue);   // bottom right
}

TEST_F(SceneRendererTest, EachUnitReadsItsOwnUvSet)
{
    // Unit 0 replaces with blue; unit 1 puts red on the left half of its uv space, which its own,
    // mirrored uv set lays on the right half of the square.
    Pointer<TriMesh> square = Square(-1, -1, 1, 1, 0);
    Rgba redOpaque{255, 0, 0, 255}, clear{255, 0, 0, 0};
    Effect* effect = MakeEffect({
        MakeTexture(new QuadrantImage(kBlue), 0),
        MakeTexture(new QuadrantImage(redOpaque, clear, redOpaque, clear), 1),
    });
    effect->SetUV(1, new Vector2Array({{1, 1}, {0, 1}, {0, 0}, {1, 0}}));
    square->SetEffect(effect);
    root->AttachChild(square);
    Render();
    EXPECT_EQ(At(25, 32), kBlue);
    EXPECT_EQ(At(39, 32), kRed);
}

TEST_F(SceneRendererTest, FilterChangedAfterTheFirstDrawIsSampledWith)
{
    Pointer<TriMesh> square = Square(-1, -1, 1, 1, 0);
    Texture* texture = MakeTexture(new QuadrantImage(kRed, kGreen, kBlue, kBlack), 0);
    square->SetEffect(MakeEffect({texture}));
    root->AttachChild(square);
    Render();
    // Nearest: each quadrant keeps its colour up to the middle.
    EXPECT_EQ(At(31, 31), kRed);
    EXPECT_EQ(At(25, 25), kRed);
    texture->Filter = 1;
    Render();
    // Linear: next to the middle the four texels mix; at the edge the outer texel alone counts.
    EXPECT_NE(At(31, 31), kRed);
    EXPECT_GT(At(31, 31).g, 0);
    EXPECT_EQ(At(25, 25), kRed);
}

TEST_F(SceneRendererTest, AlphaBlendingAndAlphaTest)
{
    Pointer<TriMesh> back = Square(-1, -1, 1, 1, 0);
    Paint(*back, ColorRGBA(1, 0, 0, 1));
    Pointer<TriMesh> front = Square(-1, -1, 1, 1, 1);
    Paint(*front, ColorRGBA(0, 1, 0, 0.5f));
    auto* alpha = new AlphaState;
    alpha->BlendEnabled = true;
    front->SetGlobalState(alpha);
    root->AttachChild(back);
    root->AttachChild(front);
    Render();
    EXPECT_TRUE(Near(At(32, 32), Rgba{128, 128, 0, 191})) << At(32, 32).r << " " << At(32, 32).g;

    // The test drops fragments whose alpha fails against the reference.
    alpha->TestEnabled = true;
    alpha->Test = GlobalState::CF_GREATER;
    alpha->Reference = 0.6f;
    Render();
    EXPECT_EQ(At(32, 32), kRed);
}

TEST_F(SceneRendererTest, LinearFogMixesByDistance)
{
    Pointer<TriMesh> square = Square(-1, -1, 1, 1, 0);
    Paint(*square, ColorRGBA(1, 0, 0, 1));
    auto* fog = new FogState;
    fog->Start = 0;
    fog->End = 10;
    fog->Color = ColorRGBA(1, 1, 1, 1);
    root->SetGlobalState(fog);
    root->AttachChild(square);
    Render();
    EXPECT_EQ(At(32, 32), kRed);
    fog->Enabled = true;
    Render();
    // Five units away, half way from start to end.
    EXPECT_TRUE(Near(At(32, 32), Rgba{255, 128, 128, 255}, 2)) << At(32, 32).g;
}

TEST_F(SceneRendererTest, WireframeDrawsOnlyTheEdges)
{
    auto* vertices = new Vector3Array({{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}});
    Pointer<TriMesh> triangle = new TriMesh(vertices, new IntArray({0, 1, 2}));
    root->AttachChild(triangle);
    auto count = [this] {
        int lit = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                lit += At(x, y) == kBlack ? 0 : 1;
        return lit;
    };
    Render();
    const int filled = count();
    EXPECT_NE(At(32, 36), kBlack);
    auto* wireframe = new WireframeState;
    wireframe->Enabled = true;
    triangle->SetGlobalState(wireframe);
    Render();
    EXPECT_EQ(At(32, 36), kBlack);
    EXPECT_GT(count(), 0);
    EXPECT_LT(count() * 4, filled);
}

TEST_F(SceneRendererTest, StencilLimitsADrawToTheMarkedRegion)
{
    // The small square marks the stencil with 1 (and draws nothing visible: black on black);
    // the big green square is drawn only where the stencil holds 1.
    Pointer<TriMesh> mark = Square(-0.5f, -0.5f, 0.5f, 0.5f, 0);
    Paint(*mark, ColorRGBA(0, 0, 0, 1));
    mark->SetGlobalState(MakeStencil(GlobalState::CF_ALWAYS, 1, StencilBufferState::OP_REPLACE));
    Pointer<TriMesh> big = Square(-2, -2, 2, 2, 1);
    Paint(*big, ColorRGBA(0, 1, 0, 1));
    StencilBufferState* test = MakeStencil(GlobalState::CF_EQUAL, 1);
    big->SetGlobalState(test);
    root->AttachChild(mark);
    root->AttachChild(big);
    Render();
    EXPECT_EQ(At(32, 32), kGreen);
    EXPECT_EQ(At(20, 20), kBlack);
    test->Enabled = false;
    Render();
    EXPECT_EQ(At(20, 20), kGreen);
}

TEST_F(SceneRendererTest, CullingAndDepthStates)
{
    struct Case {
        bool clockwise, cullEnabled, cullFront;
        bool drawn;
    };
    const Case cases[] = {
        {false, true, false, true}, {true, true, false, false}, {true, false, false, true}, {false, true, true, false},
    };
    for (const Case& c : cases) {
        root = new Node;
        Pointer<TriMesh> square = Square(-1, -1, 1, 1, 0, c.clockwise);
        auto* cull = new CullState;
        cull->Enabled = c.cullEnabled;
        cull->CullFace = c.cullFront ? CullState::CT_FRONT : CullState::CT_BACK;
        square->SetGlobalState(cull);
        root->AttachChild(square);
        Render();
        EXPECT_EQ(At(32, 32) != kBlack, c.drawn) << c.clockwise << c.cullEnabled << c.cullFront;
    }

    // With the depth test off, the far square drawn last covers the near one.
    root = new Node;
    Pointer<TriMesh> nearSquare = Square(-1, -1, 1, 1, 1);
    Paint(*nearSquare, ColorRGBA(1, 0, 0, 1));
    Pointer<TriMesh> farSquare = Square(-1, -1, 1, 1, 0);
    Paint(*farSquare, ColorRGBA(0, 0, 1, 1));
    root->AttachChild(nearSquare);
    root->AttachChild(farSquare);
    Render();
    EXPECT_EQ(At(32, 32), kRed);
    auto* noTest = new ZBufferState;
    noTest->Enabled = false;
    root->SetGlobalState(noTest);
    Render();
    EXPECT_EQ(At(32, 32), kBlue);
}

TEST_F(SceneRendererTest, BillboardTurnsToTheCameraAndCulledSubtreesAreSkipped)
{
    // Seen from +x, a square in the xy plane is edge-on; under a billboard it faces the camera.
    camera->SetFrame(Vector3(5, 0, 0), Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(-1, 0, 0));
    Pointer<BillboardNode> billboard = new BillboardNode;
    billboard->AttachChild(Square(-1, -1, 1, 1, 0));
    root->AttachChild(billboard);
    Render();
    EXPECT_EQ(At(32, 32), kBlack);
    billboard->AlignTo(camera);
    Render();
    EXPECT_NE(At(32, 32), kBlack);
    billboard->SetCulled(true);
    Render();
    EXPECT_EQ(At(32, 32), kBlack);
}

TEST_F(SceneRendererTest, ASlicedMeshDrawsTheSlicesWithinItsViewDistance)
{
    // Two squares in two cells, seen from (0, 0, 5): the left one (x from -1.5 to -0.5) is the
    // first slice, the right one (x from 0.5 to 1.5, 2 farther away) the second.
    auto* vertices = new Vector3Array({{-1.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {-1.5f, 0.5f, 0},
                                       {0.5f, -0.5f, -2}, {1.5f, -0.5f, -2}, {1.5f, 0.5f, -2}, {0.5f, 0.5f, -2}});
    Pointer<SlicedMesh> terrain = new SlicedMesh(vertices, new IntArray({0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    terrain->BuildSlices(2.0f);
    ASSERT_EQ(terrain->GetSliceQuantity(), 2);
    root->AttachChild(terrain);
    const int left = 32 - int(1.0f * kSize / 5), right = 32 + int(1.0f * kSize / 7);
    Render();
    EXPECT_NE(At(left, 32), kBlack);
    EXPECT_NE(At(right, 32), kBlack);

    // The right slice lies beyond a view distance of 6 along the view: it is not drawn.
    terrain->GetCuller()->SetViewDistance(6);
    scene->ResetDrawCounts();
    Render();
    EXPECT_NE(At(left, 32), kBlack);
    EXPECT_EQ(At(right, 32), kBlack);
    EXPECT_EQ(scene->GetDrawCounts().triangles, 2);
}

TEST_F(SceneRendererTest, ATriangleWithAnIndexOutsideTheVerticesIsLeftOut)
{
    // Two squares; the first triangle of the right one names a vertex that is not there (made by
    // code, no stream checked it). Only that triangle is left out: the left square and the other
    // half of the right one are drawn as without it.
    Pointer<Vector3Array> vertices =
        new Vector3Array({{-1.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {-1.5f, 0.5f, 0},
                          {0.5f, -0.5f, 0}, {1.5f, -0.5f, 0}, {1.5f, 0.5f, 0}, {0.5f, 0.5f, 0}});
    root->AttachChild(new TriMesh(vertices, new IntArray({0, 1, 2, 0, 2, 3, 4, 6, 7})));
    const std::vector<unsigned char> expected = Render();
    for (int32_t bad : {8, -1, 1 << 30}) {
        root = new Node;
        root->AttachChild(new TriMesh(vertices, new IntArray({0, 1, 2, 0, 2, 3, 4, 5, bad, 4, 6, 7})));
        EXPECT_EQ(Render(), expected) << bad;
    }
    // The left square, the kept half of the right one (x 0.7) and the empty half (x 1.3).
    EXPECT_NE(At(32 - kSize / 5, 32), kBlack);
    EXPECT_NE(At(32 + kSize / 5 - 4, 32), kBlack);
    EXPECT_EQ(At(32 + kSize / 5 + 4, 32), kBlack);
}

TEST_F(SceneRendererTest, FileTextureIsReadAndReplacedByItsFileNames)
{
    std::vector<unsigned char> red(4 * 4 * 3), blue(4 * 4 * 3);
    for (size_t i = 0; i < red.size(); i += 3) {
        red[i] = 255;
        blue[i + 2] = 255;
    }
    ASSERT_TRUE(WritePng(dir.File("red.png").c_str(), 4, 4, 3, red.data()));
    ASSERT_TRUE(WritePng(dir.File("blue.png").c_str(), 4, 4, 3, blue.data()));
    auto* definition = new FileImageDefinition("textures\\red.png");
    ASSERT_TRUE(std::filesystem::create_directory(dir.Path() / "textures"));
    std::filesystem::rename(dir.File("red.png"), dir.Path() / "textures" / "red.png");
    std::filesystem::rename(dir.File("blue.png"), dir.Path() / "textures" / "blue.png");
    Pointer<TriMesh> square = Square(-1, -1, 1, 1, 0);
    square->SetEffect(MakeEffect({MakeTexture(definition, 0)}));
    root->AttachChild(square);
    Render();
    EXPECT_EQ(At(32, 32), kRed);
    definition->SetImageFileName("textures/blue.png");
    Render();
    EXPECT_EQ(At(32, 32), kBlue);
    // A missing file is logged and the texture draws as white; nothing else changes.
    definition->SetImageFileName("textures/missing.png");
    Render();
    EXPECT_EQ(At(32, 32), (Rgba{255, 255, 255, 255}));
}

TEST_F(SceneRendererTest, TextureReplacedByNameIsTheOneDrawn)
{
    std::vector<unsigned char> green(4 * 4 * 3), blue(4 * 4 * 3);
    for (size_t i = 0; i < green.size(); i += 3) {
        green[i + 1] = 255;
        blue[i + 2] = 255;
    }
    ASSERT_TRUE(WritePng(dir.File("green.png").c_str(), 4, 4, 3, green.data()));
    ASSERT_TRUE(WritePng(dir.File("blue.png").c_str(), 4, 4, 3, blue.data()));
    // Two squares share one texture name: a replacement changes every texture of that name.
    Pointer<TriMesh> left = Square(-2, -1, -0.2f, 1, 0);
    Pointer<TriMesh> right = Square(0.2f, -1, 2, 1, 0);
    Pointer<TriMesh> middle = Square(-0.1f, -1, 0.1f, 1, 0);
    Texture* textures[3];
    Pointer<TriMesh> meshes[3] = {left, right, middle};
    for (int i = 0; i < 3; ++i) {
        textures[i] = MakeTexture(new FileImageDefinition("green.png"), 0);
        textures[i]->SetName(i < 2 ? "Snow_Ground" : "fence");
        meshes[i]->SetEffect(MakeEffect({textures[i]}));
        root->AttachChild(meshes[i]);
    }
    KroTextureManager& manager = scene->GetTextureManager();
    manager.Bind(root);
    ASSERT_EQ(manager.GetTextureQuantity(), 3);
    EXPECT_EQ(manager.GetTexture(2), textures[2]);
    EXPECT_EQ(manager.GetTexture(3), nullptr);
    EXPECT_EQ(manager.GetTexture("FENCE"), textures[2]);
    EXPECT_EQ(manager.GetTexture("none"), nullptr);
    manager.Update();
    Render();
    EXPECT_EQ(At(20, 32), kGreen);

    for (int i = 0; i < manager.GetTextureQuantity(); ++i) {
        Texture* texture = manager.GetTexture(i);
        auto* file = DynamicCast<FileImageDefinition>(texture->GetImageDefinition());
        if (texture->GetName().ToLower() == String("snow_ground") && file) {
            file->SetImageFileName("blue.png");
        }
    }
    manager.Update();
    Render();
    EXPECT_EQ(At(20, 32), kBlue);
    EXPECT_EQ(At(44, 32), kBlue);
    EXPECT_EQ(At(32, 32), kGreen);
    // Drawing adds nothing new: the manager already knew every texture.
    EXPECT_EQ(manager.GetTextureQuantity(), 3);
}

// A rippled sheet over [-1.6, 1.6] x [-1.6, 1.6] facing +z, whose normals turn across it, so that
// lighting and highlights vary from pixel to pixel.
Pointer<TriMesh> RippledSheet()
{
    constexpr int kQuads = 12;
    std::vector<Vector3> vertices, normals;
    std::vector<Vector2> uv;
    std::vector<int32_t> indices;
    for (int j = 0; j <= kQuads; ++j) {
        for (int i = 0; i <= kQuads; ++i) {
            const float x = -1.6f + 3.2f * float(i) / kQuads, y = -1.6f + 3.2f * float(j) / kQuads;
            vertices.emplace_back(x, y, 0.25f * Math::Sin(2.0f * x) * Math::Cos(1.5f * y));
            Vector3 normal(-0.5f * Math::Cos(2.0f * x) * Math::Cos(1.5f * y), 0.375f * Math::Sin(2.0f * x) * Math::Sin(1.5f * y), 1);
            normals.push_back(normal / normal.Length());
            uv.emplace_back(float(i) / kQuads, 1 - float(j) / kQuads);
        }
    }
    for (int j = 0; j < kQuads; ++j) {
        for (int i = 0; i < kQuads; ++i) {
            const int a = j * (kQuads + 1) + i, b = a + 1, c = a + kQuads + 1, d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    }
    Pointer<TriMesh> mesh = new TriMesh(new Vector3Array(vertices), new IntArray(indices));
    mesh->SetNormals(new Vector3Array(normals));
    Pointer<Vector2Array> set = new Vector2Array(uv);
    auto* effect = new Effect;
    effect->SetUV(0, set);
    mesh->SetEffect(effect);
    return mesh;
}

// Every kind of light at once, under a material of the given specular colour and power. Tinted,
// the material glows a little, the sun (then white) and the lamp have an ambient term and
// everything below the root has a colour.
void LightEveryWay(Node& root, const ColorRGBA& specular, float shininess, bool tinted = false)
{
    auto* ambient = new Light(Light::LT_AMBIENT);
    ambient->Ambient = ColorRGBA(0.3f, 0.25f, 0.2f, 1);
    auto* sun = new Light(Light::LT_DIRECTIONAL);
    sun->Diffuse = ColorRGBA(0.6f, 0.6f, 0.5f, 1);
    sun->Specular = ColorRGBA(1, 1, 1, 1);
    sun->SetDirection(Vector3(0.3f, -0.4f, -0.866f));
    auto* lamp = new Light(Light::LT_POINT);
    lamp->Diffuse = ColorRGBA(0.5f, 0.3f, 0.9f, 1);
    lamp->Specular = ColorRGBA(0.8f, 0.8f, 1, 1);
    lamp->SetLocation(Vector3(-0.8f, 0.6f, 1.5f));
    lamp->Linear = 0.2f;
    auto* spot = new Light(Light::LT_SPOT);
    spot->Diffuse = ColorRGBA(0.9f, 0.5f, 0.1f, 1);
    spot->Specular = ColorRGBA(1, 0.9f, 0.8f, 1);
    spot->SetLocation(Vector3(0.7f, -0.5f, 2));
    spot->SetDirection(Vector3(-0.2f, 0.1f, -1));
    spot->SpotAngle = 0.6f;
    spot->SpotExponent = 4;
    for (Light* light : {ambient, sun, lamp, spot})
        root.SetLight(light);
    auto* material = new MaterialState;
    material->Specular = specular;
    material->Shininess = shininess;
    root.SetGlobalState(material);
    if (tinted) {
        material->Emissive = ColorRGBA(0.15f, 0.05f, 0.1f, 1);
        sun->Ambient = ColorRGBA(0.1f, 0.2f, 0.05f, 1);
        sun->Diffuse = ColorRGBA(1, 1, 1, 1);
        lamp->Ambient = ColorRGBA(0.2f, 0.1f, 0.3f, 1);
        auto* colour = new ColorState;
        colour->Color = ColorRGBA(0.9f, 0.7f, 1, 0.8f);
        root.SetGlobalState(colour);
    }
}

TEST_F(SceneRendererTest, ABlackSpecularColourDrawsAsTheGeneralProgramDrawsIt)
{
    // The programs a draw gets leave out what adds nothing to it (a black specular term, the alpha
    // test when it is off, a white colour or diffuse colour, a black emissive or ambient term) and have the
    // textures' apply modes built in: each must draw exactly the pixels of the general program,
    // which computes all of it.
    struct Case {
        const char* what;
        std::vector<int> applyModes;
        float shininess;
        bool alphaTest;
        bool fog;
        bool tinted;
    };
    const Case cases[] = {
        {"modulate", {2}, 1, false, false, false},
        {"replace and decal", {0, 1}, 16, false, true, false},
        {"blend and add", {2, 3, 4}, 8, false, false, false},
        {"alpha tested", {2}, 1, true, false, false},
        {"power 0", {2}, 0, false, false, false},
        {"emissive, ambient and a colour", {2}, 1, false, false, true},
        {"emissive, ambient and a colour, fogged", {2, 3}, 8, true, true, true},
    };
    for (const Case& c : cases) {
        root = new Node;
        LightEveryWay(*root, ColorRGBA(0, 0, 0, 1), c.shininess, c.tinted);
        Pointer<TriMesh> sheet = RippledSheet();
        Effect* effect = sheet->GetEffect();
        const Rgba texels[] = {{200, 150, 100, 255}, {40, 220, 90, 128}, {255, 255, 255, 255}, {30, 60, 200, 255}};
        for (size_t unit = 0; unit < c.applyModes.size(); ++unit) {
            effect->SetTexture(int(unit), MakeTexture(new QuadrantImage(texels[unit], texels[(unit + 1) % 4], texels[(unit + 2) % 4],
                                                                         Rgba{90, 20, 200, 0}),
                                                        c.applyModes[unit], ColorRGBA(0.1f, 0.7f, 0.3f, 1)));
            effect->SetUV(int(unit), effect->GetUV(0));
        }
        if (c.alphaTest) {
            auto* alpha = new AlphaState;
            alpha->TestEnabled = true;
            alpha->Test = GlobalState::CF_GREATER;
            alpha->Reference = 0.5f;
            sheet->SetGlobalState(alpha);
        }
        if (c.fog) {
            auto* fog = new FogState;
            fog->Enabled = true;
            fog->End = 8;
            root->SetGlobalState(fog);
        }
        root->AttachChild(sheet);
        scene->UseGeneralProgramsForTesting(true);
        const std::vector<unsigned char> general = Render();
        scene->UseGeneralProgramsForTesting(false);
        EXPECT_EQ(Render(), general) << c.what;
        EXPECT_FALSE(RegionIs(general, kSize, 10, 10, 54, 54, PixelAt(general, kSize, 32, 32))) << c.what;
    }
}

TEST_F(SceneRendererTest, ASpecularMaterialStillShowsItsHighlights)
{
    auto draw = [this](const ColorRGBA& specular) {
        root = new Node;
        LightEveryWay(*root, specular, 12);
        root->AttachChild(RippledSheet());
        return Render();
    };
    const std::vector<unsigned char> dull = draw(ColorRGBA(0, 0, 0, 1));
    const std::vector<unsigned char> shiny = draw(ColorRGBA(1, 1, 1, 1));
    scene->UseGeneralProgramsForTesting(true);
    EXPECT_EQ(draw(ColorRGBA(1, 1, 1, 1)), shiny);
    scene->UseGeneralProgramsForTesting(false);
    // The highlights only add light, and they add plenty somewhere.
    int brighter = 0;
    for (size_t i = 0; i < dull.size(); ++i) {
        ASSERT_GE(shiny[i], dull[i]) << i;
        if (i % 4 != 3 && shiny[i] >= dull[i] + 40)
            ++brighter;
    }
    EXPECT_GT(brighter, 50);
}

TEST_F(SceneRendererTest, FramesAreBitIdenticalAcrossRenderers)
{
    auto build = [this] {
        root = new Node;
        Pointer<TriMesh> square = Square(-1.3f, -0.7f, 1.1f, 1.4f, 0);
        square->SetLocalRotate(Matrix3(0.8660254f, -0.5f, 0, 0.5f, 0.8660254f, 0, 0, 0, 1));
        square->SetEffect(MakeEffect({MakeTexture(new QuadrantImage(kRed, kGreen, kBlue, Rgba{90, 20, 200, 255}), 2)}));
        auto* light = new Light(Light::LT_POINT);
        light->Diffuse = ColorRGBA(1, 0.9f, 0.8f, 1);
        light->SetLocation(Vector3(1, 2, 3));
        light->Linear = 0.1f;
        root->SetLight(light);
        auto* fog = new FogState;
        fog->Enabled = true;
        fog->End = 20;
        root->SetGlobalState(fog);
        root->AttachChild(square);
    };
    build();
    const std::vector<unsigned char> first = Render();
    // The frame shows more than one colour, so the comparison is not of an empty frame.
    EXPECT_FALSE(RegionIs(first, kSize, 0, 0, kSize, kSize, PixelAt(first, kSize, 0, 0)));
    // A fresh display and renderers for the second frame.
    scene.reset();
    renderer.reset();
    display.reset();
    SetUp();
    build();
    EXPECT_EQ(Render(), first);
}

// Copies of two opaque squares, interleaved and turned, and of two translucent ones that overlap
// each other, each copy at its own depth. Sharing one template's arrays, effect and states, the
// copies of each draw in one call; each with states of its own (equal values), one by one. Both
// frames are the same, and the translucent copies stay in their order.
TEST_F(SceneRendererTest, CopiesOfAMeshDrawInOneCallAsTheyDrawOneByOne)
{
    auto build = [this](bool shared) {
        root = new Node;
        LightEveryWay(*root, ColorRGBA(0.5f, 0.5f, 0.5f, 1), 8);
        Pointer<TriMesh> templates[4] = {Square(-0.3f, -0.3f, 0.3f, 0.3f, 0), Square(-0.2f, -0.4f, 0.2f, 0.4f, 0),
                                         Square(-0.6f, -0.6f, 0.6f, 0.6f, 0), Square(-0.5f, -0.3f, 0.5f, 0.3f, 0)};
        const ColorRGBA colours[4] = {ColorRGBA(1, 0.2f, 0.2f, 1), ColorRGBA(0.2f, 1, 0.2f, 1),
                                      ColorRGBA(0.2f, 0.2f, 1, 0.5f), ColorRGBA(1, 1, 0.2f, 0.5f)};
        Pointer<Effect> effect = MakeEffect({MakeTexture(new QuadrantImage(kRed, kGreen, kBlue, Rgba{90, 20, 200, 255}), 2)});
        auto states = [&](int kind) {
            std::vector<Pointer<GlobalState>> made = {Paint(*templates[kind], colours[kind])};
            if (kind >= 2) {
                auto* alpha = new AlphaState;
                alpha->BlendEnabled = true;
                made.push_back(alpha);
            }
            return made;
        };
        std::vector<Pointer<GlobalState>> own[4];
        for (int kind = 0; kind < 4; ++kind)
            own[kind] = states(kind);
        for (int i = 0; i < 16; ++i) {
            const int kind = i < 10 ? i % 2 : 2 + i % 2;
            Pointer<TriMesh> copy = new TriMesh(templates[kind]->GetVertices(), templates[kind]->GetIndices());
            copy->SetNormals(templates[kind]->GetNormals());
            copy->SetEffect(effect);
            for (const Pointer<GlobalState>& state : shared ? own[kind] : states(kind))
                copy->SetGlobalState(state);
            Pointer<Node> holder = new Node;
            holder->SetLocalTranslate(Vector3(-1.6f + 0.35f * float(i % 10), -1.2f + 0.3f * float(i % 7), 0.05f * float(i)));
            const float turn = 0.2f * float(i);
            holder->SetLocalRotate(Matrix3(Math::Cos(turn), -Math::Sin(turn), 0, Math::Sin(turn), Math::Cos(turn), 0, 0, 0, 1));
            holder->AttachChild(copy);
            root->AttachChild(holder);
        }
    };
    build(false);
    scene->ResetDrawCounts();
    const std::vector<unsigned char> oneByOne = Render();
    EXPECT_EQ(scene->GetDrawCounts().draws, 16);
    EXPECT_FALSE(RegionIs(oneByOne, kSize, 0, 0, kSize, kSize, PixelAt(oneByOne, kSize, 0, 0)));
    build(true);
    scene->ResetDrawCounts();
    EXPECT_EQ(Render(), oneByOne);
    // The opaque copies: one call per square; the translucent ones alternate, so each draws alone.
    EXPECT_EQ(scene->GetDrawCounts().draws, 2 + 6);
    EXPECT_EQ(scene->GetDrawCounts().triangles, 32);
}

// Whatever lies wholly outside the view is left out of the draws, and the frame is the one drawn
// with everything: squares in the middle, over each edge, beside the view, behind the camera and
// beyond the far plane, and a sliced strip running far out on both sides.
TEST_F(SceneRendererTest, WhatTheViewCannotShowIsNotDrawnAndTheFrameStaysTheSame)
{
    LightEveryWay(*root, ColorRGBA(0.5f, 0.5f, 0.5f, 1), 8);
    // At z = 0 the view shows x and y from -2.5 to 2.5.
    const float squares[][5] = {
        {-0.5f, -0.5f, 0.5f, 0.5f, 0},       // in the middle
        {2.3f, -0.2f, 3.5f, 0.2f, 0},        // over the right edge, its centre outside
        {-4.0f, 2.4f, -2.4f, 4.0f, 0},       // over the top left corner, its centre outside
        {2.8f, -0.2f, 3.2f, 0.2f, 0},        // right of the view
        {-0.3f, -3.4f, 0.3f, -2.9f, 0},      // below it
        {-0.5f, -0.5f, 0.5f, 0.5f, 7},       // behind the camera
        {-0.5f, -0.5f, 0.5f, 0.5f, -200},    // beyond the far plane
        {-0.6f, -0.6f, 0.6f, 0.6f, 4.2f},    // just past the near plane, over the whole view
    };
    for (const auto& q : squares) {
        Pointer<TriMesh> square = Square(q[0], q[1], q[2], q[3], q[4]);
        Paint(*square, ColorRGBA(0.3f + 0.1f * q[0], 0.5f, 0.6f + 0.02f * q[4], 1));
        root->AttachChild(square);
    }
    // A strip at y = -1.5 from x = -20 to 20 in cells of 2.
    std::vector<Vector3> strip;
    std::vector<int32_t> indices;
    for (int i = 0; i <= 40; ++i) {
        strip.emplace_back(-20.0f + float(i), -1.8f, -0.5f);
        strip.emplace_back(-20.0f + float(i), -1.2f, -0.5f);
        if (i > 0)
            indices.insert(indices.end(), {2 * i - 2, 2 * i, 2 * i + 1, 2 * i - 2, 2 * i + 1, 2 * i - 1});
    }
    Pointer<SlicedMesh> terrain = new SlicedMesh(new Vector3Array(strip), new IntArray(indices), true);
    terrain->BuildSlices(2.0f);
    Paint(*terrain, ColorRGBA(0.9f, 0.8f, 0.2f, 1));
    root->AttachChild(terrain);

    scene->DrawEverythingForTesting(true);
    scene->ResetDrawCounts();
    const std::vector<unsigned char> everything = Render();
    const SceneRenderer::DrawCounts all = scene->GetDrawCounts();
    scene->DrawEverythingForTesting(false);
    scene->ResetDrawCounts();
    EXPECT_EQ(Render(), everything);
    const SceneRenderer::DrawCounts seen = scene->GetDrawCounts();
    EXPECT_EQ(all.triangles, 2 * 8 + 80);
    // The four squares that reach into the view, and the strip's slices from x = -4 to 4.
    EXPECT_EQ(seen.triangles, 2 * 4 + 16);
    EXPECT_LT(seen.draws, all.draws);
    EXPECT_NE(At(32, 32), kBlack);
}

// A sky drawn as the scene's background gives the frame that drawing it first and clearing the
// depth and stencil after it gives: under opaque squares, translucent ones, a line and a stencil
// mark that must find the stencil as a clear one, with a sky that is painted in its own order
// (its second layer over its first, no depth test).
TEST_F(SceneRendererTest, ASkyBehindTheSceneGivesTheFrameOfTheSkyDrawnFirst)
{
    Pointer<Node> sky = new Node;
    // Seen from (0, 0, 5): the first layer covers the view, the second its top right.
    const float layers[][5] = {{-13, -13, 13, 13, -20}, {-3, 2, 13, 13, -30}};
    for (const auto& l : layers) {
        Pointer<TriMesh> layer = Square(l[0], l[1], l[2], l[3], l[4]);
        Paint(*layer, ColorRGBA(0.2f, 0.4f + 0.01f * l[4], 0.9f, 1));
        sky->AttachChild(layer);
    }
    auto* noTest = new ZBufferState;
    noTest->Enabled = false;
    sky->SetGlobalState(noTest);

    // Opaque squares first (one far behind the sky's layers, one in front), then a translucent
    // one over the sky's edge, a square marking the stencil and one drawn only where it is 0.
    Pointer<TriMesh> far = Square(-27, -27, -8, -8, -50);
    Paint(*far, ColorRGBA(0.9f, 0.3f, 0.1f, 1));
    Pointer<TriMesh> near = Square(0, -1, 1.5f, 0.2f, 0);
    Paint(*near, ColorRGBA(0.1f, 0.8f, 0.2f, 1));
    Pointer<TriMesh> glass = Square(-1.5f, -0.3f, 0.5f, 1.5f, 1);
    Paint(*glass, ColorRGBA(1, 1, 1, 0.4f));
    auto* blend = new AlphaState;
    blend->BlendEnabled = true;
    glass->SetGlobalState(blend);
    Pointer<TriMesh> mark = Square(-0.2f, -2, 0.4f, 2, 1.5f);
    Paint(*mark, ColorRGBA(0.5f, 0.5f, 0.5f, 1));
    StencilBufferState* once = MakeStencil(GlobalState::CF_EQUAL, 0, StencilBufferState::OP_INCREMENT);
    mark->SetGlobalState(once);
    Pointer<TriMesh> again = Square(-2, -0.1f, 2, 0.1f, 2);
    Paint(*again, ColorRGBA(1, 0, 1, 1));
    again->SetGlobalState(once);
    for (TriMesh* mesh : {far.Get(), near.Get(), glass.Get(), mark.Get(), again.Get()})
        root->AttachChild(mesh);
    root->UpdateGS();
    root->UpdateRS();
    sky->UpdateGS();
    sky->UpdateRS();

    ASSERT_TRUE(renderer->BeginScene());
    renderer->SetBackgroundColor(1, 1, 1, 1);
    renderer->ClearBuffers();
    ASSERT_TRUE(scene->DrawScene(sky));
    renderer->ClearDepthStencil();
    ASSERT_TRUE(scene->DrawScene(root));
    renderer->EndScene();
    std::vector<unsigned char> skyFirst;
    renderer->ReadFrame(skyFirst);

    ASSERT_TRUE(renderer->BeginScene());
    renderer->ClearBuffers();
    ASSERT_TRUE(scene->DrawScene(root, sky));
    renderer->EndScene();
    std::vector<unsigned char> skyBehind;
    renderer->ReadFrame(skyBehind);
    EXPECT_EQ(skyBehind, skyFirst);

    // The far square shows in front of the sky; the sky's second layer lies over its first.
    ASSERT_TRUE(renderer->BeginScene());
    renderer->ClearBuffers();
    ASSERT_TRUE(scene->DrawScene(sky));
    renderer->EndScene();
    std::vector<unsigned char> skyAlone;
    renderer->ReadFrame(skyAlone);
    EXPECT_NE(PixelAt(skyBehind, kSize, 10, 50), PixelAt(skyAlone, kSize, 10, 50));
    EXPECT_EQ(PixelAt(skyBehind, kSize, 45, 15), PixelAt(skyAlone, kSize, 45, 15));
    EXPECT_NE(PixelAt(skyAlone, kSize, 45, 15), PixelAt(skyAlone, kSize, 60, 40));
}

} // namespace
