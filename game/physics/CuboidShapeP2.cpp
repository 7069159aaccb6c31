/*
 * Implements the box shape's inside test, outline, world bounds and contact query in the body
 * frame, with per-face switches that limit which faces can push.
 */
#include "game/physics/CuboidShapeP2.h"

CuboidShapeP2::CuboidShapeP2(float hx, float hy, float hz)
    : mHalfExtents(hx, hy, hz), mInverseHalfExtents(1.0f / hx, 1.0f / hy, 1.0f / hz)
{
    mRadius = mHalfExtents.Length();
    // Inertia per unit mass of a solid box, from its half extents: for each axis, the sum of the
    // other two squared half extents, divided by 3.
    mUnitInertia = Matrix3::Diagonal((hy * hy + hz * hz) / 3.0f, (hx * hx + hz * hz) / 3.0f,
                                     (hx * hx + hy * hy) / 3.0f);
}

bool CuboidShapeP2::IsInside(const Vector3& p) const
{
    return Math::FAbs(p.x) < mHalfExtents.x && Math::FAbs(p.y) < mHalfExtents.y && Math::FAbs(p.z) < mHalfExtents.z;
}

void CuboidShapeP2::GetOutline(std::vector<Vector3>& points, std::vector<ShapeEdgeP2>& edges) const
{
    int base = static_cast<int>(points.size());
    for (int i = 0; i < 8; ++i) {
        // Bit 0 of i picks the sign of x, bit 1 the sign of y and bit 2 the sign of z, so corner 5
        // is (+hx, -hy, +hz). Indices are offset by base so the outline can be appended to shared
        // lists.
        points.emplace_back((i & 1) ? mHalfExtents.x : -mHalfExtents.x, (i & 2) ? mHalfExtents.y : -mHalfExtents.y,
                            (i & 4) ? mHalfExtents.z : -mHalfExtents.z);
    }
    // Every pair but the four body diagonals: the 12 edges and the 12 face diagonals.
    for (int i = 0; i < 8; ++i) {
        for (int j = i + 1; j < 8; ++j) {
            // i ^ j is 7 only for opposite corners, such as 0 and 7.
            if ((i ^ j) != 7)
                edges.push_back({base + i, base + j});
        }
    }
}

void CuboidShapeP2::GetBounds(const Vector3& position, const Matrix3& r, AlignedBoxP2& box) const
{
    for (int k = 0; k < 3; ++k) {
        // Half width of the rotated box along world axis k.
        float e = Math::FAbs(mHalfExtents.x * r[k][0]) + Math::FAbs(mHalfExtents.y * r[k][1])
                + Math::FAbs(mHalfExtents.z * r[k][2]);
        box.min[k] = position[k] - e;
        box.max[k] = position[k] + e;
    }
}

bool CuboidShapeP2::GetClosestPoint(const Vector3& p, SurfaceContactP2& result) const
{
    const float depths[6] = {mHalfExtents.x - p.x, mHalfExtents.y - p.y, mHalfExtents.z - p.z,
                             mHalfExtents.x + p.x, mHalfExtents.y + p.y, mHalfExtents.z + p.z};
    static const Vector3 normals[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    float depth = Math::MAX_REAL;
    Vector3 normal(0.0f, 1.0f, 0.0f);
    for (int face = 0; face < 6; ++face) {
        // Depth is the smallest distance to an enabled face plane. With half extents 1 and p =
        // (0.9, 0, 0), +x wins at 0.1 with normal (1, 0, 0); a point beyond an enabled face gives
        // a negative minimum and no hit.
        if (mFaces[face] && depths[face] < depth) {
            depth = depths[face];
            normal = normals[face];
        }
    }
    result.normal = normal;
    result.depth = depth;
    result.point = p;
    result.feature = 0;
    result.hit = depth > 0.0f;
    return result.hit;
}
