#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/Texture.h"
#include "platform/foundation/scene/TriMesh.h"
#include "tests/platform/foundation/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace Du3;

namespace {

class SceneStreamTest : public ::testing::Test {
protected:
    void SetUp() override { Main::Initialize(); }
};

TEST_F(SceneStreamTest, EverySceneClassSurvivesARoundTrip)
{
    Pointer<Node> root = new Node;
    root->SetName("SceneRoot");
    root->SetLocalTranslate(Vector3(1, 2, 3));
    root->SetLocalRotate(Matrix3::RotationX(0.5f));
    root->SetLocalScale(1.5f);
    root->SetCulled(true);

    Pointer<AlphaState> alpha = new AlphaState;
    alpha->BlendEnabled = true;
    alpha->DstBlend = AlphaState::DBF_ONE;
    alpha->Reference = 0.25f;
    Pointer<ColorState> color = new ColorState;
    color->Color = ColorRGBA(0.5f, 0.6f, 0.7f, 0.8f);
    Pointer<CullState> cull = new CullState;
    cull->CullFace = CullState::CT_FRONT;
    Pointer<FogState> fog = new FogState;
    fog->Enabled = true;
    fog->End = 195;
    fog->Density = 2.302585f / 195;
    fog->DensityFunction = FogState::DF_EXP;
    Pointer<WireframeState> wireframe = new WireframeState;
    wireframe->Enabled = true;
    Pointer<ShadowState> shadow = new ShadowState;
    shadow->Receive = false;
    for (GlobalState* state : std::initializer_list<GlobalState*>{alpha, color, cull, fog, wireframe, shadow})
        root->SetGlobalState(state);
    Pointer<Light> light = new Light(Light::LT_SPOT);
    light->SetName("scenelight");
    light->Diffuse = ColorRGBA(1, 1, 1, 1);
    light->SetDirection(Vector3(0, -1, 0));
    light->SetLocation(Vector3(4, 5, 6));
    light->SpotAngle = 0.3f;
    root->SetLight(light);
    Pointer<ShadowMapEffect> shadowMap = new ShadowMapEffect(2048);
    shadowMap->SetLight(light);
    shadowMap->ShadowColor = ColorRGB(0.5f, 0.25f, 0.125f);
    root->SetEffect(shadowMap);

    Pointer<Vector3Array> vertices = new Vector3Array({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    vertices->SetMode(2);
    Pointer<IntArray> indices = new IntArray({0, 1, 2, 2, 1, 3});
    Pointer<TriMesh> mesh = new TriMesh(vertices, indices, true);
    mesh->SetName("trackShape");
    Pointer<MaterialState> material = new MaterialState;
    material->Ambient = ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f);
    material->Shininess = 70;
    Pointer<StencilBufferState> stencil = new StencilBufferState;
    stencil->Enabled = true;
    stencil->Compare = GlobalState::CF_EQUAL;
    stencil->Mask = 15;
    stencil->OnZPass = StencilBufferState::OP_INCREMENT;
    Pointer<ZBufferState> depth = new ZBufferState;
    depth->Writable = false;
    mesh->SetGlobalState(material);
    mesh->SetGlobalState(stencil);
    mesh->SetGlobalState(depth);
    Pointer<ShaderEffect> effect = new ShaderEffect;
    effect->SetProgramName("skinning");
    Pointer<Texture> texture = new Texture(new FileImageDefinition("textures\\skier\\dress.jpg", "textures\\skier\\alpha.png"));
    texture->SetName("dress");
    texture->Apply = 3;
    texture->BlendColor = ColorRGBA(0.1f, 0.2f, 0.3f, 1);
    Pointer<Vector2Array> uv = new Vector2Array({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    uv->SetName("map1");
    effect->SetTexture(0, texture);
    effect->SetTexture(1, texture);
    effect->SetUV(0, uv);
    effect->SetUV(1, uv);
    mesh->SetEffect(effect);
    root->AttachChild(mesh);

    Pointer<PerspectiveCamera> camera = new PerspectiveCamera;
    camera->SetName("persp");
    camera->SetFrustum(-0.55f, 0.55f, -0.4125f, 0.4125f, 1, 200);
    root->AttachChild(camera);
    camera->SetLocation(Vector3(-0.29f, -1.67f, 2.15f));
    root->UpdateGS();

    Pointer<Node> copy = RoundTrip<Node>(*root);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), "SceneRoot");
    EXPECT_EQ(copy->GetLocalTranslate(), root->GetLocalTranslate());
    EXPECT_EQ(copy->GetLocalRotate(), root->GetLocalRotate());
    EXPECT_EQ(copy->GetLocalScale(), 1.5f);
    EXPECT_EQ(copy->GetWorldBound().radius, root->GetWorldBound().radius);
    EXPECT_TRUE(copy->IsCulled());
    auto* copyAlpha = DynamicCast<AlphaState>(copy->GetGlobalState(GlobalState::ALPHA));
    ASSERT_NE(copyAlpha, nullptr);
    EXPECT_TRUE(copyAlpha->BlendEnabled);
    EXPECT_EQ(copyAlpha->DstBlend, AlphaState::DBF_ONE);
    EXPECT_EQ(copyAlpha->Reference, 0.25f);
    EXPECT_EQ(static_cast<ColorState*>(copy->GetGlobalState(GlobalState::COLOR))->Color, color->Color);
    EXPECT_EQ(static_cast<CullState*>(copy->GetGlobalState(GlobalState::CULL))->CullFace, CullState::CT_FRONT);
    auto* copyFog = static_cast<FogState*>(copy->GetGlobalState(GlobalState::FOG));
    EXPECT_EQ(copyFog->End, 195);
    EXPECT_EQ(copyFog->Density, fog->Density);
    EXPECT_EQ(copyFog->DensityFunction, FogState::DF_EXP);
    EXPECT_TRUE(static_cast<WireframeState*>(copy->GetGlobalState(GlobalState::WIREFRAME))->Enabled);
    EXPECT_FALSE(static_cast<ShadowState*>(copy->GetGlobalState(GlobalState::SHADOW))->Receive);

    ASSERT_EQ(copy->GetLightQuantity(), 1);
    Light* copyLight = copy->GetLight(0);
    EXPECT_EQ(copyLight->GetLightType(), Light::LT_SPOT);
    EXPECT_EQ(copyLight->GetDVector(), Vector3(0, -1, 0));
    EXPECT_EQ(copyLight->GetLocation(), Vector3(4, 5, 6));
    EXPECT_EQ(copyLight->SpotAngle, 0.3f);
    auto* copyShadowMap = DynamicCast<ShadowMapEffect>(copy->GetEffect());
    ASSERT_NE(copyShadowMap, nullptr);
    EXPECT_EQ(copyShadowMap->GetSize(), 2048);
    EXPECT_EQ(copyShadowMap->GetLight(), copyLight) << "the light is shared, not copied twice";
    EXPECT_EQ(copyShadowMap->ShadowColor, shadowMap->ShadowColor);

    auto* copyMesh = DynamicCast<TriMesh>(copy->GetObjectByName("trackShape"));
    ASSERT_NE(copyMesh, nullptr);
    EXPECT_EQ(copyMesh->GetVertices()->GetData(), vertices->GetData());
    EXPECT_EQ(copyMesh->GetVertices()->GetMode(), 2);
    EXPECT_EQ(copyMesh->GetIndices()->GetData(), indices->GetData());
    ASSERT_NE(copyMesh->GetNormals(), nullptr);
    EXPECT_EQ(copyMesh->GetNormals()->GetData(), mesh->GetNormals()->GetData());
    EXPECT_TRUE(copyMesh->GeneratesNormals());
    EXPECT_EQ(copyMesh->GetModelBound().radius, mesh->GetModelBound().radius);
    auto* copyMaterial = static_cast<MaterialState*>(copyMesh->GetGlobalState(GlobalState::MATERIAL));
    EXPECT_EQ(copyMaterial->Ambient, material->Ambient);
    EXPECT_EQ(copyMaterial->Shininess, 70);
    auto* copyStencil = static_cast<StencilBufferState*>(copyMesh->GetGlobalState(GlobalState::STENCIL));
    EXPECT_EQ(copyStencil->Compare, GlobalState::CF_EQUAL);
    EXPECT_EQ(copyStencil->Mask, 15u);
    EXPECT_EQ(copyStencil->OnZPass, StencilBufferState::OP_INCREMENT);
    EXPECT_FALSE(static_cast<ZBufferState*>(copyMesh->GetGlobalState(GlobalState::ZBUFFER))->Writable);
    auto* copyEffect = DynamicCast<ShaderEffect>(copyMesh->GetEffect());
    ASSERT_NE(copyEffect, nullptr);
    EXPECT_EQ(copyEffect->GetProgramName(), "skinning");
    ASSERT_EQ(copyEffect->GetTextureQuantity(), 2);
    EXPECT_EQ(copyEffect->GetTexture(0), copyEffect->GetTexture(1));
    EXPECT_EQ(copyEffect->GetTexture(0)->GetName(), "dress");
    EXPECT_EQ(copyEffect->GetTexture(0)->Apply, 3);
    EXPECT_EQ(copyEffect->GetTexture(0)->BlendColor, texture->BlendColor);
    auto* definition = DynamicCast<FileImageDefinition>(copyEffect->GetTexture(0)->GetImageDefinition());
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->GetImageFileName(), "textures\\skier\\dress.jpg");
    EXPECT_EQ(definition->GetAlphaFileName(), "textures\\skier\\alpha.png");
    ASSERT_EQ(copyEffect->GetUVQuantity(), 2);
    EXPECT_EQ(copyEffect->GetUV(0), copyEffect->GetUV(1));
    EXPECT_EQ(copyEffect->GetUV(0)->GetName(), "map1");
    EXPECT_EQ(copyEffect->GetUV(0)->GetData(), uv->GetData());

    auto* copyCamera = DynamicCast<PerspectiveCamera>(copy->GetObjectByName("persp"));
    ASSERT_NE(copyCamera, nullptr);
    EXPECT_EQ(copyCamera->GetParent(), copy.Get());
    EXPECT_EQ(copyCamera->GetFrustum()[Camera::VF_UMAX], 0.4125f);
    EXPECT_EQ(copyCamera->GetDMax(), 200);
    EXPECT_EQ(copyCamera->GetLocation(), camera->GetLocation());
    EXPECT_EQ(copyCamera->GetDVector(), camera->GetDVector());

    // Saving the loaded copy gives the same bytes: nothing is lost or added.
    EXPECT_EQ(SaveStream({copy.Get()}), SaveStream({root.Get()}));
}

// Fields that save without complaint but that no loader may accept.
TEST_F(SceneStreamTest, MalformedSceneStreamsAreRefused)
{
    struct Case {
        const char* what;
        std::function<std::vector<unsigned char>()> make;
        const char* reason;
    };
    auto meshWith = [](std::vector<Vector3> vertices, std::vector<int32_t> indices, int normals) {
        Pointer<TriMesh> mesh = new TriMesh(new Vector3Array(vertices), new IntArray(indices));
        if (normals >= 0)
            mesh->SetNormals(new Vector3Array(std::vector<Vector3>(static_cast<size_t>(normals))));
        return SaveStream({mesh.Get()});
    };
    const std::vector<Vector3> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<Case> cases = {
        {"index outside the vertices", [&] { return meshWith(triangle, {0, 1, 3}, -1); }, "triangle index outside"},
        {"negative index", [&] { return meshWith(triangle, {0, -1, 2}, -1); }, "triangle index outside"},
        {"index count not a multiple of 3", [&] { return meshWith(triangle, {0, 1}, -1); }, "multiple of 3"},
        {"normal count differs", [&] { return meshWith(triangle, {0, 1, 2}, 2); }, "normal count"},
        {"zero scale",
         [] {
             Pointer<Node> node = new Node;
             node->SetLocalScale(0);
             return SaveStream({node.Get()});
         },
         "scale is not positive"},
        {"blend mode out of range",
         [] {
             Pointer<AlphaState> state = new AlphaState;
             state->SrcBlend = 99;
             return SaveStream({state.Get()});
         },
         "out of range"},
        {"unknown light type",
         [] {
             Pointer<Light> light = new Light(static_cast<Light::LightType>(7));
             return SaveStream({light.Get()});
         },
         "unknown light type"},
        {"shadow map size 0",
         [] {
             Pointer<ShadowMapEffect> effect = new ShadowMapEffect(0);
             return SaveStream({effect.Get()});
         },
         "shadow map size"},
        {"two states of one kind",
         [] {
             // A node with a material and a fog state whose second link is pointed at another
             // material.
             Pointer<Node> node = new Node;
             node->SetGlobalState(new MaterialState);
             node->SetGlobalState(new FogState);
             Pointer<MaterialState> other = new MaterialState;
             std::vector<unsigned char> bytes = SaveStream({node.Get(), other.Get()});
             // Records: node 1, material 2, fog 3, other 4. The node's state links follow its
             // transformations, bound and flags.
             FieldSpan fields = FindFields(bytes, 0);
             size_t states = fields.offset + 8 + 2 * 52 + 16 + 3;
             PutU32(bytes, states + 8, 4);
             return bytes;
         },
         "two render states"},
        {"child of two nodes",
         [] {
             Pointer<Node> a = new Node;
             Pointer<Node> b = new Node;
             a->AttachChild(new Node);
             b->AttachChild(new Node);
             std::vector<unsigned char> bytes = SaveStream({a.Get(), b.Get()});
             // Records: a 1, its child 2, b 3, its child 4; b's last field is its child link.
             FieldSpan fields = FindFields(bytes, 2);
             PutU32(bytes, fields.offset + fields.size - 4, 2);
             return bytes;
         },
         "child of two nodes"},
        {"child that is not a spatial",
         [] {
             Pointer<Node> a = new Node;
             a->AttachChild(new Node);
             Pointer<MaterialState> material = new MaterialState;
             std::vector<unsigned char> bytes = SaveStream({a.Get(), material.Get()});
             FieldSpan fields = FindFields(bytes, 0);
             PutU32(bytes, fields.offset + fields.size - 4, 3);
             return bytes;
         },
         "wrong type"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = c.make();
        ASSERT_FALSE(bytes.empty()) << c.what;
        EXPECT_NE(LoadRefusal(bytes).find(c.reason), std::string::npos) << c.what << ": " << LoadRefusal(bytes);
    }
}

TEST_F(SceneStreamTest, ADynamicImageDefinitionIsNotStreamed)
{
    class Computed : public DynamicImageDefinition {
    public:
        ImagePtr CreateImage() override { return nullptr; }
    };
    Pointer<Texture> texture = new Texture(new Computed);
    Pointer<Texture> copy = RoundTrip<Texture>(*texture);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetImageDefinition(), nullptr);
}

TEST_F(SceneStreamTest, ASlicedImageDefinitionKeepsItsSizeAndSlice)
{
    Pointer<SlicedFileImageDefinition> picture = new SlicedFileImageDefinition("gui\\menu.jpg", 1024, 768, "gui/alpha.png");
    Pointer<SlicedFileImageDefinition> slice = picture->MakeSlice(768, 512, 512, 512);
    Pointer<Texture> texture = new Texture(slice);
    Pointer<Texture> copy = RoundTrip<Texture>(*texture);
    ASSERT_NE(copy, nullptr);
    auto* loaded = DynamicCast<SlicedFileImageDefinition>(copy->GetImageDefinition());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetImageFileName(), String("gui\\menu.jpg"));
    EXPECT_EQ(loaded->GetAlphaFileName(), String("gui/alpha.png"));
    EXPECT_EQ(loaded->GetWidth(), 1024);
    EXPECT_EQ(loaded->GetHeight(), 768);
    // The slice was clipped to the picture.
    EXPECT_EQ(loaded->GetSliceLeft(), 768);
    EXPECT_EQ(loaded->GetSliceTop(), 512);
    EXPECT_EQ(loaded->GetSliceWidth(), 256);
    EXPECT_EQ(loaded->GetSliceHeight(), 256);

