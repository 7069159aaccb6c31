/*
 * Checks HeightMapP2, which reads triangle meshes through TriMeshViewP2 and answers heights,
 * normals, leaf planes, leaf boxes and contacts once BuildTree has run. Most cases use a plane y =
 * 0.5 x + 1 over [-8, 8]^2, where every answer can be computed by hand. Further cases cover
 * triangle edges, empty maps and misses, malformed index triples, repeated builds, and mesh and
 * scene-node transformations. The last case checks that HeightMapCursorP2 returns the same leaf,
 * depth and normal as a plain descent of the tree.
 */
#include "PhysicsFixtures.h"

#include "game/physics/HeightMapP2.h"
#include "platform/foundation/scene/Node.h"
#include "platform/foundation/scene/SlicedMesh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A plane rising along x (y = 0.5 x + 1) over [-8, 8]^2 as 8 x 8 squares, plus one triangle
// standing vertically that must be dropped.
struct TiltedPlane {
    std::vector<Vector3> vertices;
    std::vector<int> indices;
    // The view borrows the vectors' buffers; it is valid only while this object lives and the
    // vectors are not resized.
    TriMeshViewP2 View()
    {
        TriMeshViewP2 view;
        view.vertices = vertices.data();
        view.vertexCount = static_cast<int>(vertices.size());
        view.indices = indices.data();
        view.triangleCount = static_cast<int>(indices.size() / 3);
        return view;
    }
    TiltedPlane()
    {
        // 9 x 9 = 81 vertices, 2 apart.
        for (int iz = 0; iz <= 8; ++iz) {
            for (int ix = 0; ix <= 8; ++ix) {
                float x = -8.0f + 2.0f * ix, z = -8.0f + 2.0f * iz;
                vertices.emplace_back(x, 0.5f * x + 1.0f, z);
            }
        }
        for (int iz = 0; iz < 8; ++iz) {
            for (int ix = 0; ix < 8; ++ix) {
                // 8 x 8 squares of two triangles each gives the 128 triangles the first test
                // expects.
                int a = iz * 9 + ix, b = a + 1, c = a + 9, d = c + 1;
                // Counter-clockwise seen from above: a, c, d and a, d, b.
                indices.insert(indices.end(), {a, c, d, a, d, b});
            }
        }
        int base = static_cast<int>(vertices.size());
        // This triangle lies in the plane x = 0, so seen from above it has no area.
        vertices.insert(vertices.end(), {{0, 0, 0}, {0, 5, 0}, {0, 0, 5}});
        indices.insert(indices.end(), {base, base + 1, base + 2});
    }
};

TEST(HeightMap, TiltedPlaneAnswersHeightsAndContacts)
{
    TiltedPlane plane;
    HeightMapP2 map;
    map.AddTriMesh(plane.View());
    EXPECT_EQ(map.mTriangleCount, 128u) << "the vertical triangle is dropped";
    // Each of the 129 input triangles adds three vertices, so the dropped one's vertices are still
    // among the 387.
    EXPECT_EQ(map.mVertices.size(), 129u * 3u) << "its vertices stay";
    map.BuildTree();

    // The plane's normal is (-0.5, 1, 0) / sqrt(1.25), so its y is about 0.894 and its x is
    // negative.
    const float expectedNormalY = 1.0f / std::sqrt(1.25f);
    struct Case {
        float x, z;
    };
    // The cases include a point near the map's corner and (2, 2), which lies on a grid vertex.
    for (Case c : {Case{0.3f, 0.7f}, Case{-7.9f, 7.9f}, Case{5.01f, -3.3f}, Case{2.0f, 2.0f}}) {
        Vector3 normal;
        int feature = -1;
        float exact = map.GetHeight(c.x, c.z, true, normal, feature);
        EXPECT_NEAR(exact, 0.5f * c.x + 1.0f, 1e-5f) << c.x << "," << c.z;
        EXPECT_NEAR(normal.y, expectedNormalY, 1e-6f);
        EXPECT_LT(normal.x, 0.0f) << "the normal leans away from the rise";
        EXPECT_EQ(feature, 0);
        float plane = map.GetHeight(c.x, c.z, false, normal, feature);
        // The false query is checked only to within 1e-4 of the true one, which in turn must match
        // the analytic height to 1e-5.
        EXPECT_NEAR(plane, exact, 1e-4f);

        SurfaceContactP2 contact;
        EXPECT_TRUE(map.GetContact(Vector3(c.x, exact - 0.25f, c.z), contact));
        // The point is 0.25 below the surface vertically, so its depth along the normal is 0.25 *
        // 0.894, about 0.224.
        EXPECT_NEAR(contact.depth, 0.25f * expectedNormalY, 1e-5f);
        EXPECT_FALSE(map.GetContact(Vector3(c.x, exact + 0.25f, c.z), contact));
    }
}

