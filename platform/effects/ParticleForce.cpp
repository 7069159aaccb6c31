/*
 * Computes the acceleration of gravity, a gusting wind and air drag on a particle. Each one is a
 * pure function of the particle and the time, so a single force object can serve many systems.
 */
#include "platform/effects/ParticleForce.h"

#include "platform/foundation/math/Math.h"

#include <cmath>

namespace {
constexpr float kTwoPi = 6.28318530717958647692f;
}

GravityForce::GravityForce(const Vector3& direction, float strength)
    : mDirection(direction.Normalized()), mStrength(strength)
{
}

Vector3 GravityForce::Acceleration(const Particle&, double) const
{
    return mDirection * mStrength;
}

WindForce::WindForce(const Vector3& direction, float angle, float strength, float period, float swing,
                     float gust, float sizePhase)
    : mTiltedDirection(direction.Normalized() * Math::Cos(angle * swing)), mHeadingShare(Math::Sin(angle * swing)),
      mStrength(strength), mPeriod(period), mGust(gust), mSizePhase(sizePhase)
{
}

Vector3 WindForce::Acceleration(const Particle& particle, double time) const
{
    // A period of zero or less would divide by zero: such a wind does not turn.
    double turns = mPeriod > 0.0f ? time / mPeriod : 0.0;
    // Only the fractional turn becomes a float, so the heading keeps its precision however large
    // the time grows.
    float cycle = static_cast<float>(turns - std::floor(turns));
    float heading = kTwoPi * cycle + mSizePhase * particle.size;
    Vector3 horizontal(Math::Cos(heading), 0.0f, Math::Sin(heading));
    Vector3 direction = mTiltedDirection + horizontal * mHeadingShare;
    // The swell rises from none to full and back over two periods, smoothly across their ends.
    double swellTurns = 0.5 * turns;
    float swellCycle = static_cast<float>(swellTurns - std::floor(swellTurns));
    // Example: at time equal to one period, swellCycle is 0.5 and swell is 1, so the strength is
    // strength * (1 + gust). At zero and at two periods it is 0.
    float swell = 0.5f * (1.0f - Math::Cos(kTwoPi * swellCycle));
    return direction * (mStrength * (1.0f + mGust * swell));
}

DragForce::DragForce(float coefficient, float exponent, float airX, float airY, float airZ)
    : mCoefficient(coefficient), mExponent(exponent), mAir(airX, airY, airZ)
{
}

Vector3 DragForce::Acceleration(const Particle& particle, double) const
{
    Vector3 relative = particle.velocity - mAir;
    float speed = relative.Length();
    // A zero relative speed returns nothing, which also avoids raising zero to a negative power
    // when the exponent is below 1.
    if (speed <= 0.0f)
        return Vector3(0.0f, 0.0f, 0.0f);
    // An exponent of 1 skips Pow and gives linear drag. An exponent of 2 gives a factor of
    // coefficient * speed, which is quadratic drag.
    float factor = mExponent == 1.0f ? mCoefficient : mCoefficient * Math::Pow(speed, mExponent - 1.0f);
    return relative * -factor;
}
