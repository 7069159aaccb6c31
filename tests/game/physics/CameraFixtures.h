#pragma once

#include "PhysicsFixtures.h"

#include "game/physics/SegmentedCurve.h"
#include "platform/effects/ReplayCamera.h"
#include "platform/foundation/scene/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// A track curve through the points (a B-spline of degree 1, so the curve is the polyline), sampled
// every spacing units.
inline Du3::Pointer<SegmentedCurve> MakeCurve(std::vector<Vector3> points, float spacing = 1.0f)
{
    BSplineCurve3 spline;
    EXPECT_TRUE(spline.Create(points.data(), static_cast<int>(points.size()), 1, false, true));
    Du3::Pointer<SegmentedCurve> curve = new SegmentedCurve;
    EXPECT_TRUE(curve->SetCurve(spline, spacing));
    return curve;
}

// A replay shot named name, eligible in the axis-aligned box of that centre and half extents for
// the camera modes of mask, with the given priority; its other numbers are zero.
inline Du3::Pointer<Du3::ReplayCamera> MakeShot(const char* name, const Vector3& centre, const Vector3& halfExtents,
                                                int mask = 1, int priority = 0)
{
    Du3::Pointer<Du3::ReplayCamera> shot = new Du3::ReplayCamera;
    shot->SetName(name);
    shot->Box.center = centre;
    shot->Box.extent[0] = halfExtents.x;
    shot->Box.extent[1] = halfExtents.y;
    shot->Box.extent[2] = halfExtents.z;
    shot->ModeMask = mask;
    shot->Priority = priority;
    shot->FieldOfView = 60.0f;
    shot->TargetFieldOfView = 60.0f;
    return shot;
}

inline bool IsFinite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Every value of the camera's frame and frustum is a finite number.
inline bool IsFiniteCamera(const Du3::Camera& camera)
{
    for (int i = 0; i < Du3::Camera::VF_QUANTITY; ++i) {
        if (!std::isfinite(camera.GetFrustum()[i]))
            return false;
    }
    return IsFinite(camera.GetLocation()) && IsFinite(camera.GetRVector()) && IsFinite(camera.GetUVector()) &&
           IsFinite(camera.GetDVector());
}

inline void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A world of one box body, the subject a physics camera films, not pulled by gravity, and the
// render camera the physics camera drives.
struct SubjectWorld {
    CuboidShapeP2 shape{0.5f, 0.5f, 0.5f};
    SystemP2 world{0.01f};
    RigidBodyP2* subject;
    Du3::Pointer<Du3::Camera> renderCamera = new Du3::PerspectiveCamera;

    explicit SubjectWorld(const Vector3& position = Vector3(), const Matrix3& orientation = Matrix3())
    {
        shape.BuildGrid(0.1f);
        subject = MakeBoxBody(&shape, 2.0f, position, orientation);
        subject->mNoGravity = true;
        world.AddBody(subject);
        world.AddBodies();
    }
};
