#pragma once

#include "game/physics/GeometricShapeP2.h"

// A box of half extents (hx, hy, hz) about the body origin. Faces can be switched off, so that a
// row of boxes along a fence pushes only outward.
class CuboidShapeP2 : public GeometricShapeP2 {
public:
    enum Face { FACE_POS_X, FACE_POS_Y, FACE_POS_Z, FACE_NEG_X, FACE_NEG_Y, FACE_NEG_Z };

    CuboidShapeP2(float hx, float hy, float hz);

    bool IsInside(const Vector3& point) const override;
    void GetOutline(std::vector<Vector3>& points, std::vector<ShapeEdgeP2>& edges) const override;
    void GetBounds(const Vector3& position, const Matrix3& orientation, AlignedBoxP2& box) const override;
    bool GetClosestPoint(const Vector3& point, SurfaceContactP2& result) const override;

    // Face flags in the order +x, +y, +z, -x, -y, -z; all on. Set them before BuildGrid.
    bool mFaces[6] = {true, true, true, true, true, true};
    Vector3 mHalfExtents;
    Vector3 mInverseHalfExtents;
};