TEST(HeightMap, LeafPlaneFitsItsTriangleAndBoundsTheSquare)
{
    TiltedPlane plane;
    HeightMapP2 map;
    map.AddTriMesh(plane.View());
    map.BuildTree();
    const HeightMapLeafP2* leaf = map.FindLeaf(1.01f, 1.03f);
    ASSERT_NE(leaf, nullptr);
    ASSERT_FALSE(leaf->triangles.empty());
    // A leaf stores indices into mTriangles rather than the triangles themselves.
    const HeightMapTriangleP2& first = map.mTriangles[static_cast<size_t>(leaf->triangles[0])];
    EXPECT_EQ(leaf->normal, first.normal);
    EXPECT_FLOAT_EQ(leaf->d, first.normal.Dot(map.GetVertex(first, 0)));
    // The plane is flat, so the leaf's plane fits its triangle with no error.
    EXPECT_NEAR(leaf->error, 0.0f, 1e-5f);

    // Leaves are 1/512 of the side (16 m here) and the reported box lies on the plane.
    Vector3 min, max;
    map.GetLeafBox(1.01f, 1.03f, min, max);
    // The map is 16 wide, so a leaf is 16 / 512 = 0.03125 wide.
    EXPECT_FLOAT_EQ(max.x - min.x, 16.0f / 512.0f);
    EXPECT_FLOAT_EQ(max.z - min.z, 16.0f / 512.0f);
    EXPECT_LE(min.x, 1.01f);
    EXPECT_GE(max.x, 1.01f);
    // The box's min.y is the plane's height at the leaf's centre x.
    EXPECT_NEAR(min.y, 0.5f * (min.x + max.x) * 0.5f + 1.0f, 1e-4f);
    // The leaf's highest sample is at least its square's highest point on the plane.
    EXPECT_GE(leaf->maxHeight, 0.5f * max.x + 1.0f - 1e-4f);
    // At the map's edge x = 8 the plane reaches 5.
    EXPECT_GE(map.mpRoot->maxHeight, 0.5f * 8.0f + 1.0f - 1e-4f);

    // A shallower tree (the fuzz target's) has larger leaves, and the same plane.
    map.SetTreeDepth(2);
    map.BuildTree();
    map.GetLeafBox(1.01f, 1.03f, min, max);
    // After the rebuild the test expects leaves 2 units wide, against 0.03125 at the default
    // depth.
    EXPECT_FLOAT_EQ(max.x - min.x, 16.0f / 8.0f);
    EXPECT_EQ(map.FindLeaf(1.01f, 1.03f)->normal, first.normal);
}

TEST(HeightMap, PointsOnTriangleEdgesAreInside)
{
    HeightMapP2 map;
    GroundMesh ground(1.0f, 0.0f);
    map.AddTriMesh(ground.view);
    ASSERT_EQ(map.mTriangleCount, 2u);
    const HeightMapTriangleP2& t = map.mTriangles[0];  // (-1,-1), (-1,1), (1,1)
    EXPECT_TRUE(map.IsInTriangle(t, 0.0f, 0.0f)) << "on the shared diagonal, u + v = 1";
    EXPECT_TRUE(map.IsInTriangle(t, -1.0f, 0.0f));
    EXPECT_TRUE(map.IsInTriangle(t, 1.0f, 1.0f));
    // The triangle holds the points with z >= x. (0, 0) and (-1, 0) lie on its edges, (1, 1) is a
    // corner, and (0.5, 0) is outside.
    EXPECT_FALSE(map.IsInTriangle(t, 0.5f, 0.0f));
}

