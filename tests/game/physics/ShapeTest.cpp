#include "game/physics/CuboidShapeP2.h"
#include "game/physics/EllipsoidShapeP2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct GridCase {
    float hx, hy, hz;
    int cx, cy, cz;
};

class BoxGridTest : public testing::TestWithParam<GridCase> {};

// The counts come from the float quotient extent / 0.1 rounded before the ceiling: 2.6f / 0.1f
// lies just above 26, so the main body's long axis takes 27 cells.
TEST_P(BoxGridTest, CellCountsFollowTheFloatQuotient)
{
    const GridCase& c = GetParam();
    CuboidShapeP2 box(c.hx, c.hy, c.hz);
    box.BuildGrid(0.1f);
    EXPECT_EQ(box.mCellCount[0], c.cx);
    EXPECT_EQ(box.mCellCount[1], c.cy);
    EXPECT_EQ(box.mCellCount[2], c.cz);
    EXPECT_EQ(box.mCells.size(), static_cast<size_t>(c.cx) * c.cy * c.cz);
    EXPECT_FLOAT_EQ(box.mGridOrigin[0], -c.hx - 0.1f);
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxGridTest,
                         testing::Values(GridCase{1, 1, 1, 22, 22, 22}, GridCase{2, 2, 2, 42, 42, 42},
                                         GridCase{0.4f, 0.1f, 1.2f, 10, 4, 27}));

TEST(ShapeGrid, HugeShapeIsCappedPerAxis)
{
    CuboidShapeP2 box(100.0f, 0.5f, 0.5f);
    box.BuildGrid(0.1f);
    EXPECT_EQ(box.mCellCount[0], GeometricShapeP2::kMaxCellsPerAxis);
    EXPECT_EQ(box.mCellCount[1], 12);
    // The coarser cells still cover the shape: a point near the +x face answers from its voxel.
    SurfaceContactP2 result;
    ASSERT_TRUE(box.Query(Vector3(99.9f, 0.0f, 0.0f), result));
    EXPECT_TRUE(std::isfinite(result.depth));
}

TEST(ShapeGrid, ANonFiniteSizeGetsOneCell)
{
    CuboidShapeP2 box(std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f);
    box.BuildGrid(0.1f);
    EXPECT_EQ(box.mCellCount[0], 1);
    EXPECT_EQ(box.mCells.size(), static_cast<size_t>(box.mCellCount[1]) * box.mCellCount[2]);
    EXPECT_LE(box.mCellCount[1], 13);
    SurfaceContactP2 result;
    EXPECT_FALSE(box.Query(Vector3(0, 0, 0), result));
}

TEST(ShapeOutline, BoxHasEightCornersAndTwentyFourSegments)
{
    CuboidShapeP2 box(1, 2, 3);
    box.BuildGrid(0.1f);
    ASSERT_EQ(box.mPoints.size(), 8u);
    ASSERT_EQ(box.mEdges.size(), 24u);
    EXPECT_EQ(box.mPoints[0], Vector3(-1, -2, -3));
    EXPECT_EQ(box.mPoints[7], Vector3(1, 2, 3));
    for (const ShapeEdgeP2& edge : box.mEdges) {
        EXPECT_LT(edge.first, edge.second);
        EXPECT_NE(edge.first ^ edge.second, 7) << "a body diagonal is not an outline edge";
    }
}

TEST(ShapeOutline, EllipsoidHasSeventeenPointsAndThirtyFiveEdges)
{
    EllipsoidShapeP2 ellipsoid(0.5f, 1.0f, 0.25f);
    ellipsoid.BuildGrid(0.1f);
    ASSERT_EQ(ellipsoid.mPoints.size(), 17u);
    ASSERT_EQ(ellipsoid.mEdges.size(), 35u);
    EXPECT_EQ(ellipsoid.mPoints[15], Vector3(0, -1, 0));
    EXPECT_EQ(ellipsoid.mPoints[16], Vector3(0, 1, 0));
    // Every ring point lies on the surface.
    for (int i = 0; i < 15; ++i) {
        const Vector3& p = ellipsoid.mPoints[i];
        float level = (p.x / 0.5f) * (p.x / 0.5f) + p.y * p.y + (p.z / 0.25f) * (p.z / 0.25f);
        EXPECT_NEAR(level, 1.0f, 1e-5f) << i;
    }
}

struct InsideCase {
    Vector3 point;
    bool inside;
};

