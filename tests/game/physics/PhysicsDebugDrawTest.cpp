/*
 * Tests that PhysicsDebugDraw turns a SystemP2 into Polyline children of a scene root on each
 * Rebuild. The outlines of bodies are coloured by state and culled by distance from mFocus. The
 * world's debug points and vectors become yellow segments and their lists are emptied. The
 * height-map leaf under the focus shows its triangles, its square and its normal. DebugScene owns
 * the shape, world, root and drawing together, and every case checks that Rebuild, Clear and the
 * destructor leave no stale lines under the root.
 */
#include "PhysicsFixtures.h"

#include "game/physics/PhysicsDebugDraw.h"
#include "platform/foundation/scene/GlobalState.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The emissive colour a line draws in.
ColorRGBA ColourOf(const Du3::Polyline& line)
{
    // A line without a material state yields the impossible colour (-1,-1,-1,-1), so it fails
    // every colour comparison instead of dereferencing null.
    auto* material = Du3::DynamicCast<Du3::MaterialState>(line.GetState(Du3::GlobalState::MATERIAL));
    return material ? material->Emissive : ColorRGBA(-1, -1, -1, -1);
}

// A world of boxes with the drawing under a scene root.
struct DebugScene {
    CuboidShapeP2 box{1.0f, 1.0f, 1.0f};
    SystemP2 world{0.01f};
    Du3::Pointer<Du3::Node> root = new Du3::Node;
    // Members are built in declaration order, so the world and root exist before the drawing is
    // handed them; destruction runs the other way, so the drawing goes first.
    PhysicsDebugDraw drawing{world, root};

    DebugScene() { box.BuildGrid(0.1f); }
    RigidBodyP2* AddBox(const Vector3& position, bool fixed = false, const Matrix3& orientation = Matrix3())
    {
        RigidBodyP2* body = MakeBoxBody(&box, 1.0f, position, orientation, fixed);
        world.AddBody(body);
        // The body is filed at once, so a Rebuild straight after AddBox sees it.
        world.AddBodies();
        return body;
    }
};

