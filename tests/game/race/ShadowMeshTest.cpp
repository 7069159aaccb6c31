/*
 * Tests the projected shadow: building one from meshes, a light and a height map, then checking
 * the shadow's vertices, triangles and render states, the controller's ground search, the cases
 * that keep the last shape, skinning, streaming and type data. The free helpers build meshes and
 * lights and reach the controller that CreateShadow attaches at index 0. The fixture supplies a
 * flat terrain. Its Shadow helper sets the controller's ProjectionPoint before the first UpdateGS,
 * because that update lays the vertices relative to that point. Later tests call the controller's
 * Update directly to re-lay an existing shadow.
 */
#include "game/race/ShadowMesh.h"
#include "game/race/ShadowMeshController.h"
#include "platform/foundation/object/Main.h"
#include "platform/foundation/object/Stream.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/SkinningShader.h"
#include "tests/game/race/ShadowFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Du3::Pointer;
using Du3::TriMesh;

// A mesh of the vertices (triangles over consecutive triples of them).
Pointer<TriMesh> Mesh(const std::vector<Vector3>& vertices)
{
    // Only whole triples become triangles (i + 2 < size): with 4 vertices the fourth gets no
    // triangle but is still a vertex of the mesh, as the ridge test uses.
    std::vector<int32_t> indices;
    for (int i = 0; i + 2 < static_cast<int>(vertices.size()); i += 3)
        indices.insert(indices.end(), {i, i + 1, i + 2});
    return new TriMesh(new Du3::Vector3Array(vertices), new Du3::IntArray(indices));
}

// Strip(10) gives 3 triangles over vertices 0..8, with vertex 9 left over; y and z vary with i % 3
// and i % 5.
Pointer<TriMesh> Strip(int count, float y = 1.0f)
{
    std::vector<Vector3> vertices;
    for (int i = 0; i < count; ++i)
        vertices.emplace_back(0.1f * float(i), y + 0.01f * float(i % 3), 0.05f * float(i % 5));
    return Mesh(vertices);
}

Pointer<Du3::Light> Directional(const Vector3& direction)
{
    Pointer<Du3::Light> light = new Du3::Light(Du3::Light::LT_DIRECTIONAL);
    light->SetDirection(direction);
    return light;
}

ShadowMeshController* ControllerOf(ShadowMesh& shadow)
{
    return Du3::DynamicCast<ShadowMeshController>(shadow.GetController(0));
}

// A reference into the shadow's live vertex array: callers that want a snapshot copy it into a
// vector before the next Update.
std::vector<Vector3>& Vertices(ShadowMesh& shadow)
{
    return shadow.GetVertices()->GetData();
}

class ShadowMeshTest : public ::testing::Test {
protected:
    // flat spans 60 by 60 in 6 cells of 10 at height 0; it is declared before map, so it is
    // constructed before MakeHeightMap reads its arrays.
    ShadowMeshTest() : flat(-30, 30, -30, 30, 6, [](float, float) { return 0.0f; }), map(MakeHeightMap({&flat})) {}

    // The shadow of the meshes from the light, updated once from the projection point.
    Pointer<ShadowMesh> Shadow(const std::vector<Pointer<TriMesh>>& meshes, Du3::Light* light, const Vector3& point,
                               HeightMapP2* heights = nullptr)
    {
        // Falls back to the fixture's flat map when no height map is given.
        Pointer<ShadowMesh> shadow = ShadowMesh::CreateShadow(meshes, light, heights ? heights : map.get());
        // Set before UpdateGS, so the first update already lays the shadow from this point.
        ControllerOf(*shadow)->ProjectionPoint = point;
        shadow->UpdateGS(1.0);
        return shadow;
    }

    TerrainGrid flat;
    std::unique_ptr<HeightMapP2> map;
};

