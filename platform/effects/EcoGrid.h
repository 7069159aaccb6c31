#pragma once

#include "platform/foundation/math/Vector2.h"
#include "platform/foundation/math/Vector3.h"
#include "platform/foundation/object/Pointer.h"
#include "platform/foundation/scene/Node.h"

#include <vector>

namespace Du3 {
class Camera;
}

// Distance culling of an ecosystem: its instances sorted into square cells over the world
// rectangle, so that each frame only the cells decide what is drawn. A cell is culled while its
// rectangle lies farther than the view distance from the viewer in x and z.
class EcoGrid {
public:
    // Cells are about a quarter of the view distance wide, at most this many to a side.
    static constexpr int kMaxCellsPerSide = 64;

    // Takes every instance below source (the children of its child nodes, as EcoSystem::Populate
    // makes them), files it by its position (its local translation, in source's space) and hangs
    // one node per non-empty cell below target, in row order; the emptied child nodes leave source.
    // Source and target may be the same node; target must stand where source stood, since the
    // instances keep their local transformations. Instances outside the rectangle go to the
    // nearest border cell.
    EcoGrid(Du3::Node* source, Du3::Node* target, const Vector2& worldSize, const Vector2& worldOffset,
            float viewDistance);
    virtual ~EcoGrid();

    // Culls and shows the cells for a viewer at position (world space), or at the camera's
    // location when position is null; nothing changes without either.
    void Update(const Du3::Camera* camera, const Vector3* position = nullptr);

    int GetCellQuantity() const { return static_cast<int>(mCells.size()); }
    Du3::Node* GetCell(int i) const;
    float GetViewDistance() const { return mViewDistance; }

private:
    struct Cell {
        Du3::Pointer<Du3::Node> node;
        float minX, minZ, maxX, maxZ;
    };

    Du3::Pointer<Du3::Node> mspTarget;
    std::vector<Cell> mCells;
    float mViewDistance;
};
