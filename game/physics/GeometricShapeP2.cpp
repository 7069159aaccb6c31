#include "game/physics/GeometricShapeP2.h"

#include "game/physics/PhysicsLog.h"
#include "runtime/Log.h"

#include <cmath>

void GeometricShapeP2::BuildGrid(float cellSize)
{
    AlignedBoxP2 box;
    GetBounds(Vector3::Zero(), Matrix3::Identity(), box);
    box.min -= Vector3(0.1f, 0.1f, 0.1f);
    box.max += Vector3(0.1f, 0.1f, 0.1f);

    float cellSizes[3];
    for (int axis = 0; axis < 3; ++axis) {
        mGridOrigin[axis] = box.min[axis];
        float extent = box.max[axis] - box.min[axis];
        // The quotient is rounded to float before the ceiling: that decides the count.
        float quotient = extent / cellSize;
        float count = Math::Ceil(quotient);
        if (!std::isfinite(quotient)) {
            // A shape of non-finite size has no meaningful surface; one cell keeps it harmless.
            LogWarning(PhysicsLog(), "shape grid axis %d has a non-finite extent", axis);
            count = 1.0f;
        } else if (!(count <= static_cast<float>(kMaxCellsPerAxis))) {
            // A huge (or non-finite) shape would allocate without bound; coarser cells keep the
            // grid's memory fixed.
            LogWarning(PhysicsLog(), "shape grid axis %d capped at %d cells (extent %f)", axis,
                       kMaxCellsPerAxis, extent);
            count = static_cast<float>(kMaxCellsPerAxis);
        }
        if (!(count >= 1.0f))
            count = 1.0f;
        mCellCount[axis] = static_cast<int>(count);
        cellSizes[axis] = extent / static_cast<float>(mCellCount[axis]);
        mInverseCellSize[axis] = 1.0f / cellSizes[axis];
    }

    mCells.assign(static_cast<size_t>(mCellCount[0]) * mCellCount[1] * mCellCount[2], SurfaceContactP2());
    size_t cell = 0;
    for (int iz = 0; iz < mCellCount[2]; ++iz) {
        for (int iy = 0; iy < mCellCount[1]; ++iy) {
            for (int ix = 0; ix < mCellCount[0]; ++ix) {
                Vector3 centre(mGridOrigin[0] + (static_cast<float>(ix) + 0.5f) * cellSizes[0],
                               mGridOrigin[1] + (static_cast<float>(iy) + 0.5f) * cellSizes[1],
                               mGridOrigin[2] + (static_cast<float>(iz) + 0.5f) * cellSizes[2]);
                GetClosestPoint(centre, mCells[cell++]);
            }
        }
    }

    mPoints.clear();
    mEdges.clear();
    GetOutline(mPoints, mEdges);
}

bool GeometricShapeP2::Query(const Vector3& point, SurfaceContactP2& result) const
{
    if (mCells.empty() || !IsInside(point))
        return false;
    int index[3];
    for (int axis = 0; axis < 3; ++axis) {
        float f = Math::Floor((point[axis] - mGridOrigin[axis]) * mInverseCellSize[axis]);
        // An inside point lies in the grid; the clamp only guards against rounding at the border.
        int i = f > 0.0f ? static_cast<int>(f) : 0;
        index[axis] = i < mCellCount[axis] ? i : mCellCount[axis] - 1;
    }
    const SurfaceContactP2& record =
        mCells[static_cast<size_t>(index[0]) + mCellCount[0] * (static_cast<size_t>(index[1]) + mCellCount[1] * static_cast<size_t>(index[2]))];
    result = record;
    result.depth = record.depth + record.normal.Dot(record.point - point);
    result.hit = result.depth > 0.0f;
    result.point = point;
    return true;
}