TEST_F(ShadowMeshTest, TheShadowHoldsEveryVertexAndTriangleOfItsMeshesInOrder)
{
    Pointer<TriMesh> first = Strip(10), second = Strip(20);
    Pointer<Du3::Light> light = Directional(Vector3(0, -1, 0));
    Pointer<ShadowMesh> shadow = ShadowMesh::CreateShadow({first, second}, light, map.get());
    // 10 + 20 vertices, one shadow vertex per mesh vertex.
    EXPECT_EQ(shadow->GetVertexQuantity(), 30);
    const std::vector<int32_t>& indices = shadow->GetIndices()->GetData();
    // The strips have 3 and 6 whole triangles, so 9 + 18 indices.
    ASSERT_EQ(indices.size(), 9u + 18u);
    EXPECT_EQ(std::vector<int32_t>(indices.begin(), indices.begin() + 3), (std::vector<int32_t>{0, 1, 2}));
    // The second mesh's indices are offset by the first mesh's 10 vertices.
    EXPECT_EQ(std::vector<int32_t>(indices.begin() + 9, indices.begin() + 12), (std::vector<int32_t>{10, 11, 12}));
    // The last triangle of Strip(20) is 15, 16, 17, which becomes 25, 26, 27 after the offset.
    EXPECT_EQ(indices.back(), 10 + 17);
    EXPECT_TRUE(shadow->IsWorldCurrent());

    auto* material = Du3::DynamicCast<Du3::MaterialState>(shadow->GetGlobalState(Du3::GlobalState::MATERIAL));
    ASSERT_EQ(material, shadow->GetMaterial());
    EXPECT_EQ(material->Ambient, ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(material->Diffuse, ColorRGBA(0, 0, 0, 0.5f));
    EXPECT_EQ(material->Specular, ColorRGBA(0, 0, 0, 0.5f));
    auto* stencil = Du3::DynamicCast<Du3::StencilBufferState>(shadow->GetGlobalState(Du3::GlobalState::STENCIL));
    ASSERT_NE(stencil, nullptr);
    EXPECT_TRUE(stencil->Enabled);
    // The stencil passes only where the buffer still equals 0 and increments on a depth pass, so a
    // second shadow triangle over the same pixel fails the test.
    EXPECT_EQ(stencil->Compare, Du3::GlobalState::CF_EQUAL);
    EXPECT_EQ(stencil->Reference, 0u);
    EXPECT_EQ(stencil->Mask, 15u);
    EXPECT_EQ(stencil->OnFail, Du3::StencilBufferState::OP_KEEP);
    EXPECT_EQ(stencil->OnZFail, Du3::StencilBufferState::OP_KEEP);
    EXPECT_EQ(stencil->OnZPass, Du3::StencilBufferState::OP_INCREMENT);
    auto* alpha = Du3::DynamicCast<Du3::AlphaState>(shadow->GetGlobalState(Du3::GlobalState::ALPHA));
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->BlendEnabled);

    ShadowMeshController* controller = ControllerOf(*shadow);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->IsActive());
    EXPECT_EQ(controller->GetObject(), shadow.Get());
    // This offset is the 0.05 that every later test finds above the terrain.
    EXPECT_FLOAT_EQ(controller->Offset, 0.05f);
    ASSERT_EQ(controller->GetGeometries().size(), 2u);
    EXPECT_EQ(controller->GetGeometries()[1], second);
    EXPECT_EQ(controller->GetLight(), light);
}

TEST_F(ShadowMeshTest, TheGroundSearchWalksAlongTheLight)
{
    // A controller with no meshes and no light, just the height map, so FindGround can be called
    // on its own.
    ShadowMeshController controller({}, nullptr, map.get());
    Vector3 ground, normal;
    // Within the tolerance: the start is the ground point.
    ASSERT_TRUE(controller.FindGround(Vector3(0, -1, 0), Vector3(2, 0.08f, 3), 1.0f, 20.0f, 0.1f, ground, normal));
    // y 0.08 lies within 0.1 of the flat ground at 0, so the start is returned unchanged, with the
    // flat terrain's upward normal.
    EXPECT_EQ(ground, Vector3(2, 0.08f, 3));
    EXPECT_EQ(normal, Vector3(0, 1, 0));
    // Down a slanted light from 5.3 above: within 0.1 of the ground, on the light's line.
    ASSERT_TRUE(controller.FindGround(Vector3(1, -2, 0), Vector3(0, 5.3f, 0), 1.0f, 20.0f, 0.1f, ground, normal));
    EXPECT_LE(std::fabs(ground.y), 0.1f);
    // The light falls 2 for every 1 in x, so a point at height y on its line from (0, 5.3) has x =
    // (5.3 - y) / 2, about 2.65 at y 0.
    EXPECT_NEAR(ground.x, (5.3f - ground.y) / 2.0f, 1e-4f);
    // More than 20 along the light above the terrain: not found.
    EXPECT_FALSE(controller.FindGround(Vector3(0, -1, 0), Vector3(0, 20.5f, 0), 1.0f, 20.0f, 0.1f, ground, normal));
    // Not a number never meets the tolerance.
    EXPECT_FALSE(controller.FindGround(Vector3(0, -1, 0), Vector3(0, std::nanf(""), 0), 1.0f, 20.0f, 0.1f, ground,
                                       normal));
}

