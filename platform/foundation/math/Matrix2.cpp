/*
 * Defines the non-inline Matrix2 operations: a rotation from Math::Cos and Math::Sin, the
 * row-by-column product, and the inverse by the 2x2 adjugate formula.
 */
#include "platform/foundation/math/Matrix2.h"

Matrix2 Matrix2::Rotation(float angle)
{
    float c = Math::Cos(angle), s = Math::Sin(angle);
    return Matrix2(c, -s, s, c);
}

Matrix2 Matrix2::operator*(const Matrix2& m) const
{
    return Matrix2(mEntry[0][0] * m.mEntry[0][0] + mEntry[0][1] * m.mEntry[1][0],
                   mEntry[0][0] * m.mEntry[0][1] + mEntry[0][1] * m.mEntry[1][1],
                   mEntry[1][0] * m.mEntry[0][0] + mEntry[1][1] * m.mEntry[1][0],
                   mEntry[1][0] * m.mEntry[0][1] + mEntry[1][1] * m.mEntry[1][1]);
}

Matrix2 Matrix2::Inverse() const
{
    float det = Determinant();
    // For example, entries 1, 2, 2, 4 give determinant 0 and the zero matrix, while 2, 0, 0, 2
    // give 4 and an inverse of 0.5, 0, 0, 0.5.
    if (Math::FAbs(det) <= Math::ZERO_TOLERANCE)
        return Zero();
    return Matrix2(mEntry[1][1] / det, -mEntry[0][1] / det, -mEntry[1][0] / det, mEntry[0][0] / det);
}