TEST(ShapeInside, BoxFacesAreOutside)
{
    CuboidShapeP2 box(1, 1, 1);
    const InsideCase cases[] = {
        {{0, 0, 0}, true},         {{0.999f, 0.999f, 0.999f}, true}, {{1, 0, 0}, false},
        {{0, -1, 0}, false},       {{0, 0, 1}, false},               {{1.5f, 0, 0}, false},
    };
    for (const InsideCase& c : cases)
        EXPECT_EQ(box.IsInside(c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
}

TEST(ShapeInside, EllipsoidSurfaceIsOutside)
{
    EllipsoidShapeP2 ellipsoid(2, 1, 1);
    EXPECT_TRUE(ellipsoid.IsInside({1.9f, 0, 0}));
    EXPECT_FALSE(ellipsoid.IsInside({2, 0, 0}));
    EXPECT_FALSE(ellipsoid.IsInside({0, 1, 0}));
}

TEST(BoxClosestPoint, NearestEnabledFaceWins)
{
    CuboidShapeP2 box(1, 1, 1);
    SurfaceContactP2 result;
    EXPECT_TRUE(box.GetClosestPoint({0.2f, 0.7f, 0}, result));
    EXPECT_EQ(result.normal, Vector3(0, 1, 0));
    EXPECT_FLOAT_EQ(result.depth, 0.3f);

    // With +y off, the next-nearest enabled face answers.
    box.mFaces[CuboidShapeP2::FACE_POS_Y] = false;
    EXPECT_TRUE(box.GetClosestPoint({0.2f, 0.7f, 0}, result));
    EXPECT_EQ(result.normal, Vector3(1, 0, 0));
    EXPECT_FLOAT_EQ(result.depth, 0.8f);

    // Ties keep the face tested first (+x before -x).
    box.mFaces[CuboidShapeP2::FACE_POS_Y] = true;
    EXPECT_TRUE(box.GetClosestPoint({0, 0, 0}, result));
    EXPECT_EQ(result.normal, Vector3(1, 0, 0));

    // With every face off nothing is nearer than MAX_REAL and the normal stays up.
    for (bool& face : box.mFaces)
        face = false;
    box.GetClosestPoint({0.2f, 0.7f, 0}, result);
    EXPECT_EQ(result.depth, Math::MAX_REAL);
    EXPECT_EQ(result.normal, Vector3(0, 1, 0));
}

TEST(ShapeQuery, ExtrapolatesTheVoxelToThePoint)
{
    CuboidShapeP2 box(1, 1, 1);
    box.BuildGrid(0.1f);
    SurfaceContactP2 result;
    EXPECT_FALSE(box.Query({1.05f, 0, 0}, result)) << "outside points are not accepted";
    ASSERT_TRUE(box.Query({0.2f, 0.93f, 0.1f}, result));
    EXPECT_EQ(result.normal, Vector3(0, 1, 0));
    EXPECT_NEAR(result.depth, 0.07f, 1e-5f);
    EXPECT_TRUE(result.hit);
    EXPECT_EQ(result.point, Vector3(0.2f, 0.93f, 0.1f));
}

TEST(EllipsoidNormal, DegenerateConstructionsFallBackToTheGradient)
{
    EllipsoidShapeP2 ellipsoid(2, 1, 0.5f);
    EXPECT_EQ(ellipsoid.SurfaceNormal({0, 0, 0}), Vector3(0, 1, 0));
    // On the x axis u x x is zero.
    Vector3 onAxis = ellipsoid.SurfaceNormal({1.5f, 0, 0});
    EXPECT_NEAR(onAxis.x, 1.0f, 1e-6f);
    EXPECT_NEAR(onAxis.y, 0.0f, 1e-6f);
    // A general point: the normal is the level surface's gradient p / radii^2.
    Vector3 p(1.0f, 0.5f, 0.2f);
    Vector3 expected(p.x / 4.0f, p.y, p.z / 0.25f);
    expected.Normalize();
    Vector3 n = ellipsoid.SurfaceNormal(p);
    EXPECT_NEAR(n.x, expected.x, 1e-5f);
    EXPECT_NEAR(n.y, expected.y, 1e-5f);
    EXPECT_NEAR(n.z, expected.z, 1e-5f);
}

TEST(EllipsoidGrid, NoVoxelIsNaN)
{
    // Odd cell counts put voxel centres exactly on the axes and at the centre.
    EllipsoidShapeP2 ellipsoid(0.45f, 0.45f, 0.45f);
    ellipsoid.BuildGrid(0.1f);
    for (const SurfaceContactP2& cell : ellipsoid.mCells) {
        ASSERT_TRUE(std::isfinite(cell.depth));
        ASSERT_NEAR(cell.normal.Length(), 1.0f, 1e-5f);
    }
    // Deep inside on the y axis the voxel answers about the distance to the top.
    SurfaceContactP2 result;
    ASSERT_TRUE(ellipsoid.Query({0, 0.35f, 0}, result));
    EXPECT_NEAR(result.depth, 0.1f, 0.06f);
    EXPECT_GT(result.normal.y, 0.9f);
}

}  // namespace