TEST_F(ShadowMeshTest, TheGroundSearchOverACliffEnds)
{
    // Two separate terraces: 0 for x below 0, 5 from x = 0 on. The walk closes in on the edge with
    // ever smaller steps and never comes within the tolerance.
    TerrainGrid low(-30, 0, -30, 30, 3, [](float, float) { return 0.0f; });
    // The high terrace begins at x = 0, where the low one ends.
    TerrainGrid high(0, 30, -30, 30, 3, [](float, float) { return 5.0f; });
    std::unique_ptr<HeightMapP2> cliff = MakeHeightMap({&low, &high});
    ShadowMeshController controller({}, nullptr, cliff.get());
    Vector3 ground, normal;
    // Along (1, -1) from (-1.5, 2) the line has y = 0.5 - x: over the low terrace (x < 0) it stays
    // more than 0.5 above the ground, and over the high one it stays at least 4.5 below 5, so no
    // point comes within 0.1.
    EXPECT_FALSE(controller.FindGround(Vector3(1, -1, 0), Vector3(-1.5f, 2.0f, 0), 1.0f, 20.0f, 0.1f, ground, normal));
}

TEST_F(ShadowMeshTest, AFailedSearchAnAmbientLightOrALightAlongTheGroundKeepTheLastShape)
{
    Pointer<TriMesh> mesh = Strip(6, 2.0f);
    Pointer<Du3::Light> down = Directional(Vector3(0, -1, 0));
    Pointer<ShadowMesh> shadow = Shadow({mesh}, down, Vector3(0, 0.5f, 0));
    const std::vector<Vector3> laid = Vertices(*shadow);
    // Vertex 4 sits near y 2, is dropped straight down onto the flat ground at 0, and is raised by
    // the 0.05 offset.
    EXPECT_FLOAT_EQ(laid[4].y, 0.05f);

    struct Case {
        const char* what;
        Pointer<Du3::Light> light;
        Vector3 point;
    };
    const Case cases[] = {
        {"a skier over 20 up in a jump", down, Vector3(0, 25, 0)},
        {"an ambient light", new Du3::Light(Du3::Light::LT_AMBIENT), Vector3(0, 0.5f, 0)},
        {"a light along the ground", Directional(Vector3(1, 0, 0)), Vector3(0, 0.05f, 0)},
        {"a point light at the projection point", nullptr, Vector3(0, 0.05f, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case with a null light stands for a point light placed exactly at that case's
        // projection point, so it is built here from c.point.
        Pointer<Du3::Light> light = c.light;
        if (!light) {
            light = new Du3::Light(Du3::Light::LT_POINT);
            light->SetLocation(c.point);
        }
        // Each case starts from a shadow already laid by the down light, so there is a previous
        // shape to keep.
        Pointer<ShadowMesh> other = Shadow({mesh}, down, Vector3(0, 0.5f, 0));
        auto* replaced = new ShadowMeshController({mesh}, light, map.get());
        replaced->ProjectionPoint = c.point;
        // The default controller is removed first, so only the case's controller drives the
        // shadow.
        other->RemoveAllControllers();
        other->SetController(replaced);
        // Update still reports that it ran, even though it leaves the vertices as they were.
        EXPECT_TRUE(replaced->Update(2.0));
        EXPECT_EQ(Vertices(*other), laid);
    }
    // An inactive controller does not run.
    ControllerOf(*shadow)->SetActive(false);
    // Update returns false while the controller is inactive.
    EXPECT_FALSE(ControllerOf(*shadow)->Update(3.0));
}

TEST_F(ShadowMeshTest, LightsProjectAlongTheirDirectionOrFromTheirLocation)
{
    Pointer<TriMesh> mesh = Mesh({Vector3(0, 2, 0), Vector3(1, 2, 0), Vector3(0, 2, 1)});
    Pointer<ShadowMesh> straight = Shadow({mesh}, Directional(Vector3(0, -1, 0)), Vector3(0, 0.05f, 0));
    // (0, 2, 0) goes straight down to the ground and is raised by 0.05.
    EXPECT_EQ(Vertices(*straight)[0], Vector3(0, 0.05f, 0));
    EXPECT_EQ(Vertices(*straight)[2], Vector3(0, 0.05f, 1));
    // The mesh's world transformation moves its shadow.
    mesh->SetLocalTranslate(Vector3(2, 0, -1));
    mesh->UpdateGS();
    ControllerOf(*straight)->Update(2.0);
    // The translation (2, 0, -1) moves vertex (0, 2, 1) to (2, 2, 0), whose shadow is (2, 0.05,
    // 0).
    EXPECT_EQ(Vertices(*straight)[2], Vector3(2, 0.05f, 0));
    // Resets the translation and re-lays the shadow, so straight again matches the untranslated
    // mesh for the spot-light comparison.
    mesh->SetLocalTranslate(Vector3(0, 0, 0));
    mesh->UpdateGS();
    ControllerOf(*straight)->Update(3.0);

    // A point light up at (-10, 10): the direction is from it to the projection point.
    Pointer<Du3::Light> point = new Du3::Light(Du3::Light::LT_POINT);
    point->SetLocation(Vector3(-10, 10, 0));
    Pointer<ShadowMesh> slanted = Shadow({mesh}, point, Vector3(0, 0.05f, 0));
    // The plane of the ground point (0.05 up) takes the projection; then the vertex is laid on the terrain.
    const float reach = 1.95f * 10.0f / 9.95f;
    EXPECT_NEAR(Vertices(*slanted)[0].x, reach, 1e-4f);
    EXPECT_NEAR(Vertices(*slanted)[0].y, 0.05f, 1e-6f);
    EXPECT_NEAR(Vertices(*slanted)[1].x, 1.0f + reach, 1e-4f);
    EXPECT_NEAR(Vertices(*slanted)[2].z, 1.0f, 1e-6f);

    // A spot light projects along its direction as a directional one does.
    Pointer<Du3::Light> spot = new Du3::Light(Du3::Light::LT_SPOT);
    spot->SetDirection(Vector3(0, -1, 0));
    // A spot light with the same direction as the straight-down light must give identical
    // vertices.
    EXPECT_EQ(Vertices(*Shadow({mesh}, spot, Vector3(0, 0.05f, 0))), Vertices(*straight));
}

TEST_F(ShadowMeshTest, OnATiltedPlaneEveryVertexLiesJustAboveTheTerrain)
{
    // A plane rising 0.5 per unit of x and falling 0.25 per unit of z; the expected y is this
    // height plus the 0.05 offset.
    auto slope = [](float x, float z) { return 0.5f * x - 0.25f * z + 1.0f; };
    TerrainGrid tilted(-30, 30, -30, 30, 6, slope);
    std::unique_ptr<HeightMapP2> heights = MakeHeightMap({&tilted});
    std::vector<Vector3> body;
    for (int i = 0; i < 12; ++i)
        body.emplace_back(0.3f * float(i % 4) - 0.5f, 3.0f + 0.2f * float(i % 3), 0.4f * float(i / 4) - 0.4f);
    Pointer<TriMesh> mesh = Mesh(body);
    Pointer<ShadowMesh> shadow = Shadow({mesh}, Directional(Vector3(0.3f, -1, 0.2f)), Vector3(0, 1.8f, 0), heights.get());
    for (const Vector3& p : Vertices(*shadow))
        EXPECT_NEAR(p.y, slope(p.x, p.z) + 0.05f, 1e-4f) << p.x << " " << p.z;
}

TEST_F(ShadowMeshTest, TheLargestCoordinateUsesTheGridsLastColumn)
{
    // Flat but for a rise along the far x edge: only the grid's last column sees it.
    TerrainGrid ridge(0, 4, 0, 4, 8, [](float x, float) { return x >= 3.75f ? 2.0f * (x - 3.5f) : 0.0f; });
    std::unique_ptr<HeightMapP2> heights = MakeHeightMap({&ridge});
    // Vertex 3 at (2, 5, 2) has no triangle but is still laid, at 0.05.
    Pointer<TriMesh> mesh = Mesh({Vector3(0, 5, 0), Vector3(4, 5, 0), Vector3(4, 5, 4), Vector3(2, 5, 2)});
    Pointer<ShadowMesh> shadow = Shadow({mesh}, Directional(Vector3(0, -1, 0)), Vector3(0.1f, 0.05f, 0.1f), heights.get());
    const std::vector<Vector3>& p = Vertices(*shadow);
    EXPECT_FLOAT_EQ(p[0].y, 0.05f);
    // Vertices 1 and 2 lie at x 4, the largest coordinate, over the rise: 1 + 0.05.
    EXPECT_FLOAT_EQ(p[1].y, 1.0f + 0.05f);
    EXPECT_FLOAT_EQ(p[2].y, 1.0f + 0.05f);
    EXPECT_FLOAT_EQ(p[3].y, 0.05f);
}

TEST_F(ShadowMeshTest, ZeroExtentsAndNoVerticesStayFinite)
{
    // All on one x, then all on one point: the grid degenerates but every value stays finite.
    Pointer<TriMesh> line = Mesh({Vector3(1, 3, 0), Vector3(1, 4, 2), Vector3(1, 2, 5)});
    // Three identical points, with zero extent on every axis; the line above has zero extent in x
    // only.
    Pointer<TriMesh> dot = Mesh({Vector3(2, 3, 2), Vector3(2, 3, 2), Vector3(2, 3, 2)});
    for (const Pointer<TriMesh>& mesh : {line, dot}) {
        Pointer<ShadowMesh> shadow = Shadow({mesh}, Directional(Vector3(0, -1, 0)), Vector3(1, 0.05f, 0));
        for (const Vector3& p : Vertices(*shadow)) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
            EXPECT_FLOAT_EQ(p.y, 0.05f);
        }
    }
    Pointer<TriMesh> empty = new TriMesh(new Du3::Vector3Array(), new Du3::IntArray());
    // Neither an empty mesh nor a null entry adds any vertex or triangle.
    Pointer<ShadowMesh> none = Shadow({empty, nullptr}, Directional(Vector3(0, -1, 0)), Vector3(0, 0.05f, 0));
    EXPECT_EQ(none->GetVertexQuantity(), 0);
    EXPECT_EQ(none->GetIndices()->GetQuantity(), 0);
}

TEST_F(ShadowMeshTest, BadMeshesNeitherReachPastTheShadowNorSpoilIt)
{
    // A triangle naming a vertex its mesh does not have is left out of the shadow.
    Pointer<TriMesh> bad = new TriMesh(new Du3::Vector3Array({Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(0, 1, 1)}),
                                       new Du3::IntArray({0, 1, 2, 0, 1, 3, 2, 1, -1}));
    Pointer<ShadowMesh> shadow = Shadow({bad, Strip(3)}, Directional(Vector3(0, -1, 0)), Vector3(0, 0.05f, 0));
    // Strip(3) follows with its indices offset by the 3 vertices of bad: 3, 4, 5.
    EXPECT_EQ(shadow->GetIndices()->GetData(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    const std::vector<Vector3> laid = Vertices(*shadow);

    // A vertex that is not a number (a broken pose) keeps the last shape rather than spreading NaN.
    bad->GetVertices()->GetData()[1] = Vector3(std::nanf(""), 1, 0);
    ControllerOf(*shadow)->Update(2.0);
    EXPECT_EQ(Vertices(*shadow), laid);
    // A mesh that grew after the shadow was made fills only the shadow's vertices.
    bad->GetVertices()->GetData()[1] = Vector3(1, 1, 0);
    // The mesh now has 4 vertices, but the shadow keeps its 3 + 3.
    bad->GetVertices()->GetData().push_back(Vector3(5, 1, 5));
    ControllerOf(*shadow)->Update(3.0);
    EXPECT_EQ(shadow->GetVertexQuantity(), 6);
}

TEST_F(ShadowMeshTest, ASkinnedMeshCastsTheShadowOfWhereItsBoneMovedIt)
{
    Pointer<Du3::Node> root = new Du3::Node;
    auto* bone = new Du3::Node;
    root->AttachChild(bone);
    Pointer<TriMesh> box = Mesh({Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(0, 1, 1)});
    auto* skin = new Du3::SkinningShader;
    // A single bone with an identity offset transformation.
    skin->AddBone(bone, Du3::Transformation());
    for (int v = 0; v < 3; ++v) {
        // Four influences per vertex, all on bone 0 with weight 1, so each vertex moves exactly
        // with the bone.
        skin->GetBoneIndices().insert(skin->GetBoneIndices().end(), {0, 0, 0, 0});
        skin->GetWeights().insert(skin->GetWeights().end(), {1.0f, 0.0f, 0.0f, 0.0f});
    }
    box->SetEffect(skin);
    root->AttachChild(box);
    bone->SetLocalTranslate(Vector3(3, 0, -2));
    root->UpdateGS();

    Pointer<ShadowMesh> shadow = Shadow({box}, Directional(Vector3(0, -1, 0)), Vector3(3, 0.05f, -2));
    // The bone's translation (3, 0, -2) moves (0, 1, 0) to (3, 1, -2), whose shadow is (3, 0.05,
    // -2).
    EXPECT_EQ(Vertices(*shadow)[0], Vector3(3, 0.05f, -2));
    EXPECT_EQ(Vertices(*shadow)[1], Vector3(4, 0.05f, -2));
    bone->SetLocalTranslate(Vector3(-1, 0, 0));
    root->UpdateGS();
    ControllerOf(*shadow)->Update(2.0);
    // After the bone moves to (-1, 0, 0), vertex (0, 1, 1) casts its shadow at (-1, 0.05, 1).
    EXPECT_EQ(Vertices(*shadow)[2], Vector3(-1, 0.05f, 1));
}

TEST_F(ShadowMeshTest, AStreamNeverYieldsAShadow)
{
    Du3::Main::Initialize();
    Pointer<Du3::Node> node = new Du3::Node;
    node->AttachChild(Strip(3));
    Pointer<ShadowMesh> shadow = ShadowMesh::CreateShadow({Strip(3)}, Directional(Vector3(0, -1, 0)), map.get());
    node->AttachChild(shadow);

    Du3::Stream saving;
    saving.Insert(node);
    saving.Insert(shadow);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(saving.Save(bytes));
    // The controller's type name appears in the saved bytes.
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("Du3.ShadowMeshController"), std::string::npos);

    Du3::Stream loading;
    ASSERT_TRUE(loading.Load(bytes));
    // Only the node comes back as a top-level object, and it holds a single plain TriMesh child,
    // with no ShadowMesh.
    ASSERT_EQ(loading.GetObjectCount(), 1);
    auto* loaded = Du3::DynamicCast<Du3::Node>(loading.GetObjectAt(0));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetQuantity(), 1);
    EXPECT_TRUE(loaded->GetChild(0)->IsExactly(TriMesh::TYPE));
    EXPECT_EQ(Pointer<Du3::Object>(node->Copy()).Get() != nullptr, true);
}

TEST_F(ShadowMeshTest, TypesDebugStringsAndMemory)
{
    EXPECT_STREQ(ShadowMesh::TYPE.GetName(), "Du3.ShadowMesh");
    EXPECT_EQ(ShadowMesh::TYPE.GetBaseType(), &TriMesh::TYPE);
    EXPECT_STREQ(ShadowMeshController::TYPE.GetName(), "Du3.ShadowMeshController");
    EXPECT_EQ(ShadowMeshController::TYPE.GetBaseType(), &Du3::Controller::TYPE);

    Pointer<ShadowMesh> shadow = ShadowMesh::CreateShadow({Strip(3)}, Directional(Vector3(0, -1, 0)), map.get());
    shadow->SetName("shadow1");
    std::unique_ptr<Du3::StringTree> tree = shadow->SaveStrings();
    ASSERT_EQ(tree->GetStringQuantity(), 1);
    // The shadow saves a single string of its own, its type and name, under the ShadowMesh type.
    EXPECT_EQ(tree->GetString(0), shadow->TypeAndName(ShadowMesh::TYPE));
    EXPECT_NE(tree->GetString(0).Std().find("Du3.ShadowMesh"), std::string::npos);
    ASSERT_EQ(tree->GetChildQuantity(), 1);
    // Its one child tree matches what TriMesh alone saves.
    EXPECT_EQ(tree->GetChild(0)->GetString(0).Std(), shadow->TriMesh::SaveStrings()->GetString(0).Std());
    EXPECT_GT(shadow->GetMemoryUsed(), shadow->TriMesh::GetMemoryUsed());
    // The shadow reports more memory than a plain TriMesh but the same disk size, so it adds
    // nothing to what is saved.
    EXPECT_EQ(shadow->GetDiskUsed(), shadow->TriMesh::GetDiskUsed());

    ShadowMeshController* controller = ControllerOf(*shadow);
    std::unique_ptr<Du3::StringTree> controllerTree = controller->SaveStrings();
    EXPECT_NE(controllerTree->GetString(0).Std().find("Du3.ShadowMeshController"), std::string::npos);
    EXPECT_EQ(controllerTree->GetChildQuantity(), 1);
    // The controller likewise saves one child tree and reports more memory than a plain
    // Controller.
    EXPECT_GT(controller->GetMemoryUsed(), controller->Controller::GetMemoryUsed());
}

} // namespace
