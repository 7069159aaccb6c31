#pragma once

#include "platform/effects/ParticleEmitter.h"
#include "platform/effects/ParticleForce.h"
#include "platform/engine/HeightFieldP.h"
#include "platform/foundation/object/Controller.h"
#include "platform/foundation/scene/SceneStream.h"
#include "platform/foundation/scene/TriMesh.h"

#include <memory>
#include <vector>

namespace Du3 {
class Camera;
}

// A particle simulation run as the controller of a TriMesh: each update steps the particles on
// the engine clock and writes them into the mesh as camera-facing quads (four vertices per
// particle slot, two triangles each, corners in the order of MakeUVs), so the renderer draws them
// like any textured mesh. Unused slots are collapsed to a point and draw nothing.
//
// Deterministic: the system's own generator (seeded at construction) makes every random choice,
// emitters and forces run in the order they were added, and the same seed with the same updates
// gives the same particles.
class ParticleSystem : public Du3::Controller {
    DU3_DECLARE_RTTI
public:
    ParticleSystem(int maxParticles, uint64_t seed = 0);
    ~ParticleSystem() override;

    // A mesh with 4 * maxParticles vertices and the quads' indices, for the system to control.
    static Du3::TriMesh* MakeMesh(int maxParticles);
    // The corner texture coordinates of every quad (0,0), (1,0), (1,1), (0,1).
    static Du3::Vector2Array* MakeUVs(int maxParticles);

    void AddForce(std::shared_ptr<ParticleForce> force);
    void AddEmitter(std::shared_ptr<ParticleEmitter> emitter);
    // False when the emitter was not added to this system.
    bool RemoveEmitter(const ParticleEmitter* emitter);
    int GetEmitterQuantity() const { return static_cast<int>(mEmitters.size()); }
    // The ground particles may not go below (not owned; null: no ground).
    void SetCollider(const HeightFieldP* collider) { mpCollider = collider; }
    // The camera the quads face (not owned; null: quads in the model x-y plane).
    void SetCamera(const Du3::Camera* camera) { mpCamera = camera; }

    // The controller's update: steps by the time since the last update (the first update only
    // starts the clock; at most kMaxStep seconds at once, so a stall does not fling particles
    // through the ground), then writes the controlled mesh.
    bool Update(double appTime) override;
    // One simulation step of dt seconds at the given time: age and drop, emit, apply forces,
    // move, collide, drop non-finite particles.
    virtual void Step(float dt, double time);

    const std::vector<Particle>& GetParticles() const { return mParticles; }
    int GetMaxParticles() const { return mMaxParticles; }
    Random& GetRandom() { return mRandom; }
    // Starts the system again as it was built: no particles, its generator at its seed, its
    // emitters without a fraction saved up, its clock started by the next update, and the time
    // its forces see counted from timeOrigin (race seconds). A picture sequence that resets its
    // systems first shows the same particles however long the process ran before.
    void Reset(double timeOrigin);

    static constexpr float kMaxStep = 0.1f;

protected:
    // The world transformation of the controlled spatial (identity without one).
    Du3::Transformation GetObjectWorld() const;
    void WriteMesh();

    std::vector<Particle> mParticles;

private:
    int mMaxParticles;
    uint64_t mSeed;
    Random mRandom;
    std::vector<std::shared_ptr<ParticleForce>> mForces;
    std::vector<std::shared_ptr<ParticleEmitter>> mEmitters;
    const HeightFieldP* mpCollider = nullptr;
    const Du3::Camera* mpCamera = nullptr;
    double mLastTime = 0.0;
    double mTimeOrigin = 0.0;
    bool mStarted = false;
};

// Particles kept inside a box that moves with the controlled spatial (the snowfall that follows
// the camera): after each step a particle that left the box re-enters on the opposite side, so
// the box stays filled however the spatial moves. The box is axis-aligned in world space, from
// the spatial's world translation to that plus the size (times the world scale), the region a
// cube emitter from (0, 0, 0) to the size fills.
class WrappingParticleSystem : public ParticleSystem {
    DU3_DECLARE_RTTI
public:
    WrappingParticleSystem(int maxParticles, const Vector3& boxSize, uint64_t seed = 0);
    void Step(float dt, double time) override;
    const Vector3& GetBoxSize() const { return mBoxSize; }

private:
    Vector3 mBoxSize;
};
