#pragma once

#include "platform/effects/Particle.h"
#include "platform/foundation/scene/Transformation.h"
#include "platform/utility/Random.h"

#include <vector>

// What an emitter gives each new particle. Member order: rate (particles per second), lifetime
// (s) and its variation (s), speed, size and its variation, colour r, g, b, a, spread (how far the
// direction may deviate: 0 exact, 1 up to a right angle), speed variation (fraction).
struct EmitterSettings {
    float rate = 0.0f;
    float lifetime = 1.0f;
    float lifetimeVariation = 0.0f;
    float speed = 0.0f;
    float size = 0.1f;
    float sizeVariation = 0.0f;
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    float spread = 0.0f;
    float speedVariation = 0.0f;
};

// The source of a system's particles. An emitter belongs to one system at a time (the skier
// adds its spray emitters to the race's spray system and removes them again); it keeps the
// fraction of a particle not yet emitted, so low rates still emit on average at their rate.
class ParticleEmitter {
public:
    explicit ParticleEmitter(const EmitterSettings& settings = {});
    virtual ~ParticleEmitter() = default;

    EmitterSettings& Settings() { return mSettings; }
    const EmitterSettings& Settings() const { return mSettings; }
    void SetRate(float rate) { mSettings.rate = rate; }
    void SetSpeed(float speed) { mSettings.speed = speed; }
    void SetSize(float size) { mSettings.size = size; }
    void SetSpread(float spread) { mSettings.spread = spread; }
    // The direction of emission in the system's model space (normalised; zero: no direction, the
    // particles start with a random direction of the given speed).
    void SetDirection(const Vector3& direction) { mDirection = direction.Normalized(); }
    const Vector3& GetDirection() const { return mDirection; }
    // Drops the fraction of a particle saved up.
    void ResetPending() { mPending = 0.0; }

    // Appends the particles due over dt seconds, at most room of them; toWorld maps the system's
    // model space to world space. A rate that is not finite or not positive emits nothing.
    void Emit(float dt, const Du3::Transformation& toWorld, Random& random, std::vector<Particle>& particles,
              size_t room);

protected:
    // A spawn point in the system's model space.
    virtual Vector3 SpawnPoint(Random& random) const = 0;
    static float Uniform(Random& random) { return static_cast<float>(random.GetDouble()); }
    // Uniform in [-1, 1).
    static float Signed(Random& random) { return 2.0f * Uniform(random) - 1.0f; }

private:
    EmitterSettings mSettings;
    Vector3 mDirection = Vector3(0.0f, 1.0f, 0.0f);
    double mPending = 0.0;
};

// Emits uniformly inside an axis-aligned box of the system's model space.
class CubeEmitter : public ParticleEmitter {
public:
    CubeEmitter(const EmitterSettings& settings, const Vector3& minimum, const Vector3& maximum);
    void SetBox(const Vector3& minimum, const Vector3& maximum);

protected:
    Vector3 SpawnPoint(Random& random) const override;

private:
    Vector3 mMin;
    Vector3 mMax;
};

// Emits uniformly along a segment (the skis' spray: the segment follows the ski every frame).
class LineEmitter : public ParticleEmitter {
public:
    explicit LineEmitter(const EmitterSettings& settings = {});
    void SetLine(const Vector3& start, const Vector3& end);

protected:
    Vector3 SpawnPoint(Random& random) const override;

private:
    Vector3 mStart;
    Vector3 mEnd;
};
