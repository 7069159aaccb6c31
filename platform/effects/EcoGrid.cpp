/*
 * Sorts an ecosystem's instances into a grid of cell nodes over the world rectangle, then culls
 * whole cells each frame by their x-z distance from the viewer. The constructor empties source's
 * group nodes and files every instance by its local x and z. It then stores each non-empty cell
 * with a box that covers the cell and any stray instance in it. Update only brings the viewer into
 * target's space and compares it with those boxes.
 */
#include "platform/effects/EcoGrid.h"

#include "platform/foundation/scene/Camera.h"

#include <algorithm>
#include <cmath>

using namespace Du3;

namespace {

// Cells along one side of the rectangle: about a quarter of the view distance each, within
// 1 to kMaxCellsPerSide.
int CellsAlong(float size, float viewDistance)
{
    // A side that is not positive, NaN or infinite gets a single cell.
    if (!(size > 0.0f) || !std::isfinite(size))
        return 1;
    // For example, a side of 1000 with a view distance of 200 wants ceil(1000 / 50) = 20 cells. A
    // view distance that is not positive or not finite gives 1.
    double wanted = std::isfinite(viewDistance) && viewDistance > 0.0f
                        ? std::ceil(static_cast<double>(size) / (0.25 * static_cast<double>(viewDistance)))
                        : 1.0;
    return static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(EcoGrid::kMaxCellsPerSide)));
}

int CellIndex(float value, float origin, float size, int cells)
{
    // With origin 0, size 100 and 4 cells, a value of 60 gives floor(2.4) = 2. Values past the far
    // edge stop at cells - 1, and values before the origin go to 0.
    double at = std::floor((static_cast<double>(value) - origin) / size * cells);
    // Written so that NaN lands in cell 0.
    return at >= 0.0 ? static_cast<int>(std::min(at, static_cast<double>(cells - 1))) : 0;
}

} // namespace

EcoGrid::EcoGrid(Node* source, Node* target, const Vector2& worldSize, const Vector2& worldOffset, float viewDistance)
    : mspTarget(target), mViewDistance(viewDistance)
{
    if (!source || !target)
        return;
    std::vector<Pointer<Spatial>> instances;
    // After a group is detached, the same index is read again. Only a child that is not a node
    // moves i on.
    for (int i = 0; i < source->GetQuantity();) {
        auto* group = DynamicCast<Node>(source->GetChild(i));
        if (!group) {
            ++i;
            continue;
        }
        // The pointers collected here keep the instances alive between leaving their group and
        // joining a cell.
        while (group->GetQuantity() > 0)
            instances.push_back(group->DetachChildAt(0));
        source->DetachChildAt(i);
    }

    int nx = CellsAlong(worldSize.x, viewDistance);
    int nz = CellsAlong(worldSize.y, viewDistance);
    // Cells start empty and are made on first use, so empty cells never reach target or mCells.
    std::vector<Pointer<Node>> cells(static_cast<size_t>(nx) * static_cast<size_t>(nz));
    auto cellAt = [&cells, nx](int ix, int iz) -> Pointer<Node>& {
        return cells[static_cast<size_t>(iz) * static_cast<size_t>(nx) + static_cast<size_t>(ix)];
    };
    for (const Pointer<Spatial>& instance : instances) {
        const Vector3& p = instance->GetLocalTranslate();
        Pointer<Node>& cell =
            cellAt(CellIndex(p.x, worldOffset.x, worldSize.x, nx), CellIndex(p.z, worldOffset.y, worldSize.y, nz));
        if (!cell)
            cell = new Node;
        cell->AttachChild(instance);
    }
    // Cell ix spans from offset + width * ix to one width further. For example, 1000 wide with 20
    // cells gives 50-unit cells, so cell 3 runs from offset + 150 to offset + 200.
    float width = worldSize.x / static_cast<float>(nx), depth = worldSize.y / static_cast<float>(nz);
    for (int iz = 0; iz < nz; ++iz) {
        for (int ix = 0; ix < nx; ++ix) {
            const Pointer<Node>& node = cellAt(ix, iz);
            if (!node)
                continue;
            float minX = worldOffset.x + width * static_cast<float>(ix), maxX = minX + width;
            float minZ = worldOffset.y + depth * static_cast<float>(iz), maxZ = minZ + depth;
            // A border cell also holds what lay outside the rectangle: it reaches out to it.
            for (int i = 0; i < node->GetQuantity(); ++i) {
                const Vector3& p = node->GetChild(i)->GetLocalTranslate();
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                minZ = std::min(minZ, p.z);
                maxZ = std::max(maxZ, p.z);
            }
            target->AttachChild(node);
            mCells.push_back({node, minX, minZ, maxX, maxZ});
        }
    }
}

EcoGrid::~EcoGrid() = default;

Node* EcoGrid::GetCell(int i) const
{
    return i >= 0 && i < GetCellQuantity() ? mCells[static_cast<size_t>(i)].node.Get() : nullptr;
}

void EcoGrid::Update(const Camera* camera, const Vector3* position)
{
    if (!mspTarget || (!camera && !position))
        return;
    // The viewer is taken into target's space, the space in which the cell boxes were measured.
    Vector3 eye = mspTarget->GetWorld().ApplyInverse(position ? *position : camera->GetLocation());
    for (Cell& cell : mCells) {
        // This is the viewer's x distance outside the box, and 0 when inside it. For example, a
        // box from 100 to 150 with the eye at 170 gives 20.
        float dx = std::max({cell.minX - eye.x, 0.0f, eye.x - cell.maxX});
        float dz = std::max({cell.minZ - eye.z, 0.0f, eye.z - cell.maxZ});
        // Compared as written so that a NaN viewer culls nothing.
        cell.node->SetCulled(dx * dx + dz * dz > mViewDistance * mViewDistance);
    }
}