TEST(HeightMap, MissesAndEmptyMapsAnswerDefinedValues)
{
    HeightMapP2 empty;
    empty.BuildTree();
    Vector3 normal(5, 5, 5);
    int feature = 7;
    // The miss overwrites the 5s and the 7 set beforehand with height 0, normal (0, 1, 0) and
    // feature 0.
    EXPECT_EQ(empty.GetHeight(0.0f, 0.0f, true, normal, feature), 0.0f);
    EXPECT_EQ(normal, Vector3(0, 1, 0));
    EXPECT_EQ(feature, 0);
    SurfaceContactP2 contact;
    EXPECT_FALSE(empty.GetContact(Vector3(0, -10, 0), contact));

    // A single small triangle: a point elsewhere in the map's square finds no triangle.
    std::vector<Vector3> vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    std::vector<int> indices = {0, 1, 2};
    TriMeshViewP2 view;
    view.vertices = vertices.data();
    view.vertexCount = 3;
    view.indices = indices.data();
    view.triangleCount = 1;
    HeightMapP2 map;
    map.AddTriMesh(view);
    map.BuildTree();
    normal = Vector3(5, 5, 5);
    feature = 7;
    EXPECT_EQ(map.GetHeight(0.9f, 0.9f, true, normal, feature), 0.0f);
    EXPECT_EQ(normal, Vector3(0, 1, 0));
    EXPECT_EQ(feature, 0);
    EXPECT_FALSE(map.GetContact(Vector3(0.9f, -1.0f, 0.9f), contact));
    EXPECT_TRUE(map.GetContact(Vector3(0.1f, -1.0f, 0.1f), contact));
}

TEST(HeightMap, MalformedTriplesAreSkippedAndRebuildsDoNotDuplicate)
{
    std::vector<Vector3> vertices = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}};
    // Of the four triples, (0, 9, 3) has an index past the 4 vertices and (-1, 2, 3) a negative
    // one. The two that remain are (0, 1, 2) and (0, 2, 3).
    std::vector<int> indices = {0, 1, 2, 0, 9, 3, -1, 2, 3, 0, 2, 3};
    TriMeshViewP2 view;
    view.vertices = vertices.data();
    view.vertexCount = 4;
    view.indices = indices.data();
    view.triangleCount = 4;
    HeightMapP2 map;
    map.AddTriMesh(view);
    EXPECT_EQ(map.mTriangleCount, 2u);
    map.BuildTree();
    int leaves = map.GetLeafCount();
    size_t entries = map.FindLeaf(0.5f, -0.5f)->triangles.size();
    // A second build must not add each triangle to its leaves twice.
    map.BuildTree();
    EXPECT_EQ(map.GetLeafCount(), leaves);
    EXPECT_EQ(map.FindLeaf(0.5f, -0.5f)->triangles.size(), entries);
}

TEST(HeightMap, MeshTransformationPlacesTheTriangles)
{
    GroundMesh ground(1.0f, 0.0f);
    ground.view.translation = Vector3(10, 2, 0);
    ground.view.scale = 2.0f;
    HeightMapP2 map;
    map.AddTriMesh(ground.view);
    map.BuildTree();
    Vector3 normal;
    int feature;
    // The local x range [-1, 1] becomes [8, 12] after scale and translation. (11.5, 1.5) maps back
    // to (0.75, 0.75) locally, and its height is the translation's 2.
    EXPECT_FLOAT_EQ(map.GetHeight(11.5f, 1.5f, true, normal, feature), 2.0f);
    EXPECT_EQ(map.mBoundsMin.x, 8.0f);
    EXPECT_EQ(map.mBoundsMax.x, 12.0f);
}

