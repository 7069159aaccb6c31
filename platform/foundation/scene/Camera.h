#pragma once

#include "platform/foundation/scene/Spatial.h"

namespace Du3 {

// A perspective camera. Its frame is its transformation: the location is the translation and the
// rotation's columns are its axes right, up and view direction (the camera looks along the
// third axis). SetLocation and SetAxes set the local frame (and the world frame of a camera
// without parent); GetLocation and the axis getters answer the world frame, which UpdateGS derives
// for a camera below a node.
//
// The frustum is given on the plane at distance near in front of the camera: the right extent
// from rmin to rmax and the up extent from umin to umax, and the far distance. An orthographic
// camera (SetPerspective(false), not streamed: a loaded camera is perspective) sees the box of
// those right and up extents from near to far along its view, with parallel lines of sight; its
// near distance may be negative (behind its location).
class Camera : public Spatial {
    DU3_DECLARE_STREAM
public:
    Camera();

    enum { VF_RMIN, VF_RMAX, VF_UMIN, VF_UMAX, VF_DMIN, VF_DMAX, VF_QUANTITY };
    void SetFrustum(float rmin, float rmax, float umin, float umax, float dmin, float dmax);
    const float* GetFrustum() const { return mFrustum; }
    float GetDMin() const { return mFrustum[VF_DMIN]; }
    float GetDMax() const { return mFrustum[VF_DMAX]; }
    void SetPerspective(bool perspective) { mPerspective = perspective; }
    bool IsPerspective() const { return mPerspective; }

    void SetLocation(const Vector3& location);
    // right, up and direction form a right-handed orthonormal frame: right = direction x up.
    void SetAxes(const Vector3& right, const Vector3& up, const Vector3& direction);
    // The same from a rotation whose columns are right, up and direction.
    void SetAxes(const Matrix3& axes);
    void SetFrame(const Vector3& location, const Vector3& right, const Vector3& up, const Vector3& direction);

    Vector3 GetLocation() const { return mWorld.GetTranslate(); }
    Vector3 GetRVector() const { return mWorld.GetRotate().GetColumn(0); }
    Vector3 GetUVector() const { return mWorld.GetRotate().GetColumn(1); }
    Vector3 GetDVector() const { return mWorld.GetRotate().GetColumn(2); }

    // A world point in camera coordinates: (along right, along up, along the view direction).
    Vector3 WorldToCamera(const Vector3& point) const;
    // False only when the world sphere lies wholly outside the frustum, its far side cut at
    // farthest when that is nearer than the far distance: nothing of it can be drawn. The test
    // errs towards true, so what is drawn never loses a pixel.
    bool MaySee(const Sphere& sphere, float farthest = Math::MAX_REAL) const;
    // Column-major 4x4 matrices for the renderer: the view matrix (camera coordinates with the
    // view along -z, as GL expects) and the projection of the frustum, perspective or
    // orthographic (clip space with depth from -1 at near to 1 at far).
    void GetViewMatrix(float matrix[16]) const;
    void GetProjectionMatrix(float matrix[16]) const;

    // Stream part after the Spatial part: the six frustum values.
    bool Load(Stream& stream, StreamLink* link) override;
    bool Save(Stream& stream) const override;
    std::unique_ptr<StringTree> SaveStrings() const override;
    int GetDiskUsed() const override;

protected:
    void UpdateWorldBound() override;
    void UpdateState(std::vector<GlobalState*>&, std::vector<Light*>&) override {}

private:
    float mFrustum[VF_QUANTITY];
    bool mPerspective = true;
};

// The camera the game creates for its views.
class PerspectiveCamera : public Camera {
    DU3_DECLARE_STREAM
public:
    PerspectiveCamera() = default;
};

} // namespace Du3
