#include "platform/foundation/scene/Camera.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Du3 {

DU3_IMPLEMENT_STREAM(Camera, "Camera", Spatial)
DU3_IMPLEMENT_STREAM(PerspectiveCamera, "PerspectiveCamera", Camera)

Camera::Camera() : mFrustum{-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 2.0f}
{
    // Looking along -z with up +y and right +x, as GL's default eye.
    SetAxes(Vector3::UnitX(), Vector3::UnitY(), -Vector3::UnitZ());
}

void Camera::SetFrustum(float rmin, float rmax, float umin, float umax, float dmin, float dmax)
{
    mFrustum[VF_RMIN] = rmin;
    mFrustum[VF_RMAX] = rmax;
    mFrustum[VF_UMIN] = umin;
    mFrustum[VF_UMAX] = umax;
    mFrustum[VF_DMIN] = dmin;
    mFrustum[VF_DMAX] = dmax;
}

void Camera::SetLocation(const Vector3& location)
{
    mLocal.SetTranslate(location);
    if (!GetParent())
        mWorld.SetTranslate(location);
}

void Camera::SetAxes(const Vector3& right, const Vector3& up, const Vector3& direction)
{
    SetAxes(Matrix3::FromColumns(right, up, direction));
}

void Camera::SetAxes(const Matrix3& axes)
{
    mLocal.SetRotate(axes);
    if (!GetParent())
        mWorld.SetRotate(axes);
}

void Camera::SetFrame(const Vector3& location, const Vector3& right, const Vector3& up, const Vector3& direction)
{
    SetLocation(location);
    SetAxes(right, up, direction);
}

Vector3 Camera::WorldToCamera(const Vector3& point) const
{
    Vector3 offset = point - GetLocation();
    return {offset.Dot(GetRVector()), offset.Dot(GetUVector()), offset.Dot(GetDVector())};
}

bool Camera::MaySee(const Sphere& sphere, float farthest) const
{
    const Vector3 c = WorldToCamera(sphere.center);
    // A little more than the radius, for the rounding of the bound and of this test.
    const float r = sphere.radius * 1.001f + 1e-3f * (1.0f + Math::FAbs(c.x) + Math::FAbs(c.y) + Math::FAbs(c.z));
    // A bound of no use (not a number) hides nothing.
    if (!(r >= 0.0f))
        return true;
    // A frustum may be given mirrored (its left extent right of its right one): the projection
    // then flips the picture, but the space seen is the same.
    const float left = std::min(mFrustum[VF_RMIN], mFrustum[VF_RMAX]), right = std::max(mFrustum[VF_RMIN], mFrustum[VF_RMAX]);
    const float bottom = std::min(mFrustum[VF_UMIN], mFrustum[VF_UMAX]), top = std::max(mFrustum[VF_UMIN], mFrustum[VF_UMAX]);
    const float nearDistance = std::min(mFrustum[VF_DMIN], mFrustum[VF_DMAX]);
    const float farDistance = std::min(std::max(mFrustum[VF_DMIN], mFrustum[VF_DMAX]), farthest);
    if (c.z + r < nearDistance || c.z - r > farDistance)
        return false;
    if (!mPerspective)
        return c.x + r >= left && c.x - r <= right && c.y + r >= bottom && c.y - r <= top;
    if (!(nearDistance > 0.0f))
        return true;
    // Each side plane goes through the eye and one edge of the frustum's rectangle at the near
    // distance; the sphere is outside when its centre lies more than r beyond one of them.
    auto beyond = [&](float across, float edge, float sign) {
        const float distance = sign * (across * nearDistance - c.z * edge);
        return distance > r * std::sqrt(nearDistance * nearDistance + edge * edge);
    };
    return !beyond(c.x, right, 1.0f) && !beyond(c.x, left, -1.0f) && !beyond(c.y, top, 1.0f) && !beyond(c.y, bottom, -1.0f);
}

void Camera::GetViewMatrix(float matrix[16]) const
{
    Vector3 r = GetRVector();
    Vector3 u = GetUVector();
    Vector3 d = GetDVector();
    Vector3 e = GetLocation();
    // Rows r, u, -d; column-major storage.
    const float rows[3][4] = {
        {r.x, r.y, r.z, -r.Dot(e)},
        {u.x, u.y, u.z, -u.Dot(e)},
        {-d.x, -d.y, -d.z, d.Dot(e)},
    };
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 3; ++row)
            matrix[4 * column + row] = rows[row][column];
        matrix[4 * column + 3] = column == 3 ? 1.0f : 0.0f;
    }
}

void Camera::GetProjectionMatrix(float matrix[16]) const
{
    float l = mFrustum[VF_RMIN];
    float r = mFrustum[VF_RMAX];
    float b = mFrustum[VF_UMIN];
    float t = mFrustum[VF_UMAX];
    float n = mFrustum[VF_DMIN];
    float f = mFrustum[VF_DMAX];
    for (int i = 0; i < 16; ++i)
        matrix[i] = 0.0f;
    if (!mPerspective) {
        matrix[0] = 2 / (r - l);
        matrix[5] = 2 / (t - b);
        matrix[10] = -2 / (f - n);
        matrix[12] = -(r + l) / (r - l);
        matrix[13] = -(t + b) / (t - b);
        matrix[14] = -(f + n) / (f - n);
        matrix[15] = 1.0f;
        return;
    }
    matrix[0] = 2 * n / (r - l);
    matrix[5] = 2 * n / (t - b);
    matrix[8] = (r + l) / (r - l);
    matrix[9] = (t + b) / (t - b);
    matrix[10] = -(f + n) / (f - n);
    matrix[11] = -1.0f;
    matrix[14] = -2 * f * n / (f - n);
}

void Camera::UpdateWorldBound()
{
    if (!IsWorldBoundCurrent())
        mWorldBound = Sphere(GetLocation(), 0.0f);
}

bool Camera::Load(Stream& stream, StreamLink* link)
{
    Spatial::Load(stream, link);
    stream.Read(mFrustum, VF_QUANTITY);
    return stream.IsOK();
}

bool Camera::Save(Stream& stream) const
{
    Spatial::Save(stream);
    stream.Write(mFrustum, VF_QUANTITY);
    return stream.IsOK();
}

std::unique_ptr<StringTree> Camera::SaveStrings() const
{
    auto tree = TypeTree(*this, TYPE, Spatial::SaveStrings());
    std::string frustum = "frustum =";
    for (float value : mFrustum)
        frustum += " " + std::to_string(value);
    tree->Append(String(frustum));
    return tree;
}

int Camera::GetDiskUsed() const
{
    return Spatial::GetDiskUsed() + 4 * VF_QUANTITY;
}

} // namespace Du3
