#pragma once

#include <functional>

#include "platform/foundation/scene/Spatial.h"

namespace Du3 {

// A spatial with children, in order. A child has one parent: attaching a spatial that has a
// parent, or one that is this node or above it, is refused. Detaching closes the gap, so the
// remaining children keep their order.
class Node : public Spatial {
    DU3_DECLARE_STREAM
public:
    // Room for quantity children, growing by growBy (kept for callers that size their nodes;
    // the list grows as needed).
    explicit Node(int quantity = 1, int growBy = 1);
    ~Node() override;

    int GetQuantity() const { return static_cast<int>(mChildren.size()); }
    // The child at i, or null outside the range.
    Spatial* GetChild(int i) const;
    // Appends the child; its index, or -1 when refused (null, has a parent, or would make a cycle).
    int AttachChild(Spatial* child);
    // Inserts the child at index (clamped into 0..quantity); its index, or -1 as AttachChild.
    int InsertChild(int index, Spatial* child);
    // Removes the child; its former index, or -1 when it is not a child of this node. The caller
    // keeps the child alive by holding a reference before detaching.
    int DetachChild(Spatial* child);
    // Removes and returns the child at i (null outside the range).
    Pointer<Spatial> DetachChildAt(int i);
    // The smallest sphere around the world bounds of the children that counts answers true for
    // (every child without it), grown one child at a time as the node's own world bound is; a
    // sphere of radius 0 at the node's world translation when none counts.
    Sphere MergeChildBounds(const std::function<bool(const Spatial&)>& counts = {}) const;

    // Depth first: this node, its controllers, then each child in order.
    Object* GetObjectByName(const String& name) override;
    void GetAllObjectsByName(const String& name, std::vector<Object*>& objects) override;
    Object* GetObjectByID(unsigned int id) override;

    // Stream part after the Spatial part: the child count (4) and the child links.
    bool Load(Stream& stream, StreamLink* link) override;
    bool Link(Stream& stream, StreamLink* link) override;
    bool Register(Stream& stream) const override;
    bool Save(Stream& stream) const override;
    std::unique_ptr<StringTree> SaveStrings() const override;
    int GetMemoryUsed() const override;
    int GetDiskUsed() const override;

protected:
    friend class Spatial;
    void UpdateWorldData(double appTime) override;
    void UpdateWorldBound() override;
    void UpdateState(std::vector<GlobalState*>& states, std::vector<Light*>& lights) override;
    // The geometric update of every child (not initiators).
    void UpdateChildrenGS(double appTime);

private:
    bool CanAttach(const Spatial* child) const;

    std::vector<Pointer<Spatial>> mChildren;
};

} // namespace Du3
