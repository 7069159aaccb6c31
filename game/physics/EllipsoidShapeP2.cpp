/*
 * Implements the ellipsoid shape by scaling points by the inverse radii into a unit-sphere space,
 * where inside tests and ray hits are simple. GetClosestPoint alternates SurfaceNormal and
 * RayToSurface to find the surface point whose normal passes through the query point, and reports
 * the depth along that normal.
 */
#include "game/physics/EllipsoidShapeP2.h"

#include <cmath>

namespace {

Vector3 Scale(const Vector3& a, const Vector3& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

}  // namespace

EllipsoidShapeP2::EllipsoidShapeP2(float rx, float ry, float rz)
    : mRadii(rx, ry, rz), mRadiiSquaredSum(rx * rx + ry * ry + rz * rz),
      mInverseRadii(1.0f / rx, 1.0f / ry, 1.0f / rz)
{
    // Length of the radii vector, which bounds the ellipsoid.
    mRadius = Math::Sqrt(mRadiiSquaredSum);
    mUnitInertia = Matrix3::Diagonal((ry * ry + rz * rz) / 5.0f, (rx * rx + rz * rz) / 5.0f,
                                     (rx * rx + ry * ry) / 5.0f);
}

bool EllipsoidShapeP2::IsInside(const Vector3& p) const
{
    Vector3 u = Scale(p, mInverseRadii);
    return u.SquaredLength() < 1.0f;
}

void EllipsoidShapeP2::GetOutline(std::vector<Vector3>& points, std::vector<ShapeEdgeP2>& edges) const
{
    int base = static_cast<int>(points.size());
    for (int ring = 1; ring < mBands; ++ring) {
        // Polar angles of 45, 90 and 135 degrees from the bottom pole; the negative cosine puts
        // the first ring lowest.
        float a = static_cast<float>(ring) * Math::PI / 4.0f;
        float s = Math::Sin(a);
        float y = -Math::Cos(a) * mRadii.y;
        for (int i = 0; i < mSegments; ++i) {
            float b = 2.0f * Math::PI * static_cast<float>(i) / 5.0f;
            points.emplace_back(Math::Cos(b) * s * mRadii.x, y, Math::Sin(b) * s * mRadii.z);
        }
    }
    // The pole indices and the edge loops below count on 15 ring points, three rings of five.
    const int bottom = base + 15;
    const int top = base + 16;
    points.emplace_back(0.0f, -mRadii.y, 0.0f);
    points.emplace_back(0.0f, mRadii.y, 0.0f);
    // Rings 0 and 1 get their loops and links to the ring above. Ring 2 gets its loop and links to
    // the top pole, and ring 0 links to the bottom pole.
    for (int l = 0; l < 2; ++l) {
        for (int i = 0; i < 5; ++i) {
            edges.push_back({base + i + 5 * l, base + i + 5 * (l + 1)});
            edges.push_back({base + i + 5 * l, base + (i + 1) % 5 + 5 * l});
        }
    }
    for (int i = 0; i < 5; ++i) {
        edges.push_back({base + i + 10, base + (i + 1) % 5 + 10});
        edges.push_back({base + i + 10, top});
        edges.push_back({base + i, bottom});
    }
}

void EllipsoidShapeP2::GetBounds(const Vector3& position, const Matrix3& r, AlignedBoxP2& box) const
{
    for (int k = 0; k < 3; ++k) {
        // Bounds the rotated box of the radii, which encloses the ellipsoid.
        float e = Math::FAbs(mRadii.x * r[k][0]) + Math::FAbs(mRadii.y * r[k][1]) + Math::FAbs(mRadii.z * r[k][2]);
        box.min[k] = position[k] - e;
        box.max[k] = position[k] + e;
    }
}

Vector3 EllipsoidShapeP2::SurfaceNormal(const Vector3& p) const
{
    Vector3 u = Scale(p, mInverseRadii);
    if (u.Normalize() != 0.0f) {
        // Since u has unit length, one of its components exceeds 0.57, so some axis passes the
        // test. t1 and t2 are tangents on the unit sphere; scaled by the radii they become
        // tangents of the ellipsoid, and their cross product points outward.
        static const Vector3 axes[3] = {Vector3::UnitX(), Vector3::UnitY(), Vector3::UnitZ()};
        for (const Vector3& a : axes) {
            if (Math::FAbs(u.Dot(a)) > 0.1f) {
                Vector3 t1 = u.Cross(a);
                Vector3 t2 = u.Cross(t1);
                t1.Normalize();
                t2.Normalize();
                t1 = Scale(t1, mRadii);
                t2 = Scale(t2, mRadii);
                Vector3 n = t1.Cross(t2);
                if (n.Normalize() != 0.0f && n.IsFinite())
                    return n;
                break;
            }
        }
    }
    // The tangent construction degenerates where u lies along the chosen axis (u x a = 0) and at
    // the centre; the gradient of the level surface gives the same outward normal.
    Vector3 n = Scale(Scale(p, mInverseRadii), mInverseRadii);
    if (n.Normalize() != 0.0f && n.IsFinite())
        return n;
    return Vector3::UnitY();
}

bool EllipsoidShapeP2::RayToSurface(const Vector3& p, const Vector3& n, Vector3& surface) const
{
    Vector3 bigN = Scale(n, mInverseRadii);
    Vector3 bigP = Scale(p, mInverseRadii);
    // Solves |P + tN|^2 = 1 in unit-sphere space and takes the larger root, which lies ahead of a
    // point inside.
    float m = 2.0f * bigN.Dot(bigP);
    float o = bigN.Dot(bigN);
    float disc = m * m - 4.0f * o * (bigP.Dot(bigP) - 1.0f);
    if (!(disc >= 0.0f))
        return false;
    float t = (Math::Sqrt(disc) - m) / (2.0f * o);
    surface = Scale(mRadii, bigP + bigN * t);
    return true;
}

bool EllipsoidShapeP2::GetClosestPoint(const Vector3& p, SurfaceContactP2& result) const
{
    Vector3 n = SurfaceNormal(p);
    Vector3 s = Vector3::Zero();
    // Runs up to seven rounds, stopping once the normal's squared change drops below 0.00001. For
    // a unit sphere and p = (0.5, 0, 0), n = (1, 0, 0), s = (1, 0, 0) and the depth is 0.5.
    for (int round = 0; round < 7; ++round) {
        RayToSurface(p, n, s);
        Vector3 next = SurfaceNormal(s);
        float change = (next - n).SquaredLength();
        n = next;
        if (change < 0.00001f)
            break;
    }
    result.normal = n;
    // Depth is how far p lies behind the tangent plane at s, and a positive depth means p is
    // inside. If every ray misses, s stays at the origin.
    result.depth = n.Dot(s - p);
    result.hit = result.depth > 0.0f;
    result.point = p;
    result.feature = 0;
    return result.hit;
}