// A scene mesh hands over its arrays and its world transformation (every triangle, also those a
// sliced mesh does not show).
TEST(HeightMap, ASceneMeshIsReadWithItsWorldTransformation)
{
    GroundMesh ground(1.0f, 0.0f);
    Du3::Pointer<Du3::Node> parent = new Du3::Node;
    parent->SetLocalTranslate(Vector3(10, 2, 0));
    parent->SetLocalScale(2.0f);
    Du3::Pointer<Du3::SlicedMesh> mesh =
        new Du3::SlicedMesh(new Du3::Vector3Array(ground.vertices), new Du3::IntArray(ground.indices));
    mesh->SetLocalRotate(Matrix3::RotationX(0.1f));
    parent->AttachChild(mesh);
    parent->UpdateGS();
    // Hidden slices must not change what the view carries: it must still have both triangles.
    mesh->SetCompletelyVisible(false);
    const TriMeshViewP2 view = MakeTriMeshViewP2(*mesh);
    // The view points at the mesh's own vertex buffer rather than a copy.
    EXPECT_EQ(view.vertices, mesh->GetVertices()->GetData().data());
    EXPECT_EQ(view.vertexCount, 4);
    EXPECT_EQ(view.triangleCount, 2);
    // The parent's scale reaches the view through the world transformation.
    EXPECT_EQ(view.scale, 2.0f);
    HeightMapP2 map;
    map.AddTriMesh(view);
    map.BuildTree();
    Vector3 normal;
    int feature;
    const Vector3 corner = mesh->GetWorld().ApplyForward(Vector3(0.5f, 0, 0.5f));
    // The height must also follow the mesh's 0.1 rotation about x, which the map receives through
    // the view.
    EXPECT_NEAR(map.GetHeight(corner.x, corner.z, true, normal, feature), corner.y, 1e-5f);
    EXPECT_EQ(map.mTriangleCount, 2u);
    // Nothing to read: an empty view.
    Du3::TriMesh empty;
    EXPECT_EQ(MakeTriMeshViewP2(empty).triangleCount, 0);
    // An empty mesh gives an empty view with no vertex pointer.
    EXPECT_EQ(MakeTriMeshViewP2(empty).vertices, nullptr);
}

}  // namespace

namespace {

TEST(HeightMap, TheCursorAnswersAsTheDescent)
{
    TiltedPlane plane;
    HeightMapP2 map;
    map.AddTriMesh(plane.View());
    map.BuildTree();
    // Points along a path that crosses leaf borders, lands exactly on node centres (multiples of
    // 16 / 512 from -8) and leaves the map.
    HeightMapCursorP2 cursor;
    const float step = 16.0f / 512.0f;
    for (int i = -40; i < 600; ++i) {
        // x moves half a leaf per i, from -8.625 (outside the map) at i = -40 to about 1.36 at i =
        // 599.
        float x = -8.0f + step * static_cast<float>(i) * 0.5f;
        // For negative i, i % 7 is negative in C++, so some z values fall below -8 and leave the
        // map.
        float z = (i % 3 == 0) ? -8.0f + step * static_cast<float>(i % 7) : 0.37f * static_cast<float>(i % 11);
        // Each point sits 0.5 below the plane y = 0.5 x + 1, so inside the map both queries should
        // find contact.
        Vector3 p(x, 0.5f * x + 0.5f, z);
        SurfaceContactP2 plain, cached;
        bool a = map.GetContact(p, plain);
        // One cursor is reused across all points; it must end on the same leaf as FindLeaf and
        // give bit-identical depth and normal.
        bool b = map.GetContact(p, cached, cursor);
        ASSERT_EQ(a, b) << i;
        ASSERT_EQ(cursor.leaf, map.FindLeaf(p.x, p.z)) << i;
        if (a) {
            ASSERT_EQ(plain.depth, cached.depth);
            ASSERT_EQ(plain.normal, cached.normal);
        }
    }
}

}  // namespace
