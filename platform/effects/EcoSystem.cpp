/*
 * Places an ecosystem's instances over a feature map. Populate gathers the valid groups and their
 * weights and caps the count by the map's capacity. Then, for each instance, it draws a group by
 * weight and draws candidate positions until one keeps the spacing from instances already placed.
 * It sets that instance's height from the ground and files it under its group's node. SpacingGrid
 * answers the spacing test from nearby cells only, and PickGroup turns one uniform draw into a
 * group index.
 */
#include "platform/effects/EcoSystem.h"

#include "platform/effects/FeatureMap.h"
#include "platform/engine/HeightFieldP.h"
#include "runtime/Log.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

using namespace Du3;

namespace {

// Instances placed so far, filed by square cells as large as the spacing, so that the spacing
// test looks at the 3 x 3 cells around a position only.
class SpacingGrid {
public:
    SpacingGrid(float spacing, const Vector2& origin) : mSpacing(spacing), mOrigin(origin) {}

    bool IsFree(float x, float z) const
    {
        // A spacing of 0 or NaN means no spacing test, and Add then stores nothing.
        if (!(mSpacing > 0.0f))
            return true;
        auto [cx, cz] = CellOf(x, z);
        // Cells are as wide as the spacing, so any point nearer than the spacing lies in the 3 x 3
        // block around the position's cell.
        for (int64_t i = cx - 1; i <= cx + 1; ++i) {
            for (int64_t j = cz - 1; j <= cz + 1; ++j) {
                auto found = mCells.find({i, j});
                if (found == mCells.end())
                    continue;
                for (const Vector2& p : found->second) {
                    float dx = p.x - x, dz = p.y - z;
                    // Only points strictly nearer than the spacing fail; a point exactly at the
                    // spacing is free.
                    if (dx * dx + dz * dz < mSpacing * mSpacing)
                        return false;
                }
            }
        }
        return true;
    }

    void Add(float x, float z)
    {
        if (mSpacing > 0.0f)
            mCells[CellOf(x, z)].push_back(Vector2(x, z));
    }

private:
    std::pair<int64_t, int64_t> CellOf(float x, float z) const
    {
        // Positions lie inside the map's rectangle; the clamp only keeps a tiny spacing in range.
        auto index = [this](float value, float origin) {
            double cell = std::floor((static_cast<double>(value) - origin) / mSpacing);
            return static_cast<int64_t>(std::clamp(cell, -1e15, 1e15));
        };
        return {index(x, mOrigin.x), index(z, mOrigin.y)};
    }

    float mSpacing;
    Vector2 mOrigin;
    std::map<std::pair<int64_t, int64_t>, std::vector<Vector2>> mCells;
};

// The group whose share of the total weight holds pick; rounding never lands on a group of
// weight 0.
size_t PickGroup(const std::vector<EcoGroup*>& groups, double pick)
{
    // For example, take weights 2, 0, 1 and a pick of 2.5. The first group takes 2, leaving 0.5;
    // the zero-weight group is skipped; the third takes 1 and goes below 0, so index 2 is
    // returned. A pick that rounding leaves at the total falls to the last weighted group.
    size_t last = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (!(groups[g]->GetWeight() > 0.0f))
            continue;
        last = g;
        pick -= groups[g]->GetWeight();
        if (pick < 0.0)
            return g;
    }
    return last;
}

} // namespace

EcoSystem::EcoSystem(const String& id, Random& random) : mId(id), mpRandom(&random) {}

EcoSystem::~EcoSystem() = default;

void EcoSystem::AddGroup(std::unique_ptr<EcoGroup> group)
{
    if (group)
        mGroups.push_back(std::move(group));
}

EcoGroup* EcoSystem::GetGroup(int i) const
{
    return i >= 0 && i < GetGroupQuantity() ? mGroups[static_cast<size_t>(i)].get() : nullptr;
}

int EcoSystem::GetCapacity(const FeatureMap& map, float instanceArea)
{
    if (!map.IsValid())
        return 0;
    // A footprint of 0 sets no limit from area, only kMaxInstances.
    if (!(instanceArea > 0.0f))
        return kMaxInstances;
    // For example, 5000 covered square units and a footprint of 25 give 200 instances.
    double fits = std::floor(map.GetCoveredArea() / static_cast<double>(instanceArea));
    return static_cast<int>(std::min(fits, static_cast<double>(kMaxInstances)));
}

Pointer<Node> EcoSystem::Populate(int count, const FeatureMap* map, const HeightFieldP* ground, float instanceArea,
                                  int attempts)
{
    Pointer<Node> root = new Node;
    std::vector<EcoGroup*> groups;
    std::vector<Node*> groupNodes;
    double totalWeight = 0.0;
    // Invalid groups get no node, which keeps groups, groupNodes and the summed weights aligned by
    // index.
    for (const auto& group : mGroups) {
        if (!group->IsValid())
            continue;
        Pointer<Node> groupNode = new Node;
        groupNode->SetName(group->GetTemplate()->GetName());
        root->AttachChild(groupNode);
        groups.push_back(group.get());
        groupNodes.push_back(groupNode);
        totalWeight += group->GetWeight();
    }
    // The group nodes are attached before these checks, so an early return still gives one empty
    // node per usable group.
    if (!map || !map->HasDistribution()) {
        LogError("EcoSystem %s: no distribution map, nothing placed", mId.c_str());
        return root;
    }
    if (!(totalWeight > 0.0)) {
        LogError("EcoSystem %s: no usable group, nothing placed", mId.c_str());
        return root;
    }
    // A NaN, infinite or negative footprint counts as 0. That means no capacity limit from area
    // and no spacing test.
    if (!std::isfinite(instanceArea) || instanceArea < 0.0f)
        instanceArea = 0.0f;
    int capacity = GetCapacity(*map, instanceArea);
    if (count > capacity) {
        LogWarning("EcoSystem %s: %d instances asked, the map holds %d", mId.c_str(), count, capacity);
        count = capacity;
    }
    attempts = std::clamp(attempts, 1, kMaxAttempts);

    // The spacing is the side of a square with the footprint's area; for example, a footprint of
    // 25 gives 5.
    SpacingGrid placed(std::sqrt(instanceArea), map->GetWorldOffset());
    int withoutGround = 0;
    for (int n = 0; n < count; ++n) {
        // The group is drawn before the position, even for an instance later lost for lack of
        // ground.
        size_t g = PickGroup(groups, mpRandom->GetDouble() * totalWeight);
        float x = 0.0f, z = 0.0f;
        for (int a = 0; a < attempts; ++a) {
            // HasDistribution, checked above, means each call draws a position.
            map->SamplePosition(*mpRandom, x, z);
            if (placed.IsFree(x, z))
                break;
        }
        float y = 0.0f;
        if (ground) {
            Vector3 normal;
            int feature = 0;
            y = ground->GetHeight(Vector3(x, 0.0f, z), normal, feature);
            // A lost instance has used its draws and its turn of the loop, so fewer than count
            // instances may result.
            if (!std::isfinite(y)) {
                ++withoutGround;
                continue;
            }
        }
        // Only kept instances enter the spacing grid.
        placed.Add(x, z);
        groupNodes[g]->AttachChild(groups[g]->CreateInstance(Vector3(x, y, z)));
    }
    if (withoutGround > 0)
        LogWarning("EcoSystem %s: %d instances found no ground", mId.c_str(), withoutGround);
    return root;
}
