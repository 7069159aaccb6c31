#pragma once

#include <cfloat>
#include <cmath>

// Constants and elementary functions of the foundation's mathematics (single precision).
//
// The transcendental functions are our own: they evaluate in double precision from the float
// argument with our own range reduction and polynomials and round once to float. They use only
// IEEE-exact operations (+, -, *, /, sqrt, floor, integer arithmetic) in a fixed order, so every
// machine computes the same bits; libm may differ between machines and versions, and replays
// depend on physics being re-run bit for bit. Each result is within 1 ulp of the exact value
// (measured against libm's double functions over dense tables in the tests). Special values
// (NaN, infinities, signed zeros) follow C99 Annex F.
class Math {
public:
    static constexpr float PI = 3.14159265358979323846f;
    static constexpr float TWO_PI = 2.0f * PI;
    static constexpr float HALF_PI = 0.5f * PI;
    static constexpr float INV_PI = 1.0f / PI;
    static constexpr float DEG_TO_RAD = PI / 180.0f;
    static constexpr float RAD_TO_DEG = 180.0f / PI;
    // The largest finite float.
    static constexpr float MAX_REAL = FLT_MAX;
    // The one tolerance below which a length, a determinant or an angle counts as zero
    // (Normalize, the matrix inverses, Quaternion::Slerp).
    static constexpr float ZERO_TOLERANCE = 1e-06f;

    static float Sin(float radians);
    static float Cos(float radians);
    static float Tan(float radians);
    // Arc tangent in [-pi/2, pi/2].
    static float ATan(float value);
    // Angle of the point (x, y) in [-pi, pi].
    static float ATan2(float y, float x);
    // Arc sine in [-pi/2, pi/2]; NaN outside [-1, 1].
    static float ASin(float value);
    // Arc cosine in [0, pi]; NaN outside [-1, 1].
    static float ACos(float value);
    static float Exp(float value);
    // base raised to exponent; NaN for a negative base with a non-integer exponent.
    static float Pow(float base, float exponent);

    // Exact IEEE operations, the same on every machine.
    static float Sqrt(float value) { return std::sqrt(value); }
    static float FAbs(float value) { return std::fabs(value); }
    static float Floor(float value) { return std::floor(value); }
    static float Ceil(float value) { return std::ceil(value); }
};
