#pragma once

#include "platform/foundation/math/Box3.h"

// The oriented box around the points whose axes are the principal axes of their spread (the
// eigenvectors of their covariance), fitted tightly along each axis. The axes come sorted by
// increasing spread; axes 0 and 1 have their component of largest magnitude positive, and axis 2
// is the one that makes the frame right-handed (columns (axis 0, axis 1, axis 2) are a rotation),
// so its sign follows from the other two. Equal spreads leave the choice within their plane to
// the (deterministic) eigen-solver. No points: the default box.
Box3 FitOrientedBox(const Vector3* points, int count);