TEST(PhysicsDebugDrawTest, BodyOutlinesByStateAndDistance)
{
    struct Case {
        const char* what;
        bool fixed, asleep;
        float distance;
        bool drawFixed, drawAsleep;
        std::optional<ColorRGBA> colour;
    };
    // An empty colour means nothing may be drawn and the root must stay empty. The 50 and 51 cases
    // pin the cull distance: a body 50 from the focus is drawn, one at 51 is not. drawFixed does
    // not reveal a sleeping body.
    const Case cases[] = {
        {"awake", false, false, 0.0f, false, false, PhysicsDebugDraw::kRed},
        {"fixed", true, false, 0.0f, false, false, std::nullopt},
        {"fixed, with drawFixed", true, false, 0.0f, true, false, PhysicsDebugDraw::kGreen},
        {"asleep", false, true, 0.0f, false, false, std::nullopt},
        {"asleep, with drawAsleep", false, true, 0.0f, false, true, PhysicsDebugDraw::kBlue},
        {"asleep, with drawFixed only", false, true, 0.0f, true, false, std::nullopt},
        {"awake at 50", false, false, 50.0f, false, false, PhysicsDebugDraw::kRed},
        {"awake at 51", false, false, 51.0f, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DebugScene scene;
        scene.drawing.mFocus = Vector3(1, 2, 3);
        const Matrix3 turn = Matrix3::RotationY(0.3f);
        // The box sits exactly c.distance along x from the focus (1,2,3).
        RigidBodyP2* body = scene.AddBox(Vector3(1 + c.distance, 2, 3), c.fixed, turn);
        if (c.asleep)
            scene.world.PutToSleep(body);
        scene.drawing.mDrawFixed = c.drawFixed;
        scene.drawing.mDrawAsleep = c.drawAsleep;
        scene.drawing.Rebuild();
        if (!c.colour) {
            EXPECT_TRUE(scene.drawing.GetLines().empty());
            EXPECT_EQ(scene.root->GetQuantity(), 0);
            continue;
        }
        ASSERT_EQ(scene.drawing.GetLines().size(), 1u);
        const Du3::Polyline& line = *scene.drawing.GetLines()[0];
        EXPECT_EQ(scene.root->GetChild(0), &line);
        EXPECT_EQ(line.GetSegmentQuantity(), 24);
        EXPECT_FALSE(line.IsClosed());
        EXPECT_EQ(ColourOf(line), *c.colour);
        // The outline in body coordinates, placed by the body's pose.
        EXPECT_EQ(line.GetWorldRotate(), turn);
        EXPECT_EQ(line.GetWorldTranslate(), body->mPosition);
        // Vertex 7 is still (1,1,1) although the body is turned and shifted, so the pose lives
        // only in the world transform and is not baked into the vertices.
        EXPECT_EQ(line.GetVertices()->GetData()[7], Vector3(1, 1, 1));
    }
}

TEST(PhysicsDebugDrawTest, DebugVectorsAreDrawnOnceAndTheWorldsListsEmptied)
{
    DebugScene scene;
    scene.world.mDebugPoints = {{0, 1, 0}, {2, 0, 0}};
    scene.world.mDebugVectors = {{0, 0, 3}, {1, 1, 1}};
    scene.drawing.Rebuild();
    ASSERT_EQ(scene.drawing.GetLines().size(), 1u);
    const Du3::Polyline& vectors = *scene.drawing.GetLines()[0];
    EXPECT_EQ(ColourOf(vectors), PhysicsDebugDraw::kYellow);
    ASSERT_EQ(vectors.GetSegmentQuantity(), 2);
    int a = 0, b = 0;
    // Segment 1 is the second point/vector pair: it runs from the point (2,0,0) to point plus
    // vector, (2,0,0)+(1,1,1) = (3,1,1).
    ASSERT_TRUE(vectors.GetSegment(1, a, b));
    EXPECT_EQ(vectors.GetVertices()->GetData()[size_t(a)], Vector3(2, 0, 0));
    EXPECT_EQ(vectors.GetVertices()->GetData()[size_t(b)], Vector3(3, 1, 1));
    // Rebuild consumes the world's lists, so each debug vector is drawn in only one frame.
    EXPECT_TRUE(scene.world.mDebugPoints.empty());
    EXPECT_TRUE(scene.world.mDebugVectors.empty());

    // The next frame has nothing left to draw, and last frame's lines are gone.
    scene.drawing.Rebuild();
    EXPECT_TRUE(scene.drawing.GetLines().empty());
    EXPECT_EQ(scene.root->GetQuantity(), 0);
}

TEST(PhysicsDebugDrawTest, TheLeafUnderTheFocusShowsItsTrianglesSquareAndNormal)
{
    DebugScene scene;
    // A ground square of two triangles, so big that one leaf holds both.
    GroundMesh mesh(0.5f, 2.0f);
    HeightMapTriMeshP2 map;
    map.AddTriMesh(mesh.view);
    map.BuildTree();
    scene.world.mHeightMaps.push_back(&map);
    scene.drawing.mFocus = Vector3(0.1f, 5.0f, 0.2f);
    const HeightMapLeafP2* leaf = map.FindLeaf(0.1f, 0.2f);
    ASSERT_NE(leaf, nullptr);
    ASSERT_FALSE(leaf->triangles.empty());
    scene.drawing.Rebuild();

    const auto& lines = scene.drawing.GetLines();
    // The order is fixed: one closed red triangle per leaf triangle, then the green square, then
    // the green normal.
    ASSERT_EQ(lines.size(), leaf->triangles.size() + 2);
    for (size_t i = 0; i < leaf->triangles.size(); ++i) {
        EXPECT_TRUE(lines[i]->IsClosed());
        EXPECT_EQ(lines[i]->GetSegmentQuantity(), 3);
        EXPECT_EQ(ColourOf(*lines[i]), PhysicsDebugDraw::kRed);
        for (const Vector3& corner : lines[i]->GetVertices()->GetData())
            EXPECT_FLOAT_EQ(corner.y, 2.01f) << "raised by 0.01";
    }
    Vector3 min, max;
    map.GetLeafBox(0.1f, 0.2f, min, max);
    const Du3::Polyline& square = *lines[leaf->triangles.size()];
    EXPECT_TRUE(square.IsClosed());
    EXPECT_EQ(ColourOf(square), PhysicsDebugDraw::kGreen);
    EXPECT_EQ(square.GetVertices()->GetData(),
              (std::vector<Vector3>{{min.x, 3, min.z}, {max.x, 3, min.z}, {max.x, 3, max.z}, {min.x, 3, max.z}}));
    const Du3::Polyline& normal = *lines[leaf->triangles.size() + 1];
    EXPECT_EQ(ColourOf(normal), PhysicsDebugDraw::kGreen);
    ASSERT_EQ(normal.GetSegmentQuantity(), 1);
    const std::vector<Vector3>& ends = normal.GetVertices()->GetData();
    EXPECT_EQ(ends[0], Vector3(0.5f * (min.x + max.x), 3, 0.5f * (min.z + max.z)));
    // The normal starts at the centre of the square, and its length and direction are the leaf's
    // stored normal.
    EXPECT_EQ(ends[1] - ends[0], leaf->normal);

    // Rebuilding does not add to what is there; clearing leaves the parent empty.
    scene.drawing.Rebuild();
    EXPECT_EQ(scene.drawing.GetLines().size(), leaf->triangles.size() + 2);
    EXPECT_EQ(scene.root->GetQuantity(), int(leaf->triangles.size() + 2));
    scene.drawing.Clear();
    EXPECT_TRUE(scene.drawing.GetLines().empty());
    EXPECT_EQ(scene.root->GetQuantity(), 0);
}

TEST(PhysicsDebugDrawTest, NoTerrainWithoutAMapOrUnderAnEmptyLeaf)
{
    DebugScene scene;
    scene.drawing.Rebuild();
    EXPECT_TRUE(scene.drawing.GetLines().empty()) << "no height map";

    // Two small squares at opposite corners of the map: the leaves between them hold nothing.
    GroundMesh first(0.5f, 0.0f), second(0.5f, 0.0f);
    for (Vector3& v : second.vertices)
        v += Vector3(20, 0, 20);
    HeightMapTriMeshP2 map;
    map.AddTriMesh(first.view);
    map.AddTriMesh(second.view);
    // A map whose tree was never built must draw nothing rather than be searched.
    HeightMapTriMeshP2 unbuilt;
    scene.world.mHeightMaps.push_back(&unbuilt);
    scene.drawing.Rebuild();
    EXPECT_TRUE(scene.drawing.GetLines().empty()) << "a map without its tree";

    map.BuildTree();
    scene.world.mHeightMaps[0] = &map;
    scene.drawing.mFocus = Vector3(10, 0, 10);
    const HeightMapLeafP2* leaf = map.FindLeaf(10, 10);
    ASSERT_NE(leaf, nullptr);
    ASSERT_TRUE(leaf->triangles.empty());
    scene.drawing.Rebuild();
    EXPECT_TRUE(scene.drawing.GetLines().empty()) << "an empty leaf";
}

TEST(PhysicsDebugDrawTest, TheDestructorDetachesItsLines)
{
    Du3::Pointer<Du3::Node> root = new Du3::Node;
    {
        CuboidShapeP2 box(1, 1, 1);
        SystemP2 world(0.01f);
        world.AddBody(MakeBoxBody(&box, 1.0f, Vector3(0, 0, -5)));
        world.AddBodies();
        PhysicsDebugDraw drawing(world, root);
        drawing.Rebuild();
        EXPECT_EQ(root->GetQuantity(), 1);
    }
    // The drawing was destroyed at the end of the block while the root lived on, so it must have
    // removed its line from the root.
    EXPECT_EQ(root->GetQuantity(), 0);
}

} // namespace
