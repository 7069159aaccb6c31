#pragma once

#include "platform/foundation/math/Vector3.h"

// A 3x3 matrix of floats, stored by rows. A rotation holds the rotated axes as its columns, so
// M * v takes v from the rotated frame into the outer one. Every product is summed in index
// order (a0 b0 + a1 b1) + a2 b2, so every build computes the same bits.
class Matrix3 {
public:
    // The identity.
    Matrix3() : Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1) {}
    // Entries row by row.
    Matrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22);

    static Matrix3 Identity() { return Matrix3(); }
    static Matrix3 Zero() { return Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0); }
    static Matrix3 FromColumns(const Vector3& c0, const Vector3& c1, const Vector3& c2);
    static Matrix3 FromRows(const Vector3& r0, const Vector3& r1, const Vector3& r2);
    static Matrix3 Diagonal(float d0, float d1, float d2);
    // Rotation by angle (radians, counter-clockwise looking down the axis) about a unit axis.
    static Matrix3 FromAxisAngle(const Vector3& axis, float angle);
    // Rotations about the x, y and z axes by angle (radians).
    static Matrix3 RotationX(float angle);
    static Matrix3 RotationY(float angle);
    static Matrix3 RotationZ(float angle);
    // The matrix [r] with [r] v = r x v.
    static Matrix3 CrossProductMatrix(const Vector3& r);

    // Row access, so that m[row][column] reads an entry; row is 0 to 2.
    float* operator[](int row) { return mEntry[row]; }
    const float* operator[](int row) const { return mEntry[row]; }
    float& operator()(int row, int column) { return mEntry[row][column]; }
    float operator()(int row, int column) const { return mEntry[row][column]; }
    Vector3 GetColumn(int column) const { return {mEntry[0][column], mEntry[1][column], mEntry[2][column]}; }
    void SetColumn(int column, const Vector3& v);
    Vector3 GetRow(int row) const { return {mEntry[row][0], mEntry[row][1], mEntry[row][2]}; }

    Matrix3 operator*(const Matrix3& m) const;
    Vector3 operator*(const Vector3& v) const;
    Matrix3 operator*(float s) const;
    Matrix3 operator+(const Matrix3& m) const;
    Matrix3 operator-(const Matrix3& m) const;
    Matrix3 operator-() const { return *this * -1.0f; }
    friend Matrix3 operator*(float s, const Matrix3& m) { return m * s; }
    friend bool operator==(const Matrix3& a, const Matrix3& b);

    Matrix3 Transpose() const;
    // transpose(this) * m and this * transpose(m), without forming the transpose.
    Matrix3 TransposeTimes(const Matrix3& m) const;
    Matrix3 TimesTranspose(const Matrix3& m) const;
    float Determinant() const;
    // The inverse; the zero matrix when |determinant| <= Math::ZERO_TOLERANCE (singular).
    Matrix3 Inverse() const;
    // Gram-Schmidt on the columns: normalise column 0; remove from column 1 its component along
    // column 0 and normalise; remove from column 2 its components along columns 0 and 1 and
    // normalise.
    void Orthonormalize();

private:
    float mEntry[3][3];
};
