#pragma once

#include "game/physics/GeometricShapeP2.h"

// An ellipsoid of radii (rx, ry, rz) about the body origin; its outline is three rings of five
// points and the two poles.
class EllipsoidShapeP2 : public GeometricShapeP2 {
public:
    EllipsoidShapeP2(float rx, float ry, float rz);

    bool IsInside(const Vector3& point) const override;
    void GetOutline(std::vector<Vector3>& points, std::vector<ShapeEdgeP2>& edges) const override;
    void GetBounds(const Vector3& position, const Matrix3& orientation, AlignedBoxP2& box) const override;
    bool GetClosestPoint(const Vector3& point, SurfaceContactP2& result) const override;

    // Outward unit surface normal of the ellipsoid's level surface through p; (0, 1, 0) at the
    // centre.
    Vector3 SurfaceNormal(const Vector3& p) const;
    // Moves surface to where the ray from p along n meets the surface; false (surface unchanged)
    // when it misses.
    bool RayToSurface(const Vector3& p, const Vector3& n, Vector3& surface) const;

    Vector3 mRadii;
    float mRadiiSquaredSum;
    Vector3 mInverseRadii;
    int mSegments = 5;
    int mBands = 4;
};
