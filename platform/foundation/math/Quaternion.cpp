/*
 * Converts between unit quaternions, axis-angle pairs and rotation matrices, multiplies
 * quaternions and interpolates between them, all in float. Values are passed in the order (w, x,
 * y, z).
 */
#include "platform/foundation/math/Quaternion.h"

Quaternion Quaternion::FromRotationMatrix(const Matrix3& m)
{
    // Shoemake's method: take the square root of the largest of 1 + trace and the three
    // diagonal differences, so that nothing is divided by a small number.
    float trace = m[0][0] + m[1][1] + m[2][2];
    // With a positive trace, w = sqrt(trace + 1) / 2, and scale = 1 / (4w) turns the antisymmetric
    // differences into x, y and z. Example: the identity has trace 3, which gives root 2 and the
    // result (1, 0, 0, 0).
    if (trace > 0.0f) {
        float root = Math::Sqrt(trace + 1.0f);
        float scale = 0.5f / root;
        return {0.5f * root, (m[2][1] - m[1][2]) * scale, (m[0][2] - m[2][0]) * scale, (m[1][0] - m[0][1]) * scale};
    }
    // i indexes the largest diagonal entry, and j and k follow it cyclically. Example: a half turn
    // about x has diagonal (1, -1, -1), which gives i = 0, root 2, x = 1 and w = 0.
    int i = 0;
    if (m[1][1] > m[0][0])
        i = 1;
    if (m[2][2] > m[i][i])
        i = 2;
    const int next[3] = {1, 2, 0};
    int j = next[i];
    int k = next[j];
    float root = Math::Sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
    float scale = 0.5f / root;
    float v[3];
    v[i] = 0.5f * root;
    v[j] = (m[j][i] + m[i][j]) * scale;
    v[k] = (m[k][i] + m[i][k]) * scale;
    return {(m[k][j] - m[j][k]) * scale, v[0], v[1], v[2]};
}

Quaternion Quaternion::FromAxisAngle(const Vector3& axis, float angle)
{
    // Uses the half angle, because the quaternion rotates vectors by twice its own angle. The
    // result is a unit quaternion only when axis is a unit vector.
    float half = 0.5f * angle;
    float s = Math::Sin(half);
    return {Math::Cos(half), s * axis.x, s * axis.y, s * axis.z};
}

Matrix3 Quaternion::ToRotationMatrix() const
{
    float tx = 2.0f * x, ty = 2.0f * y, tz = 2.0f * z;
    float twx = tx * w, twy = ty * w, twz = tz * w;
    float txx = tx * x, txy = ty * x, txz = tz * x;
    float tyy = ty * y, tyz = tz * y, tzz = tz * z;
    // Example: w = 1 with x = y = z = 0 zeroes every doubled product and gives the identity.
    return Matrix3(1.0f - (tyy + tzz), txy - twz, txz + twy,
                   txy + twz, 1.0f - (txx + tzz), tyz - twx,
                   txz - twy, tyz + twx, 1.0f - (txx + tyy));
}

Quaternion Quaternion::operator*(const Quaternion& q) const
{
    return {w * q.w - x * q.x - y * q.y - z * q.z,
            w * q.x + x * q.w + y * q.z - z * q.y,
            w * q.y + y * q.w + z * q.x - x * q.z,
            w * q.z + z * q.w + x * q.y - y * q.x};
}

Quaternion Quaternion::Slerp(float t, const Quaternion& p, const Quaternion& q)
{
    float cosine = p.Dot(q);
    Quaternion target = q;
    // q and -q are the same rotation, so negating q keeps the path on the shorter arc.
    if (cosine < 0.0f) {
        cosine = -cosine;
        target = -q;
    }
    // Rounding can push the dot product of two unit quaternions just above 1.
    if (cosine > 1.0f)
        cosine = 1.0f;
    float angle = Math::ACos(cosine);
    // A tiny angle would make sine nearly zero in the divisions below.
    if (angle < Math::ZERO_TOLERANCE)
        return p;
    float sine = Math::Sin(angle);
    // Example: t = 0.5 gives equal weights sin(angle / 2) / sin(angle).
    float c0 = Math::Sin((1.0f - t) * angle) / sine;
    float c1 = Math::Sin(t * angle) / sine;
    return p * c0 + target * c1;
}
