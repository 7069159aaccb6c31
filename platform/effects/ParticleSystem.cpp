/*
 * Runs a bounded particle simulation as the controller of a mesh. Update measures the time since
 * the last call and calls Step, which ages, emits, moves and collides the particles. WriteMesh
 * then turns them into camera-facing quads in the mesh's vertex buffer. The particle vector, the
 * generator and the emitters' saved fractions are the state that Reset restores. MakeMesh and
 * MakeUVs build a mesh whose slot layout WriteMesh expects. WrappingParticleSystem adds a wrap
 * into a moving box after every step.
 */
#include "platform/effects/ParticleSystem.h"

#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/Node.h"
#include "runtime/Log.h"

#include <algorithm>
#include <cmath>

DU3_IMPLEMENT_RTTI(ParticleSystem, "ParticleSystem", ::Du3::Controller)
DU3_IMPLEMENT_RTTI(WrappingParticleSystem, "WrappingParticleSystem", ParticleSystem)

namespace {

// Beyond this the mesh's vertex count would not fit the renderer's index type comfortably.
constexpr int kParticleLimit = 1 << 20;

// Clamps the particle count and logs the error: -5 becomes 0 and 2,000,000 becomes 1,048,576.
int BoundCount(int maxParticles)
{
    if (maxParticles < 0 || maxParticles > kParticleLimit) {
        LogError("ParticleSystem: particle count %d out of range", maxParticles);
        return maxParticles < 0 ? 0 : kParticleLimit;
    }
    return maxParticles;
}

} // namespace

ParticleSystem::ParticleSystem(int maxParticles, uint64_t seed)
    : mMaxParticles(BoundCount(maxParticles)), mSeed(seed), mRandom(seed)
{
    mParticles.reserve(static_cast<size_t>(mMaxParticles));
}

ParticleSystem::~ParticleSystem() = default;

// Quad i uses vertices 4i to 4i+3 as the triangles (0,1,2) and (0,2,3). For i = 2 the indices are
// 8, 9, 10, 8, 10, 11.
Du3::TriMesh* ParticleSystem::MakeMesh(int maxParticles)
{
    int count = BoundCount(maxParticles);
    std::vector<Vector3> vertices(static_cast<size_t>(count) * 4, Vector3(0.0f, 0.0f, 0.0f));
    std::vector<int32_t> indices;
    indices.reserve(static_cast<size_t>(count) * 6);
    for (int i = 0; i < count; ++i) {
        int32_t b = 4 * i;
        for (int32_t k : {0, 1, 2, 0, 2, 3})
            indices.push_back(b + k);
    }
    return new Du3::TriMesh(new Du3::Vector3Array(std::move(vertices)), new Du3::IntArray(std::move(indices)));
}

Du3::Vector2Array* ParticleSystem::MakeUVs(int maxParticles)
{
    int count = BoundCount(maxParticles);
    std::vector<Vector2> uvs;
    uvs.reserve(static_cast<size_t>(count) * 4);
    for (int i = 0; i < count; ++i) {
        uvs.emplace_back(0.0f, 0.0f);
        uvs.emplace_back(1.0f, 0.0f);
        uvs.emplace_back(1.0f, 1.0f);
        uvs.emplace_back(0.0f, 1.0f);
    }
    return new Du3::Vector2Array(std::move(uvs));
}

void ParticleSystem::AddForce(std::shared_ptr<ParticleForce> force)
{
    // A null force is ignored. The same force may be added twice, and then it acts twice.
    if (force)
        mForces.push_back(std::move(force));
}

void ParticleSystem::AddEmitter(std::shared_ptr<ParticleEmitter> emitter)
{
    // Adding an emitter already in the list does nothing, so it cannot emit twice in one step.
    if (emitter && std::find(mEmitters.begin(), mEmitters.end(), emitter) == mEmitters.end())
        mEmitters.push_back(std::move(emitter));
}

void ParticleSystem::Reset(double timeOrigin)
{
    mParticles.clear();
    // Reseeding the generator and clearing every emitter's fraction makes a run after Reset repeat
    // exactly.
    mRandom.SetSeed(mSeed);
    for (const auto& emitter : mEmitters)
        emitter->ResetPending();
    mStarted = false;
    mLastTime = 0.0;
    mTimeOrigin = timeOrigin;
    // The mesh is written right away, so the emptied system shows before the next update.
    WriteMesh();
}

bool ParticleSystem::RemoveEmitter(const ParticleEmitter* emitter)
{
    // The match is by pointer identity. Erasing from the vector keeps the other emitters in order,
    // which the deterministic output depends on.
    auto it = std::find_if(mEmitters.begin(), mEmitters.end(),
                           [emitter](const std::shared_ptr<ParticleEmitter>& e) { return e.get() == emitter; });
    if (it == mEmitters.end())
        return false;
    mEmitters.erase(it);
    return true;
}

Du3::Transformation ParticleSystem::GetObjectWorld() const
{
    auto* spatial = dynamic_cast<Du3::Spatial*>(GetObject());
    if (!spatial)
        return Du3::Transformation();
    // Controllers run before the geometric update derives this frame's world transformation, so
    // it is derived here from the parent's (already current) one; otherwise the particles would
    // follow a moving node one frame late.
    if (spatial->IsWorldCurrent())
        return spatial->GetWorld();
    if (const Du3::Node* parent = spatial->GetParent())
        return Du3::Transformation::Product(parent->GetWorld(), spatial->GetLocal());
    return spatial->GetLocal();
}

