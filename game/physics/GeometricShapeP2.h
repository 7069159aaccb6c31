#pragma once

#include "game/physics/AlignedBoxP2.h"
#include "game/physics/SurfaceContactP2.h"
#include "platform/foundation/math/Matrix3.h"

#include <vector>

// One outline edge: two indices into the shape's outline points.
struct ShapeEdgeP2 {
    int first = 0;
    int second = 0;
};

// A convex collision shape in body coordinates with a precomputed voxel grid of surface data,
// so that a point query costs one inside test and one array lookup.
class GeometricShapeP2 {
public:
    GeometricShapeP2() = default;
    GeometricShapeP2(const GeometricShapeP2&) = delete;
    GeometricShapeP2& operator=(const GeometricShapeP2&) = delete;
    virtual ~GeometricShapeP2() = default;

    // Exact test in shape coordinates; points on the surface are outside.
    virtual bool IsInside(const Vector3& point) const = 0;
    // Appends the outline points and edges (index pairs into points).
    virtual void GetOutline(std::vector<Vector3>& points, std::vector<ShapeEdgeP2>& edges) const = 0;
    // World axis-aligned box of the shape at a pose.
    virtual void GetBounds(const Vector3& position, const Matrix3& orientation, AlignedBoxP2& box) const = 0;
    // Surface data for a point (the expensive search the grid caches); returns result.hit.
    virtual bool GetClosestPoint(const Vector3& point, SurfaceContactP2& result) const = 0;

    // Builds the voxel grid with cells of about cellSize metres (at most kMaxCellsPerAxis per axis)
    // and the outline.
    void BuildGrid(float cellSize);
    // False when the point is not inside; otherwise the voxel's surface data extrapolated to the
    // point (depth may then be 0 or less, hit false) and true.
    bool Query(const Vector3& point, SurfaceContactP2& result) const;

    static constexpr int kMaxCellsPerAxis = 512;

    // Radius of the bounding sphere about the shape origin.
    float mRadius = 0.0f;
    // Inertia tensor for mass 1.
    Matrix3 mUnitInertia;
    std::vector<ShapeEdgeP2> mEdges;
    std::vector<Vector3> mPoints;
    float mInverseCellSize[3] = {0.0f, 0.0f, 0.0f};
    int mCellCount[3] = {0, 0, 0};
    float mGridOrigin[3] = {0.0f, 0.0f, 0.0f};
    std::vector<SurfaceContactP2> mCells;
};
