#pragma once

#include "platform/foundation/math/Vector2.h"

// A 2x2 matrix of floats, stored by rows; a rotation holds the rotated axes as its columns.
class Matrix2 {
public:
    // The identity.
    Matrix2() : Matrix2(1, 0, 0, 1) {}
    // Entries row by row.
    Matrix2(float m00, float m01, float m10, float m11) : mEntry{{m00, m01}, {m10, m11}} {}

    static Matrix2 Identity() { return Matrix2(); }
    static Matrix2 Zero() { return Matrix2(0, 0, 0, 0); }
    static Matrix2 FromColumns(const Vector2& c0, const Vector2& c1) { return Matrix2(c0.x, c1.x, c0.y, c1.y); }
    // Rotation by angle (radians, counter-clockwise).
    static Matrix2 Rotation(float angle);

    float* operator[](int row) { return mEntry[row]; }
    const float* operator[](int row) const { return mEntry[row]; }
    float& operator()(int row, int column) { return mEntry[row][column]; }
    float operator()(int row, int column) const { return mEntry[row][column]; }
    Vector2 GetColumn(int column) const { return {mEntry[0][column], mEntry[1][column]}; }

    Matrix2 operator*(const Matrix2& m) const;
    Vector2 operator*(const Vector2& v) const
    {
        return {mEntry[0][0] * v.x + mEntry[0][1] * v.y, mEntry[1][0] * v.x + mEntry[1][1] * v.y};
    }
    friend bool operator==(const Matrix2& a, const Matrix2& b)
    {
        return a.mEntry[0][0] == b.mEntry[0][0] && a.mEntry[0][1] == b.mEntry[0][1]
            && a.mEntry[1][0] == b.mEntry[1][0] && a.mEntry[1][1] == b.mEntry[1][1];
    }

    Matrix2 Transpose() const { return Matrix2(mEntry[0][0], mEntry[1][0], mEntry[0][1], mEntry[1][1]); }
    float Determinant() const { return mEntry[0][0] * mEntry[1][1] - mEntry[0][1] * mEntry[1][0]; }
    // The inverse; the zero matrix when |determinant| <= Math::ZERO_TOLERANCE (singular).
    Matrix2 Inverse() const;

private:
    float mEntry[2][2];
};
