/*
 * Implements the 3x3 float matrix held as mEntry[row][column]: builders from rows, columns and
 * diagonals, rotations whose columns are the rotated axes, products (also with either side
 * transposed), and the determinant, inverse and Gram-Schmidt orthonormalization. Angles go through
 * Math::Cos and Math::Sin, and Inverse answers the zero matrix for near-singular input, as Matrix2
 * does.
 */
#include "platform/foundation/math/Matrix3.h"

Matrix3::Matrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
    : mEntry{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}
{
}

Matrix3 Matrix3::FromColumns(const Vector3& c0, const Vector3& c1, const Vector3& c2)
{
    return Matrix3(c0.x, c1.x, c2.x, c0.y, c1.y, c2.y, c0.z, c1.z, c2.z);
}

Matrix3 Matrix3::FromRows(const Vector3& r0, const Vector3& r1, const Vector3& r2)
{
    return Matrix3(r0.x, r0.y, r0.z, r1.x, r1.y, r1.z, r2.x, r2.y, r2.z);
}

Matrix3 Matrix3::Diagonal(float d0, float d1, float d2) { return Matrix3(d0, 0, 0, 0, d1, 0, 0, 0, d2); }

// This is Rodrigues' formula, c I + s [axis]x + (1 - c) axis axis^T. It gives a rotation only for
// a unit axis, and the axis is not normalized here. Axis (0, 0, 1) gives RotationZ's matrix.
Matrix3 Matrix3::FromAxisAngle(const Vector3& axis, float angle)
{
    float c = Math::Cos(angle);
    float s = Math::Sin(angle);
    float t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    float txy = t * x * y, txz = t * x * z, tyz = t * y * z;
    return Matrix3(c + t * x * x, txy - s * z, txz + s * y,
                   txy + s * z, c + t * y * y, tyz - s * x,
                   txz - s * y, tyz + s * x, c + t * z * z);
}

Matrix3 Matrix3::RotationX(float angle)
{
    float c = Math::Cos(angle), s = Math::Sin(angle);
    return Matrix3(1, 0, 0, 0, c, -s, 0, s, c);
}

Matrix3 Matrix3::RotationY(float angle)
{
    float c = Math::Cos(angle), s = Math::Sin(angle);
    return Matrix3(c, 0, s, 0, 1, 0, -s, 0, c);
}

Matrix3 Matrix3::RotationZ(float angle)
{
    float c = Math::Cos(angle), s = Math::Sin(angle);
    return Matrix3(c, -s, 0, s, c, 0, 0, 0, 1);
}

// M v = r x v. For example, r = (0, 0, 1) and v = (1, 0, 0) give (0, 1, 0).
Matrix3 Matrix3::CrossProductMatrix(const Vector3& r) { return Matrix3(0, -r.z, r.y, r.z, 0, -r.x, -r.y, r.x, 0); }

// column must be 0, 1 or 2.
void Matrix3::SetColumn(int column, const Vector3& v)
{
    mEntry[0][column] = v.x;
    mEntry[1][column] = v.y;
    mEntry[2][column] = v.z;
}

Matrix3 Matrix3::operator*(const Matrix3& m) const
{
    Matrix3 p = Zero();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            p.mEntry[r][c] = mEntry[r][0] * m.mEntry[0][c] + mEntry[r][1] * m.mEntry[1][c] + mEntry[r][2] * m.mEntry[2][c];
    }
    return p;
}

Vector3 Matrix3::operator*(const Vector3& v) const
{
    return {mEntry[0][0] * v.x + mEntry[0][1] * v.y + mEntry[0][2] * v.z,
            mEntry[1][0] * v.x + mEntry[1][1] * v.y + mEntry[1][2] * v.z,
            mEntry[2][0] * v.x + mEntry[2][1] * v.y + mEntry[2][2] * v.z};
}

Matrix3 Matrix3::operator*(float s) const
{
    Matrix3 p = *this;
    for (auto& row : p.mEntry) {
        for (float& e : row)
            e *= s;
    }
    return p;
}

