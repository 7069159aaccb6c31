/*
 * Rebuild makes a fresh set of coloured line sets from one physics world. Clear detaches and drops
 * the previous lines. AddBodies, AddDebugVectors and AddTerrain then build polylines and pass each
 * to Add, which sets its emissive colour and collects it in mLines. Rebuild hangs every collected
 * line under the parent and updates the parent's geometric state and each line's render state.
 * Last, it empties the world's debug point and vector lists, so a vector is drawn only in the
 * rebuild that follows its recording.
 */
#include "game/physics/PhysicsDebugDraw.h"

#include "game/physics/SystemP2.h"
#include "platform/foundation/scene/GlobalState.h"

#include <algorithm>

PhysicsDebugDraw::PhysicsDebugDraw(SystemP2& world, Du3::Node* parent) : mWorld(world), mspParent(parent)
{
}

PhysicsDebugDraw::~PhysicsDebugDraw()
{
    // Takes the lines off the parent so they stop being part of its scene.
    Clear();
}

void PhysicsDebugDraw::Clear()
{
    // With no parent nothing was ever attached, so only the list is emptied.
    if (mspParent) {
        for (const Du3::Pointer<Du3::Polyline>& line : mLines)
            mspParent->DetachChild(line);
    }
    mLines.clear();
}

void PhysicsDebugDraw::Add(Du3::Polyline* line, const ColorRGBA& colour)
{
    auto* material = new Du3::MaterialState;
    material->Emissive = colour;
    line->SetGlobalState(material);
    mLines.push_back(line);
}

void PhysicsDebugDraw::Rebuild()
{
    Clear();
    AddBodies();
    AddDebugVectors();
    AddTerrain();
    if (mspParent) {
        for (const Du3::Pointer<Du3::Polyline>& line : mLines)
            mspParent->AttachChild(line);
        mspParent->UpdateGS(-static_cast<double>(Math::MAX_REAL), true);
        // The lines are new: they learn their colour (and what else applies above them) now, not
        // at the owner's next render-state update of the whole scene.
        for (const Du3::Pointer<Du3::Polyline>& line : mLines)
            line->UpdateRS();
    }
    // These are emptied only after the drawing, so each recorded vector shows in exactly one
    // rebuild.
    mWorld.mDebugVectors.clear();
    mWorld.mDebugPoints.clear();
}

void PhysicsDebugDraw::AddBodies()
{
    for (const RigidBodyP2* body : mWorld.mBodies) {
        // A missing body or shape is skipped. Fixed and sleeping bodies show only when their flags
        // allow.
        if (!body || !body->mpShape || (body->mFixed && !mDrawFixed) || (body->mAsleep && !mDrawAsleep))
            continue;
        // The limit is 2500 squared, which is 50 units. A body at (30, 0, 45) with the focus at
        // (0, 0, -5) is 30² + 50² = 3400 away squared, so it is left out.
        if ((body->mPosition - mFocus).SquaredLength() > kRadiusSquared)
            continue;
        // The scratch lists are shared by all bodies, so they must be emptied before each outline
        // is written into them.
        mOutlinePoints.clear();
        mOutlineEdges.clear();
        body->mpShape->GetOutline(mOutlinePoints, mOutlineEdges);
        auto* indices = new Du3::IntArray;
        // Each outline edge becomes one index pair into the outline points.
        for (const ShapeEdgeP2& edge : mOutlineEdges) {
            indices->GetData().push_back(edge.first);
            indices->GetData().push_back(edge.second);
        }
        auto* line = new Du3::Polyline(new Du3::Vector3Array(mOutlinePoints), indices);
        // The body's pose is its world transformation, set directly.
        line->SetWorldRotate(body->mOrientation);
        line->SetWorldTranslate(body->mPosition);
        line->SetWorldIsCurrent(true);
        // Fixed wins over asleep: a fixed body that is also asleep is green.
        Add(line, body->mFixed ? kGreen : body->mAsleep ? kBlue : kRed);
    }
}

void PhysicsDebugDraw::AddDebugVectors()
{
    // Only points that have a matching vector are drawn. Extra entries in the longer list are
    // ignored here but still cleared by Rebuild.
    const size_t count = std::min(mWorld.mDebugPoints.size(), mWorld.mDebugVectors.size());
    if (count == 0)
        return;
    std::vector<Vector3> ends;
    std::vector<int32_t> pairs;
    for (size_t i = 0; i < count; ++i) {
        const Vector3& point = mWorld.mDebugPoints[i];
        ends.push_back(point);
        ends.push_back(point + mWorld.mDebugVectors[i]);
        // Vector i uses vertex 2i (its point) and 2i+1 (its tip), so vector 1 is the pair 2, 3.
        pairs.push_back(static_cast<int32_t>(2 * i));
        pairs.push_back(static_cast<int32_t>(2 * i + 1));
    }
    auto* line = new Du3::Polyline(new Du3::Vector3Array(std::move(ends)), new Du3::IntArray(std::move(pairs)));
    Add(line, kYellow);
}

void PhysicsDebugDraw::AddTerrain()
{
    // Only the first height map is shown.
    if (mWorld.mHeightMaps.empty() || !mWorld.mHeightMaps.front())
        return;
    const HeightMapP2& map = *mWorld.mHeightMaps.front();
    const HeightMapLeafP2* leaf = map.FindLeaf(mFocus.x, mFocus.z);
    // A map without a tree, or a leaf without triangles (its plane height is -MAX_REAL), has
    // nothing to show.
    if (!leaf || leaf->triangles.empty())
        return;
    // The triangles are lifted a hundredth of a unit so their outlines sit just above the surface
    // they trace.
    const Vector3 raised(0.0f, 0.01f, 0.0f);
    for (int triangle : leaf->triangles) {
        const HeightMapTriangleP2& t = map.mTriangles[static_cast<size_t>(triangle)];
        Add(new Du3::Polyline(new Du3::Vector3Array({map.GetVertex(t, 0) + raised, map.GetVertex(t, 1) + raised,
                                                     map.GetVertex(t, 2) + raised})),
            kRed);
    }
    Vector3 min, max;
    map.GetLeafBox(mFocus.x, mFocus.z, min, max);
    // The leaf square is drawn one unit above the lowest point of the leaf's box.
    const float y = min.y + 1.0f;
    Add(new Du3::Polyline(new Du3::Vector3Array({{min.x, y, min.z}, {max.x, y, min.z}, {max.x, y, max.z}, {min.x, y, max.z}})),
        kGreen);
    const Vector3 centre(0.5f * (min.x + max.x), y, 0.5f * (min.z + max.z));
    // The normal is one segment, vertex 0 to vertex 1, starting at the square's centre.
    Add(new Du3::Polyline(new Du3::Vector3Array({centre, centre + leaf->normal}), new Du3::IntArray({0, 1})), kGreen);
}
