#pragma once

#include "platform/effects/Particle.h"

// A force acting on every particle of the systems that hold it; forces are shared between
// systems (std::shared_ptr), so they keep no per-system state. Apply adds the acceleration the
// force gives the particle at the given time.
class ParticleForce {
public:
    virtual ~ParticleForce() = default;
    virtual Vector3 Acceleration(const Particle& particle, double time) const = 0;
};

// A constant pull along a direction (normalised on construction).
class GravityForce : public ParticleForce {
public:
    GravityForce(const Vector3& direction, float strength);
    Vector3 Acceleration(const Particle& particle, double time) const override;

private:
    Vector3 mDirection;
    float mStrength;
};

// A gusting wind: the base direction tilted by angle * swing towards a horizontal heading that
// turns once per period; its strength swells between strength and strength * (1 + gust) over
// two periods. Member order: direction, angle (radians), strength, period (s), swing (0..1),
// gust, phase per unit of particle size (so that flakes of different sizes do not move in
// lockstep). Driven by time only, so it is the same for every run.
class WindForce : public ParticleForce {
public:
    WindForce(const Vector3& direction, float angle, float strength, float period, float swing, float gust,
              float sizePhase);
    Vector3 Acceleration(const Particle& particle, double time) const override;

private:
    // The tilt is fixed: its share of the base direction and of the heading are made once, not
    // for every particle of every step.
    Vector3 mTiltedDirection;
    float mHeadingShare;
    float mStrength;
    float mPeriod;
    float mGust;
    float mSizePhase;
};

// Air resistance against the particle's velocity relative to the air: acceleration
// -coefficient * |v - air|^(exponent - 1) * (v - air). Member order: coefficient, exponent, then
// the air's velocity x, y, z.
class DragForce : public ParticleForce {
public:
    DragForce(float coefficient, float exponent, float airX, float airY, float airZ);
    Vector3 Acceleration(const Particle& particle, double time) const override;

private:
    float mCoefficient;
    float mExponent;
    Vector3 mAir;
};
