/*
 * A scene node that holds an ordered list of child spatials. Each child's parent pointer is kept
 * in step with the list on attach, detach, destruction and link, and a child that already has a
 * parent or would form a cycle is refused. Searches, world updates, state pushes and string dumps
 * go to each child in list order. The world bound merges the children's spheres, and the stream
 * part is the list of child links.
 */
#include "platform/foundation/scene/Node.h"

#include <algorithm>

namespace Du3 {

DU3_IMPLEMENT_STREAM(Node, "Node", Spatial)

Node::Node(int quantity, int)
{
    // A positive quantity only reserves capacity; the node starts with no children.
    if (quantity > 0)
        mChildren.reserve(static_cast<size_t>(quantity));
}

Node::~Node()
{
    // Other references may keep a child alive, so its parent pointer is cleared rather than left
    // pointing at this node.
    for (Pointer<Spatial>& child : mChildren) {
        if (child)
            child->mpParent = nullptr;
    }
}

Spatial* Node::GetChild(int i) const
{
    return i >= 0 && i < GetQuantity() ? mChildren[static_cast<size_t>(i)].Get() : nullptr;
}

bool Node::CanAttach(const Spatial* child) const
{
    // A child that already has a parent must be detached first, so no spatial ever has two
    // parents.
    if (!child || child->GetParent())
        return false;
    // Walking up from this node refuses this node and any of its ancestors, either of which would
    // form a cycle.
    for (const Spatial* ancestor = this; ancestor; ancestor = ancestor->GetParent()) {
        if (ancestor == child)
            return false;
    }
    return true;
}

int Node::AttachChild(Spatial* child)
{
    return InsertChild(GetQuantity(), child);
}

int Node::InsertChild(int index, Spatial* child)
{
    if (!CanAttach(child))
        return -1;
    // Out-of-range indexes clamp: -3 inserts first and a large index appends.
    index = std::clamp(index, 0, GetQuantity());
    mChildren.insert(mChildren.begin() + index, Pointer<Spatial>(child));
    child->mpParent = this;
    return index;
}

int Node::DetachChild(Spatial* child)
{
    for (int i = 0; i < GetQuantity(); ++i) {
        // Only the first match is detached, and its index is returned.
        if (mChildren[static_cast<size_t>(i)] == child) {
            DetachChildAt(i);
            return i;
        }
    }
    return -1;
}

Pointer<Spatial> Node::DetachChildAt(int i)
{
    if (i < 0 || i >= GetQuantity())
        return nullptr;
    // The child is moved out before erase, so the caller still receives it.
    Pointer<Spatial> child = std::move(mChildren[static_cast<size_t>(i)]);
    mChildren.erase(mChildren.begin() + i);
    if (child)
        child->mpParent = nullptr;
    return child;
}

Object* Node::GetObjectByName(const String& name)
{
    // This spatial is searched first, then each child's subtree in order, and the first match
    // wins.
    if (Object* found = Spatial::GetObjectByName(name))
        return found;
    for (const Pointer<Spatial>& child : mChildren) {
        if (Object* found = child->GetObjectByName(name))
            return found;
    }
    return nullptr;
}

void Node::GetAllObjectsByName(const String& name, std::vector<Object*>& objects)
{
    Spatial::GetAllObjectsByName(name, objects);
    for (const Pointer<Spatial>& child : mChildren)
        child->GetAllObjectsByName(name, objects);
}

Object* Node::GetObjectByID(unsigned int id)
{
    if (Object* found = Spatial::GetObjectByID(id))
        return found;
    for (const Pointer<Spatial>& child : mChildren) {
        if (Object* found = child->GetObjectByID(id))
            return found;
    }
    return nullptr;
}

void Node::UpdateWorldData(double appTime)
{
    Spatial::UpdateWorldData(appTime);
    UpdateChildrenGS(appTime);
}

void Node::UpdateChildrenGS(double appTime)
{
    // By index and holding each child: a controller below may change this node's children.
    for (size_t i = 0; i < mChildren.size(); ++i) {
        // The copied Pointer keeps the child alive even if its own update detaches it.
        Pointer<Spatial> child = mChildren[i];
        child->UpdateGS(appTime, false);
    }
}

void Node::UpdateWorldBound()
{
    if (IsWorldBoundCurrent())
        return;
    mWorldBound = MergeChildBounds();
}

Sphere Node::MergeChildBounds(const std::function<bool(const Spatial&)>& counts) const
{
    // The smallest sphere holding the children's spheres, grown one child at a time; children
    // without extent (radius 0 and nothing below) count as points.
    bool first = true;
    Sphere bound;
    for (const Pointer<Spatial>& child : mChildren) {
        if (counts && !counts(*child))
            continue;
        const Sphere& sphere = child->GetWorldBound();
        if (first) {
            bound = sphere;
            first = false;
            continue;
        }
        Vector3 offset = sphere.center - bound.center;
        float distance = offset.Length();
        // The sphere already lies inside the bound, so the bound is unchanged.
        if (distance + sphere.radius <= bound.radius)
            continue;
        // The sphere contains the bound, so it replaces the bound. Equal centres always end up in
        // this case or the one above, so distance is positive below.
        if (distance + bound.radius <= sphere.radius) {
            bound = sphere;
            continue;
        }
        // The new sphere spans both far sides. A bound at 0 with radius 1 and a sphere at 4 with
        // radius 1 give radius 3, and the centre moves 4*(2/4) = 2 toward the sphere.
        float radius = 0.5f * (distance + bound.radius + sphere.radius);
        bound.center = bound.center + offset * ((radius - bound.radius) / distance);
        bound.radius = radius;
    }
    // With no counted children, the bound is a point at the node's world translation.
    if (first)
        bound = Sphere(GetWorldTranslate(), 0.0f);
    return bound;
}

void Node::UpdateState(std::vector<GlobalState*>& states, std::vector<Light*>& lights)
{
    std::vector<GlobalState*> saved;
    size_t lightCount = 0;
    // The push and pop bracket the children, so this node's states and lights apply only below it.
    PushStates(states, lights, saved, lightCount);
    for (const Pointer<Spatial>& child : mChildren)
        child->UpdateState(states, lights);
    PopStates(states, lights, saved, lightCount);
}

bool Node::Load(Stream& stream, StreamLink* link)
{
    Spatial::Load(stream, link);
    return ReadLinks(stream, link, mChildren);
}

bool Node::Link(Stream& stream, StreamLink* link)
{
    if (!Spatial::Link(stream, link) || !ResolveLinks(stream, link, mChildren))
        return false;
    // Unresolved links are dropped rather than failing; each remaining child then takes this node
    // as its parent.
    std::erase_if(mChildren, [](const Pointer<Spatial>& child) { return !child; });
    for (Pointer<Spatial>& child : mChildren) {
        // A child already claimed by another node fails the load.
        if (child->mpParent)
            return stream.Fail("spatial is the child of two nodes");
        child->mpParent = this;
    }
    return true;
}

bool Node::Register(Stream& stream) const
{
    if (!Spatial::Register(stream))
        return false;
    RegisterLinks(stream, mChildren);
    return true;
}

bool Node::Save(Stream& stream) const
{
    Spatial::Save(stream);
    WriteLinks(stream, mChildren);
    return stream.IsOK();
}

std::unique_ptr<StringTree> Node::SaveStrings() const
{
    auto tree = TypeTree(*this, TYPE, Spatial::SaveStrings());
    for (const Pointer<Spatial>& child : mChildren)
        tree->Append(child->SaveStrings());
    return tree;
}

int Node::GetMemoryUsed() const
{
    return Spatial::GetMemoryUsed() + static_cast<int>(sizeof(Node) - sizeof(Spatial) +
                                                       mChildren.capacity() * sizeof(Pointer<Spatial>));
}

int Node::GetDiskUsed() const
{
    // 4 for the child count and 4 per child link.
    return Spatial::GetDiskUsed() + 4 + 4 * static_cast<int>(mChildren.size());
}

} // namespace Du3