    // The six size fields follow the two names; each case overwrites one of them.
    const std::vector<unsigned char> good = SaveStream({slice.Get()});
    const FieldSpan fields = FindFields(good, 0);
    const size_t sizes = fields.offset + fields.size - 24;
    struct Case {
        int field;
        uint32_t value;
        const char* reason;
    } cases[] = {
        {0, 0, "sliced image size out of range"},
        {1, uint32_t(Image::kMaxSize + 1), "sliced image size out of range"},
        {2, uint32_t(-1), "image slice outside the picture"},
        {4, 257, "image slice outside the picture"},
        {5, 0, "image slice outside the picture"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = good;
        PutU32(bytes, sizes + 4 * size_t(c.field), c.value);
        EXPECT_NE(LoadRefusal(bytes).find(c.reason), std::string::npos) << c.field << ": " << LoadRefusal(bytes);
    }
}

TEST_F(SceneStreamTest, ASliceIsCutFromThePictureResampledToItsShownSize)
{
    // A 2 x 2 grey picture shown at 4 x 4: texel centres sit on pixel centres, so the outer
    // pixels repeat the texels and the inner ones mix a quarter and three quarters.
    Image picture(Image::L8, 2, 2, 1);
    const unsigned char grey[4] = {0, 255, 0, 255};
    picture.SetData(0, std::vector<unsigned char>(grey, grey + 4));
    Pointer<SlicedFileImageDefinition> whole = new SlicedFileImageDefinition("p.png", 4, 4);
    ImagePtr image = whole->CutSlice(picture);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetFormat(), Image::L8);
    ASSERT_EQ(image->GetWidth(), 4);
    const unsigned char* row = image->GetData() + 4;
    EXPECT_EQ(std::vector<int>(row, row + 4), (std::vector<int>{0, 64, 191, 255}));
    ImagePtr middle = whole->MakeSlice(1, 1, 2, 1)->CutSlice(picture);
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(middle->GetWidth(), 2);
    EXPECT_EQ(middle->GetHeight(), 1);
    EXPECT_EQ(std::vector<int>(middle->GetData(), middle->GetData() + 2), (std::vector<int>{64, 191}));

    // Shown at its own size, a slice is an exact copy of its rectangle.
    Image colours(Image::RGB888, 3, 2, 1);
    std::vector<unsigned char> bytes(18);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 13);
    colours.SetData(0, bytes);
    ImagePtr copy = SlicedFileImageDefinition("c.png", 3, 2).MakeSlice(1, 1, 2, 1)->CutSlice(colours);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(copy->GetData(), copy->GetData() + 6),
              std::vector<unsigned char>(bytes.begin() + 12, bytes.end()));
    EXPECT_EQ(whole->CutSlice(Image(Image::RGB888, 0, 0, 1)), nullptr);
}

} // namespace
