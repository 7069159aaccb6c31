/*
 * Implements the drawable leaf: its model bound from the vertex array, its world bound from the
 * world transformation, the render states and lights kept from the state update, and its stream
 * part. The constructor computes the model bound once. UpdateWorldBound maps that stored bound
 * into world space, so UpdateMS must run again after the vertices change. Link checks that the
 * normals match the vertex count.
 */
#include "platform/foundation/scene/Geometry.h"

#include "platform/foundation/scene/Light.h"

namespace Du3 {

DU3_IMPLEMENT_RTTI(Geometry, "Geometry", Spatial)

Geometry::Geometry(Vector3Array* vertices, Vector3Array* normals) : mspVertices(vertices), mspNormals(normals)
{
    // Qualified so that the Geometry version runs; a subclass override would not run from a
    // constructor anyway, and no normals are derived here.
    Geometry::UpdateMS(false);
}

Geometry::~Geometry() = default;

void Geometry::UpdateMS(bool)
{
    // Centre at the vertices' average, radius to the farthest vertex.
    mModelBound = Sphere();
    int count = GetVertexQuantity();
    // Without vertices, the default sphere stays, and the average below would divide by zero.
    if (count == 0)
        return;
    const std::vector<Vector3>& vertices = mspVertices->GetData();
    Vector3 sum;
    for (const Vector3& vertex : vertices)
        sum += vertex;
    // For example, vertices (0,0,0), (2,0,0) and (4,0,0) average to (2,0,0), and the radius is 2,
    // the distance to either end vertex.
    Vector3 center = sum / static_cast<float>(count);
    float radiusSquared = 0.0f;
    for (const Vector3& vertex : vertices) {
        float d = (vertex - center).SquaredLength();
        if (d > radiusSquared)
            radiusSquared = d;
    }
    mModelBound = Sphere(center, Math::Sqrt(radiusSquared));
}

void Geometry::UpdateWorldBound()
{
    if (IsWorldBoundCurrent())
        return;
    // The centre goes through the whole world transformation, and the radius is scaled by the
    // scale only; for example, radius 2 at scale 3 gives 6.
    mWorldBound = Sphere(mWorld.ApplyForward(mModelBound.center), mWorld.GetScale() * mModelBound.radius);
}

GlobalState* Geometry::GetState(GlobalState::StateType type) const
{
    // Types outside the recorded vector, as before any UpdateState, give null, which stands for
    // the default state.
    return type >= 0 && static_cast<size_t>(type) < mStates.size() ? mStates[static_cast<size_t>(type)] : nullptr;
}

void Geometry::UpdateState(std::vector<GlobalState*>& states, std::vector<Light*>& lights)
{
    std::vector<GlobalState*> saved;
    size_t lightCount = 0;
    // The copies are taken between PushStates and PopStates, and PopStates receives the saved
    // states and lightCount from the push.
    PushStates(states, lights, saved, lightCount);
    mStates = states;
    mLights = lights;
    PopStates(states, lights, saved, lightCount);
}

bool Geometry::Load(Stream& stream, StreamLink* link)
{
    Spatial::Load(stream, link);
    // The two link ids, vertices then normals; Link resolves them in the same order.
    stream.ReadLink(link);
    stream.ReadLink(link);
    stream.Read(mModelBound.center);
    stream.Read(mModelBound.radius);
    return stream.IsOK();
}

bool Geometry::Link(Stream& stream, StreamLink* link)
{
    if (!Spatial::Link(stream, link) || !stream.ResolveLink(link, mspVertices) || !stream.ResolveLink(link, mspNormals))
        return false;
    // Absent normals pass; present normals must number exactly one per vertex.
    if (mspNormals && mspNormals->GetQuantity() != GetVertexQuantity())
        return stream.Fail("normal count differs from vertex count");
    return true;
}

bool Geometry::Register(Stream& stream) const
{
    if (!Spatial::Register(stream))
        return false;
    if (mspVertices)
        mspVertices->Register(stream);
    if (mspNormals)
        mspNormals->Register(stream);
    return true;
}

bool Geometry::Save(Stream& stream) const
{
    Spatial::Save(stream);
    stream.WriteLink(mspVertices);
    stream.WriteLink(mspNormals);
    stream.Write(mModelBound.center);
    stream.Write(mModelBound.radius);
    return stream.IsOK();
}

std::unique_ptr<StringTree> Geometry::SaveStrings() const
{
    auto tree = TypeTree(*this, TYPE, Spatial::SaveStrings());
    tree->Append(String("vertices = " + std::to_string(GetVertexQuantity())));
    return tree;
}

int Geometry::GetMemoryUsed() const
{
    return Spatial::GetMemoryUsed() + static_cast<int>(sizeof(Geometry) - sizeof(Spatial));
}

int Geometry::GetDiskUsed() const
{
    // 8 for the two link ids, then the centre and the 4-byte radius.
    return Spatial::GetDiskUsed() + 8 + Stream::VECTOR3_SIZE + 4;
}

} // namespace Du3
