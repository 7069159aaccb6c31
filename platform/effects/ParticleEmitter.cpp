/*
 * Turns an emission rate into whole particles per step and builds each new particle from the
 * emitter's settings. Emit carries the unemitted fraction of a particle in mPending from call to
 * call. Each derived emitter supplies only a spawn point in the system's model space, and Emit
 * maps that point to world space. For each particle the generator is drawn in a fixed order: spawn
 * point, three jitter values, then speed, lifetime and size. That order keeps a given seed
 * reproducible.
 */
#include "platform/effects/ParticleEmitter.h"

#include <cmath>

ParticleEmitter::ParticleEmitter(const EmitterSettings& settings) : mSettings(settings) {}

void ParticleEmitter::Emit(float dt, const Du3::Transformation& toWorld, Random& random,
                           std::vector<Particle>& particles, size_t room)
{
    const EmitterSettings& s = mSettings;
    // A rate that is not positive, NaN or infinite, or a step of zero or less, also clears the
    // saved fraction, so a later valid rate does not release it.
    if (!(s.rate > 0.0f) || !std::isfinite(s.rate) || !(dt > 0.0f)) {
        mPending = 0.0;
        return;
    }
    // Example: pending 0.4, rate 3 and dt 0.5 give 1.9, so one particle is emitted and 0.9 is
    // carried to the next call.
    mPending += static_cast<double>(s.rate) * dt;
    double whole = std::floor(mPending);
    mPending -= whole;
    // More than fits is dropped, not saved up: a full system must not burst when room appears.
    size_t count = whole < static_cast<double>(room) ? static_cast<size_t>(whole) : room;
    for (size_t i = 0; i < count; ++i) {
        Particle p;
        p.position = toWorld.ApplyForward(SpawnPoint(random));
        Vector3 direction = mDirection;
        // One draw per statement: the order of a constructor's arguments is the compiler's.
        const float jitterX = Signed(random);
        const float jitterY = Signed(random);
        const float jitterZ = Signed(random);
        const Vector3 jitter(jitterX, jitterY, jitterZ);
        // A zero direction (set through SetDirection) leaves the jitter alone to choose the
        // direction.
        if (direction.SquaredLength() == 0.0f)
            direction = jitter.Normalized();
        else
            direction = (direction + jitter * s.spread).Normalized();
        // speedVariation is a fraction: with speed 10 and variation 0.2 the speed falls between 8
        // and 12.
        float speed = s.speed * (1.0f + s.speedVariation * Signed(random));
        // Velocity is a direction, so it takes only the rotation and scale of toWorld and never
        // its translation.
        p.velocity = toWorld.GetRotate() * direction * (speed * toWorld.GetScale());
        p.lifetime = s.lifetime + s.lifetimeVariation * Signed(random);
        p.size = s.size + s.sizeVariation * Signed(random);
        // Size variation can push the size below zero, so it is clamped to zero.
        if (p.size < 0.0f)
            p.size = 0.0f;
        p.color = ColorRGBA(s.r, s.g, s.b, s.a);
        particles.push_back(p);
    }
}

CubeEmitter::CubeEmitter(const EmitterSettings& settings, const Vector3& minimum, const Vector3& maximum)
    : ParticleEmitter(settings), mMin(minimum), mMax(maximum)
{
}

void CubeEmitter::SetBox(const Vector3& minimum, const Vector3& maximum)
{
    mMin = minimum;
    mMax = maximum;
}

Vector3 CubeEmitter::SpawnPoint(Random& random) const
{
    float u = Uniform(random);
    float v = Uniform(random);
    float w = Uniform(random);
    // Each axis is drawn on its own, so the point lies anywhere in the box spanned by mMin and
    // mMax.
    return Vector3(mMin.x + (mMax.x - mMin.x) * u, mMin.y + (mMax.y - mMin.y) * v, mMin.z + (mMax.z - mMin.z) * w);
}

LineEmitter::LineEmitter(const EmitterSettings& settings) : ParticleEmitter(settings) {}

void LineEmitter::SetLine(const Vector3& start, const Vector3& end)
{
    mStart = start;
    mEnd = end;
}

Vector3 LineEmitter::SpawnPoint(Random& random) const
{
    // With a single draw, a point moves along the segment from mStart towards mEnd.
    return mStart + (mEnd - mStart) * Uniform(random);
}