Matrix3 Matrix3::operator+(const Matrix3& m) const
{
    Matrix3 p = *this;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            p.mEntry[r][c] += m.mEntry[r][c];
    }
    return p;
}

Matrix3 Matrix3::operator-(const Matrix3& m) const
{
    Matrix3 p = *this;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            p.mEntry[r][c] -= m.mEntry[r][c];
    }
    return p;
}

// Entries are compared exactly, without tolerance, so -0 equals 0 and a NaN entry makes two
// matrices unequal.
bool operator==(const Matrix3& a, const Matrix3& b)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (a.mEntry[r][c] != b.mEntry[r][c])
                return false;
        }
    }
    return true;
}

Matrix3 Matrix3::Transpose() const
{
    return Matrix3(mEntry[0][0], mEntry[1][0], mEntry[2][0],
                   mEntry[0][1], mEntry[1][1], mEntry[2][1],
                   mEntry[0][2], mEntry[1][2], mEntry[2][2]);
}

// Entry (r, c) is column r of this dotted with column c of m, so no transpose is built.
Matrix3 Matrix3::TransposeTimes(const Matrix3& m) const
{
    Matrix3 p = Zero();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            p.mEntry[r][c] = mEntry[0][r] * m.mEntry[0][c] + mEntry[1][r] * m.mEntry[1][c] + mEntry[2][r] * m.mEntry[2][c];
    }
    return p;
}

// Entry (r, c) is row r of this dotted with row c of m.
Matrix3 Matrix3::TimesTranspose(const Matrix3& m) const
{
    Matrix3 p = Zero();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            p.mEntry[r][c] = mEntry[r][0] * m.mEntry[c][0] + mEntry[r][1] * m.mEntry[c][1] + mEntry[r][2] * m.mEntry[c][2];
    }
    return p;
}

float Matrix3::Determinant() const
{
    const auto& m = mEntry;
    // These are the cofactors of row 0, and the determinant is the expansion along that row.
    float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    return m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
}

Matrix3 Matrix3::Inverse() const
{
    const auto& m = mEntry;
    // The adjugate (transposed cofactors) over the determinant.
    Matrix3 adjugate(m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][1] * m[1][2] - m[0][2] * m[1][1],
                     m[1][2] * m[2][0] - m[1][0] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][2] * m[1][0] - m[0][0] * m[1][2],
                     m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1], m[0][0] * m[1][1] - m[0][1] * m[1][0]);
    // Row 0 times column 0 of the adjugate, which holds row 0's cofactors, is the same expansion
    // as Determinant and reuses the products already computed.
    float det = m[0][0] * adjugate.mEntry[0][0] + m[0][1] * adjugate.mEntry[1][0] + m[0][2] * adjugate.mEntry[2][0];
    // Invertible but tiny matrices also count as singular: Diagonal(0.01, 0.01, 0.001) has
    // determinant 1e-7 and gives Zero.
    if (Math::FAbs(det) <= Math::ZERO_TOLERANCE)
        return Zero();
    for (auto& row : adjugate.mEntry) {
        for (float& e : row)
            e /= det;
    }
    return adjugate;
}

// Gram-Schmidt on the columns: c0 keeps its direction, c1 loses its c0 part, and c2 loses its c0
// and c1 parts. c1 must be normalized before c2's step, because the projection c1 * c1.Dot(c2)
// holds only for a unit c1.
void Matrix3::Orthonormalize()
{
    Vector3 c0 = GetColumn(0);
    Vector3 c1 = GetColumn(1);
    Vector3 c2 = GetColumn(2);
    c0.Normalize();
    c1 -= c0 * c0.Dot(c1);
    c1.Normalize();
    c2 -= c0 * c0.Dot(c2) + c1 * c1.Dot(c2);
    c2.Normalize();
    // All three columns were read before the first write, so no step sees a partly updated matrix.
    SetColumn(0, c0);
    SetColumn(1, c1);
    SetColumn(2, c2);
}
