#include "platform/foundation/scene/SlicedMesh.h"
#include "tests/platform/foundation/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Du3;

namespace {

class SlicedMeshTest : public ::testing::Test {
protected:
    void SetUp() override { Main::Initialize(); }
};

// A strip of n unit squares along x (two triangles each) at y = 0, squares in reverse order so
// that slicing must reorder them.
Pointer<SlicedMesh> MakeStrip(int n)
{
    std::vector<Vector3> vertices;
    for (int i = 0; i <= n; ++i) {
        vertices.emplace_back(static_cast<float>(i), 0.0f, 0.0f);
        vertices.emplace_back(static_cast<float>(i), 0.0f, 1.0f);
    }
    std::vector<int32_t> indices;
    for (int i = n - 1; i >= 0; --i) {
        int a = 2 * i;
        indices.insert(indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
    }
    return new SlicedMesh(new Vector3Array(vertices), new IntArray(indices));
}

TEST_F(SlicedMeshTest, SlicesByCellAndShowsThoseTheCameraMaySeeWithinTheViewDistance)
{
    Pointer<SlicedMesh> mesh = MakeStrip(10);
    mesh->BuildSlices(2.0f);
    ASSERT_EQ(mesh->GetSliceQuantity(), 5);
    EXPECT_EQ(mesh->GetSlice(0).firstTriangle, 0);
    EXPECT_EQ(mesh->GetSlice(0).triangleCount, 4);
    EXPECT_NEAR(mesh->GetSlice(0).center.x, 1.0f, 1e-5f) << "the slice of x in [0, 2)";
    EXPECT_EQ(mesh->GetTriangleQuantity(), 20) << "all visible before any culling";

    // Above the strip at x = 4 looking along +x with a wide view: slice centres lie at x = 1, 3,
    // 5, 7 and 9 with radius sqrt(1.25) ~ 1.118. The two behind the near plane and the one
    // beyond the view distance (2.5 ahead) are left out.
    Pointer<Camera> camera = new Camera;
    camera->SetFrame(Vector3(4, 0.5f, 0.5f), Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0));
    camera->SetFrustum(-1, 1, -1, 1, 0.5f, 100);
    mesh->GetCuller()->SetViewDistance(2.5f);
    mesh->UpdateGS();
    mesh->UpdateVisibility(*camera);
    EXPECT_FALSE(mesh->IsSliceVisible(0));
    EXPECT_FALSE(mesh->IsSliceVisible(1));
    EXPECT_TRUE(mesh->IsSliceVisible(2));
    EXPECT_TRUE(mesh->IsSliceVisible(3));
    EXPECT_FALSE(mesh->IsSliceVisible(4));
    ASSERT_EQ(mesh->GetTriangleQuantity(), 8);
    int v0 = 0;
    int v1 = 0;
    int v2 = 0;
    ASSERT_TRUE(mesh->GetTriangle(7, v0, v1, v2));
    EXPECT_FALSE(mesh->GetTriangle(8, v0, v1, v2));
    EXPECT_GT(mesh->GetVertices()->GetData()[static_cast<size_t>(v0)].x, 3.5f);
    EXPECT_LT(mesh->GetVertices()->GetData()[static_cast<size_t>(v0)].x, 8.5f);

    // Completely visible while the whole mesh is read, then back to what the culler chose.
    mesh->SetCompletelyVisible(true);
    EXPECT_EQ(mesh->GetTriangleQuantity(), 20);
    mesh->SetCompletelyVisible(false);
    EXPECT_EQ(mesh->GetTriangleQuantity(), 8);

    // Turned back along -x, the camera sees the first two slices (and the one under it) instead.
    camera->SetFrame(Vector3(4, 0.5f, 0.5f), Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(-1, 0, 0));
    mesh->GetCuller()->SetViewDistance(100);
    mesh->UpdateVisibility(*camera);
    EXPECT_TRUE(mesh->IsSliceVisible(0));
    EXPECT_TRUE(mesh->IsSliceVisible(1));
    EXPECT_FALSE(mesh->IsSliceVisible(3));
    EXPECT_FALSE(mesh->IsSliceVisible(4));
}

TEST_F(SlicedMeshTest, SlicesStreamAndMustCoverTheTriangles)
{
    Pointer<SlicedMesh> mesh = MakeStrip(4);
    mesh->SetName("trackShape");
    mesh->BuildSlices(2.0f);
    Pointer<SlicedMesh> copy = RoundTrip<SlicedMesh>(*mesh);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetSliceQuantity(), 2);
    EXPECT_EQ(copy->GetSlice(1).firstTriangle, 4);
    EXPECT_EQ(copy->GetSlice(1).radius, mesh->GetSlice(1).radius);
    EXPECT_EQ(copy->GetIndices()->GetData(), mesh->GetIndices()->GetData());

    // The slices are the mesh record's (the first record's) last fields, 24 bytes each.
    std::vector<unsigned char> bytes = SaveStream({mesh.Get()});
    FieldSpan fields = FindFields(bytes, 0);
    size_t secondFirst = fields.offset + fields.size - 24;
    for (uint32_t bad : {3u, 5u, 0xFFFFFFFFu}) {
        std::vector<unsigned char> broken = bytes;
        std::memcpy(broken.data() + secondFirst, &bad, 4);
        EXPECT_NE(LoadRefusal(broken).find("slices do not cover"), std::string::npos) << bad;
    }
}

} // namespace
