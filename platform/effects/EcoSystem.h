#pragma once

#include "platform/effects/EcoGroup.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Node.h"
#include "platform/utility/Random.h"
#include "runtime/String.h"

#include <memory>
#include <vector>

class FeatureMap;
class HeightFieldP;

// One ecosystem of a track (trees, rocks, spectators' flags): its groups and the placement of
// their copies over a distribution map.
//
// Populate makes a node with one child node per usable group (in the order the groups were
// added) holding that group's instances, each standing on the ground at a position drawn from
// the map. Every random choice comes from the generator given at construction, so the same
// generator state, groups and map give the same placement.
class EcoSystem {
public:
    // Placement never makes more instances than this, whatever the configuration asks.
    static constexpr int kMaxInstances = 100000;
    // Placement attempts per instance are kept within 1 to this.
    static constexpr int kMaxAttempts = 16;

    // The generator must outlive the system (the engine's scenery generator, KroSystem::GetRandom).
    EcoSystem(const String& id, Random& random);
    ~EcoSystem();

    const String& GetId() const { return mId; }
    Random& GetRandom() { return *mpRandom; }

    // Takes the group (initialised or not; only initialised groups get instances).
    void AddGroup(std::unique_ptr<EcoGroup> group);
    int GetGroupQuantity() const { return static_cast<int>(mGroups.size()); }
    EcoGroup* GetGroup(int i) const;

    // How many instances of the given footprint (world area each, x-z) the map's covered area
    // holds, at most kMaxInstances; kMaxInstances for a footprint of 0; 0 for an invalid map.
    static int GetCapacity(const FeatureMap& map, float instanceArea);

    // Places min(count, GetCapacity) instances. For each one the group is drawn by weight, then up
    // to `attempts` positions from the map (which must have its distribution calculated): the
    // first that lies at least sqrt(instanceArea) from every earlier instance is taken, else the
    // last one drawn. The height is the ground's below it (0 without a height field); a position
    // where the ground answers no finite height loses that instance. A missing or empty map, or no
    // usable group, is a logged error and a node without instances. The caller owns the node.
    Du3::Pointer<Du3::Node> Populate(int count, const FeatureMap* map, const HeightFieldP* ground, float instanceArea,
                                     int attempts);

private:
    String mId;
    Random* mpRandom;
    std::vector<std::unique_ptr<EcoGroup>> mGroups;
};
