/*
 * Fits an oriented box around a point set by principal component analysis, all in double
 * precision. FitOrientedBox sums the points into a mean and an unnormalised covariance matrix, and
 * passes that matrix to SymmetricEigen. SymmetricEigen diagonalises the matrix in place by Jacobi
 * rotations and collects those rotations as eigenvectors. FitOrientedBox then sorts the
 * eigenvectors by eigenvalue, fixes their signs and projects every point onto them to find the
 * extents. Only the finished box is narrowed to float.
 */
#include "platform/foundation/math/OrientedBoxFit.h"

#include <cmath>
#include <utility>

namespace {

// Eigenvalues and eigenvectors (the columns of vectors) of the symmetric matrix a, by cyclic
// Jacobi rotations. Only +, -, *, / and sqrt are used, so the result is the same everywhere.
void SymmetricEigen(double a[3][3], double vectors[3][3])
{
    // vectors starts as the identity so that, after the sweeps, it holds the product of every
    // rotation applied; its columns are then the eigenvectors of the original a.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            vectors[r][c] = r == c ? 1.0 : 0.0;
    }
    constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    // At most 50 sweeps. A sweep in which every off-diagonal pair is already negligible ends the
    // loop early, leaving the eigenvalues on the diagonal of a.
    for (int sweep = 0; sweep < 50; ++sweep) {
        bool rotated = false;
        for (const auto& pair : kPairs) {
            int p = pair[0], q = pair[1];
            double apq = a[p][q];
            // An element this small against the diagonal no longer changes the eigenvectors.
            if (std::fabs(apq) <= 1e-18 * (std::fabs(a[p][p]) + std::fabs(a[q][q]))) {
                // Both mirror entries are set to exactly zero, so a stays symmetric and later
                // sweeps treat the pair as done.
                a[p][q] = a[q][p] = 0.0;
                continue;
            }
            rotated = true;
            // theta is cot(2 phi) for the angle phi that zeroes a[p][q]. Example: a[p][p] =
            // a[q][q] = 2 and apq = 1 give theta 0, so t = 1 and c = s = 1/sqrt(2). The diagonal
            // then becomes 1 and 3, which are the eigenvalues of [[2, 1], [1, 2]].
            double theta = (a[q][q] - a[p][p]) / (2.0 * apq);
            // t = tan of the rotation angle, the smaller root of t^2 + 2 theta t - 1 = 0.
            double t;
            if (std::fabs(theta) > 1e150) {
                t = 0.5 / theta; // theta^2 would overflow
            } else {
                // This form avoids the cancellation of -theta + sqrt(theta^2 + 1) when |theta| is
                // large; the sign is put back afterwards.
                t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                if (theta < 0.0)
                    t = -t;
            }
            double c = 1.0 / std::sqrt(t * t + 1.0);
            double s = t * c;
            // The closed-form diagonal update needs only the old apq, which is why apq was read
            // before any entry changed.
            a[p][p] -= t * apq;
            a[q][q] += t * apq;
            a[p][q] = a[q][p] = 0.0;
            // r is the index outside the pair, so p = 0 and q = 2 give r = 1. Both new values need
            // the old arp and arq, so both are copied first.
            int r = 3 - p - q;
            double arp = a[r][p], arq = a[r][q];
            a[r][p] = a[p][r] = c * arp - s * arq;
            a[r][q] = a[q][r] = s * arp + c * arq;
            // Mixes columns p and q of vectors in the same way, which accumulates this rotation on
            // the right.
            for (int k = 0; k < 3; ++k) {
                double vkp = vectors[k][p], vkq = vectors[k][q];
                vectors[k][p] = c * vkp - s * vkq;
                vectors[k][q] = s * vkp + c * vkq;
            }
        }
        if (!rotated)
            break;
    }
}

} // namespace

Box3 FitOrientedBox(const Vector3* points, int count)
{
    // A null array or a count of zero or less gives the default box.
    if (!points || count <= 0)
        return Box3();

    double mean[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k)
            mean[k] += points[i][k];
    }
    for (double& m : mean)
        m /= count;
    // The covariance is not divided by count, because a common positive scale changes neither the
    // eigenvectors nor their order.
    double covariance[3][3] = {};
    for (int i = 0; i < count; ++i) {
        double d[3] = {points[i].x - mean[0], points[i].y - mean[1], points[i].z - mean[2]};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                covariance[r][c] += d[r] * d[c];
        }
    }

    double vectors[3][3];
    SymmetricEigen(covariance, vectors);

    // Order by increasing spread; equal spreads keep the solver's order.
    int order[3] = {0, 1, 2};
    // An insertion sort of three indices by eigenvalue. Example: eigenvalues 5, 1 and 3 give order
    // {1, 2, 0}.
    for (int i = 1; i < 3; ++i) {
        for (int j = i; j > 0 && covariance[order[j]][order[j]] < covariance[order[j - 1]][order[j - 1]]; --j)
            std::swap(order[j], order[j - 1]);
    }
    double axes[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k)
            axes[i][k] = vectors[k][order[i]];
        // Ties go to the lower index because the comparison is strict. Axis 2 may still be flipped
        // by the handedness test below.
        int largest = 0;
        for (int k = 1; k < 3; ++k) {
            if (std::fabs(axes[i][k]) > std::fabs(axes[i][largest]))
                largest = k;
        }
        if (axes[i][largest] < 0.0) {
            for (double& v : axes[i])
                v = -v;
        }
    }
    // handedness is axis 2 dotted with (axis 0 x axis 1). A negative value means the frame is
    // left-handed, so only axis 2 is negated.
    double handedness = axes[2][0] * (axes[0][1] * axes[1][2] - axes[0][2] * axes[1][1])
        + axes[2][1] * (axes[0][2] * axes[1][0] - axes[0][0] * axes[1][2])
        + axes[2][2] * (axes[0][0] * axes[1][1] - axes[0][1] * axes[1][0]);
    if (handedness < 0.0) {
        for (double& v : axes[2])
            v = -v;
    }

    // Projections are taken relative to the mean, and the first point seeds low and high.
    double low[3], high[3];
    for (int a = 0; a < 3; ++a) {
        low[a] = high[a] = 0.0;
        for (int i = 0; i < count; ++i) {
            double projection = (points[i].x - mean[0]) * axes[a][0] + (points[i].y - mean[1]) * axes[a][1]
                + (points[i].z - mean[2]) * axes[a][2];
            if (i == 0 || projection < low[a])
                low[a] = projection;
            if (i == 0 || projection > high[a])
                high[a] = projection;
        }
    }

    Box3 box;
    double center[3] = {mean[0], mean[1], mean[2]};
    for (int a = 0; a < 3; ++a) {
        // The centre moves from the mean to the middle of each projection range. Example:
        // projections from -1 to 3 give middle 1 and extent 2.
        double middle = 0.5 * (low[a] + high[a]);
        for (int k = 0; k < 3; ++k)
            center[k] += middle * axes[a][k];
        box.axis[a] = Vector3(static_cast<float>(axes[a][0]), static_cast<float>(axes[a][1]), static_cast<float>(axes[a][2]));
        box.extent[a] = static_cast<float>(0.5 * (high[a] - low[a]));
    }
    box.center = Vector3(static_cast<float>(center[0]), static_cast<float>(center[1]), static_cast<float>(center[2]));
    return box;
}