bool ParticleSystem::Update(double appTime)
{
    // Nothing happens when the base controller refuses the update.
    if (!Controller::Update(appTime))
        return false;
    // A non-finite time is ignored and the clock does not move.
    if (!std::isfinite(appTime))
        return false;
    if (mStarted) {
        double dt = appTime - mLastTime;
        // A time that stands still or goes backwards gives no step but still moves the clock. A
        // 2.5 s stall steps only 0.1 s.
        if (dt > 0.0)
            Step(static_cast<float>(std::min(dt, static_cast<double>(kMaxStep))), appTime - mTimeOrigin);
    }
    mStarted = true;
    mLastTime = appTime;
    WriteMesh();
    return true;
}

void ParticleSystem::Step(float dt, double time)
{
    if (!(dt > 0.0f))
        return;
    // Ageing first, so that a particle born in this step lives its whole lifetime.
    std::erase_if(mParticles, [dt](Particle& p) {
        p.age += dt;
        // Writing the test as not-less also removes a particle whose lifetime is NaN.
        return !(p.age < p.lifetime);
    });

    size_t firstNew = mParticles.size();
    Du3::Transformation toWorld = GetObjectWorld();
    for (const auto& emitter : mEmitters) {
        // Emit never adds more than room, so the size never exceeds mMaxParticles. Earlier
        // emitters fill the room first.
        size_t room = static_cast<size_t>(mMaxParticles) - mParticles.size();
        emitter->Emit(dt, toWorld, mRandom, mParticles, room);
    }

    for (size_t i = 0; i < mParticles.size(); ++i) {
        Particle& p = mParticles[i];
        // A particle born in this step starts at its spawn point and moves from the next step.
        if (i >= firstNew)
            continue;
        Vector3 acceleration(0.0f, 0.0f, 0.0f);
        for (const auto& force : mForces)
            acceleration += force->Acceleration(p, time);
        // Semi-implicit Euler: the new velocity moves the particle.
        p.velocity += acceleration * dt;
        p.position += p.velocity * dt;
        if (mpCollider) {
            Vector3 normal;
            int feature = 0;
            // Only the height is used. The normal and feature outputs are discarded.
            float ground = mpCollider->GetHeight(p.position, normal, feature);
            // A non-finite height means no ground below the particle, and the particle is left
            // alone.
            if (std::isfinite(ground) && p.position.y < ground) {
                // Snow that lands stays where it fell until it expires.
                p.position.y = ground;
                p.velocity = Vector3(0.0f, 0.0f, 0.0f);
            }
        }
    }
    // A particle that has become non-finite is dropped here before it can reach the mesh.
    std::erase_if(mParticles, [](const Particle& p) {
        return !p.position.IsFinite() || !p.velocity.IsFinite() || !std::isfinite(p.size);
    });
}

void ParticleSystem::WriteMesh()
{
    auto* mesh = dynamic_cast<Du3::TriMesh*>(GetObject());
    // Only a controlled TriMesh with vertices is written. For any other object the simulation
    // still runs but nothing is drawn.
    if (!mesh || !mesh->GetVertices())
        return;
    std::vector<Vector3>& vertices = mesh->GetVertices()->GetData();
    // Particles beyond the mesh's slots are simulated but not drawn.
    size_t slots = vertices.size() / 4;
    Du3::Transformation world = GetObjectWorld();
    Vector3 right(1.0f, 0.0f, 0.0f);
    Vector3 up(0.0f, 1.0f, 0.0f);
    if (mpCamera) {
        right = mpCamera->GetRVector();
        up = mpCamera->GetUVector();
    }
    // The quad's axes in model space, once per frame: directions map without the translation,
    // so each particle needs one inverse transformation (its centre), not one per corner.
    Matrix3 toModel = world.GetRotate().Transpose();
    Vector3 modelRight = toModel * right / world.GetScale();
    Vector3 modelUp = toModel * up / world.GetScale();
    size_t used = std::min(slots, mParticles.size());
    for (size_t i = 0; i < used; ++i) {
        const Particle& p = mParticles[i];
        float h = 0.5f * p.size;
        Vector3 centre = world.ApplyInverse(p.position);
        Vector3 r = modelRight * h;
        Vector3 u = modelUp * h;
        vertices[4 * i + 0] = centre - r - u;
        vertices[4 * i + 1] = centre + r - u;
        vertices[4 * i + 2] = centre + r + u;
        vertices[4 * i + 3] = centre - r + u;
    }
    // Every unused vertex is set to the same point, so its triangles have no area. That point is
    // the first quad's first corner, or the origin when there are no particles.
    Vector3 rest = used > 0 ? vertices[0] : Vector3(0.0f, 0.0f, 0.0f);
    for (size_t i = 4 * used; i < vertices.size(); ++i)
        vertices[i] = rest;
    mesh->UpdateMS(false);
}

WrappingParticleSystem::WrappingParticleSystem(int maxParticles, const Vector3& boxSize, uint64_t seed)
    : ParticleSystem(maxParticles, seed), mBoxSize(boxSize)
{
}

void WrappingParticleSystem::Step(float dt, double time)
{
    // The wrap runs after the whole base step, so collision results can be moved to the far side
    // of the box.
    ParticleSystem::Step(dt, time);
    Du3::Transformation world = GetObjectWorld();
    Vector3 origin = world.GetTranslate();
    Vector3 size = mBoxSize * world.GetScale();
    for (Particle& p : mParticles) {
        for (int axis = 0; axis < 3; ++axis) {
            float extent = size[axis];
            // An axis with zero, negative or NaN extent is left unwrapped.
            if (!(extent > 0.0f))
                continue;
            float offset = p.position[axis] - origin[axis];
            // Example: extent 10 and offset -3 give -3 - 10 * floor(-0.3) = 7.
            offset -= extent * std::floor(offset / extent);
            // Rounding can land exactly on the far face; that face belongs to the next box.
            if (offset >= extent)
                offset = 0.0f;
            p.position[axis] = origin[axis] + offset;
        }
    }
}
