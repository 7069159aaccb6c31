#include "platform/effects/EcoBillboardsGroup.h"
#include "platform/effects/EcoGrid.h"
#include "platform/effects/EcoSystem.h"
#include "platform/foundation/scene/BillboardNode.h"
#include "platform/foundation/scene/Camera.h"
#include "platform/foundation/scene/GlobalState.h"
#include "tests/platform/effects/EcoTestScene.h"
#include "tests/platform/render/OffscreenSceneTest.h"

#include <gtest/gtest.h>

using namespace Du3;

namespace {

constexpr Rgba kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255};

// Red billboards (side 1) over x 0..2, z -2..2 (the map's left half is 0), drawn from (0, 1, 8)
// looking down -z: the nearest possible edge at x = -0.5 lies right of pixel column 26.
class EcoSystemDrawTest : public OffscreenSceneTest {
protected:
    void SetUp() override
    {
        OffscreenSceneTest::SetUp();
        camera->SetFrame(Vector3(0, 1, 8), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1));

        Pointer<Node> model = EcoModel();
        Paint(*model->GetChild(0), ColorRGBA(1, 0, 0, 1));
        auto map = EcoMap(2, 1, {0, 255}, Vector2(4, 4), Vector2(-2, -2));
        Random random(1);
        EcoSystem system("trees", random);
        auto group = std::make_unique<EcoBillboardsGroup>();
        auto element = EcoElement(R"(<group object="tree"/>)");
        ASSERT_TRUE(group->Init(element->RootElement(), model, random));
        system.AddGroup(std::move(group));
        root = system.Populate(12, map.get(), nullptr, 0.1f, 2);
        grid = std::make_unique<EcoGrid>(root, root, Vector2(4, 4), Vector2(-2, -2), 20.0f);
        // As the race does each frame: every billboard turns to the camera.
        for (int c = 0; c < root->GetQuantity(); ++c) {
            auto* cell = DynamicCast<Node>(root->GetChild(c));
            for (int i = 0; cell && i < cell->GetQuantity(); ++i)
                if (auto* billboard = DynamicCast<BillboardNode>(cell->GetChild(i)))
                    billboard->AlignTo(camera);
        }
    }

    int RedPixels(int x0, int x1) const
    {
        int count = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = x0; x < x1; ++x)
                count += At(x, y) == kRed;
        return count;
    }

    std::unique_ptr<EcoGrid> grid;
};

} // namespace

TEST_F(EcoSystemDrawTest, BillboardsDrawOnlyWhereTheMapAllowsAndCulledCellsVanish)
{
    grid->Update(camera);
    Render();
    EXPECT_GT(RedPixels(32, kSize), 40);
    EXPECT_TRUE(RegionIs(frame, kSize, 0, 0, 26, kSize, kBlack));

    // From 30 units away every cell is beyond the view distance of 20.
    Vector3 far(0, 1, 30);
    grid->Update(nullptr, &far);
    Render();
    EXPECT_EQ(RedPixels(0, kSize), 0);
}
