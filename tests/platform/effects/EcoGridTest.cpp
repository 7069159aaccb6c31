#include "platform/effects/EcoGrid.h"

#include "platform/effects/EcoCompoundsGroup.h"
#include "platform/effects/EcoSystem.h"
#include "platform/effects/VegGrid.h"
#include "platform/foundation/scene/Camera.h"
#include "tests/platform/effects/EcoTestScene.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Du3;

namespace {

constexpr float kViewDistance = 100.0f;

// 300 instances over x and z from -200 to 200, below a group node of the returned root.
Pointer<Node> Forest(int count = 300)
{
    static Pointer<Node> model = EcoModel();
    auto map = EcoMap(1, 1, {255}, Vector2(400, 400), Vector2(-200, -200));
    Random random(2);
    EcoSystem system("forest", random);
    auto group = std::make_unique<EcoCompoundsGroup>();
    group->Init(nullptr, model, random);
    system.AddGroup(std::move(group));
    return system.Populate(count, map.get(), nullptr, 1.0f, 2);
}

struct Seen {
    int instances = 0, visibleCells = 0, culledCells = 0;
};

// Checks every instance's cell against its distance from the eye (x-z): within the view distance
// its cell is shown; farther than the view distance plus a cell's diagonal its cell is culled.
Seen CheckCulling(const EcoGrid& grid, const Vector3& eye)
{
    Seen seen;
    const float diagonal = 25.0f * std::sqrt(2.0f);
    for (int c = 0; c < grid.GetCellQuantity(); ++c) {
        Node* cell = grid.GetCell(c);
        ++(cell->IsCulled() ? seen.culledCells : seen.visibleCells);
        for (int i = 0; i < cell->GetQuantity(); ++i) {
            ++seen.instances;
            Vector3 p = cell->GetChild(i)->GetLocalTranslate();
            float distance = std::hypot(p.x - eye.x, p.z - eye.z);
            if (distance <= kViewDistance) {
                EXPECT_FALSE(cell->IsCulled()) << p.x << ", " << p.z;
            }
            if (distance > kViewDistance + diagonal) {
                EXPECT_TRUE(cell->IsCulled()) << p.x << ", " << p.z;
            }
        }
    }
    return seen;
}

} // namespace

TEST(EcoGridTest, CellsFarFromTheViewerAreCulled)
{
    Pointer<Node> root = Forest();
    EcoGrid grid(root, root, Vector2(400, 400), Vector2(-200, -200), kViewDistance);
    // A quarter of the view distance per cell: 16 x 16 at most, only non-empty ones made.
    EXPECT_LE(grid.GetCellQuantity(), 256);
    EXPECT_GT(grid.GetCellQuantity(), 100);
    EXPECT_EQ(root->GetQuantity(), grid.GetCellQuantity());

    Vector3 corner(-190, 0, -190);
    grid.Update(nullptr, &corner);
    Seen seen = CheckCulling(grid, corner);
    EXPECT_EQ(seen.instances, 300);
    EXPECT_GT(seen.visibleCells, 0);
    EXPECT_GT(seen.culledCells, seen.visibleCells);

    // The camera's location counts when no position is given, in the grid node's own space.
    root->SetLocalTranslate(Vector3(1000, 0, 0));
    root->UpdateGS();
    Pointer<Camera> camera = new Camera;
    camera->SetLocation(Vector3(1150, 5, 150));
    grid.Update(camera);
    CheckCulling(grid, Vector3(150, 0, 150));
    // Neither a camera nor a position: nothing changes.
    grid.Update(nullptr);
    CheckCulling(grid, Vector3(150, 0, 150));
}

TEST(EcoGridTest, VegetationGridCullsByTheCamera)
{
    Pointer<Node> root = Forest();
    VegGrid grid(root, root, Vector2(400, 400), Vector2(-200, -200), kViewDistance);
    Pointer<Camera> camera = new Camera;
    camera->SetLocation(Vector3(0, 20, 0));
    grid.Update(camera);
    Seen seen = CheckCulling(grid, Vector3(0, 0, 0));
    EXPECT_GT(seen.culledCells, 0);
}

TEST(EcoGridTest, InstancesOutsideTheRectangleAndASeparateTargetKeepEveryInstance)
{
    Pointer<Node> source = Forest(50);
    auto* group = static_cast<Node*>(source->GetChild(0));
    Pointer<Node> stray = new Node;
    stray->SetLocalTranslate(Vector3(-500, 0, 900));
    group->AttachChild(stray);
    Pointer<Node> target = new Node;
    EcoGrid grid(source, target, Vector2(400, 400), Vector2(-200, -200), kViewDistance);
    EXPECT_EQ(source->GetQuantity(), 0);
    int instances = 0;
    for (int c = 0; c < grid.GetCellQuantity(); ++c)
        instances += grid.GetCell(c)->GetQuantity();
    EXPECT_EQ(instances, 51);
    // The stray went to the corner cell, which reaches out to it.
    Vector3 nearStray(-520, 0, 920);
    grid.Update(nullptr, &nearStray);
    EXPECT_FALSE(stray->GetParent()->IsCulled());
}
