// A program of its own: it counts every allocation of the process through the global operator new
// (AllocationCounter.cpp).
#include "tests/game/physics/AllocationCounter.h"
#include "tests/game/physics/SkierFixture.h"

namespace {

using namespace SkierFixture;

// The skier turning this way and that and jumping on the spot: once its world's lists have grown,
// a step (controller, doll, joints, mixer, contacts) allocates nothing. (A skier travelling on
// meets new cells of the world's collision hash, whose buckets grow on first use.)
TEST(SkierAllocation, AWarmSkierStepAllocatesNothing)
{
    auto flat = MakeSlope(0.0f, 50.0f);
    Rig rig(flat.get());
    ASSERT_TRUE(rig.Make());
    rig.PlaceAt(0, 0);
    auto step = [&](int i) {
        rig.controller->SetInput(SKIER_KEY_LEFT, i % 200 < 100);
        rig.controller->SetInput(SKIER_KEY_RIGHT, i % 200 >= 100);
        rig.controller->SetInput(SKIER_KEY_JUMP, i % 100 > 50);
        rig.controller->SetInput(SKIER_KEY_ACCELERATE, i % 50 < 25);
        rig.world.Step(false);
    };
    for (int i = 0; i < 800; ++i)
        step(i);
    const long before = gAllocations.load();
    size_t contacts = 0;
    for (int i = 0; i < 200; ++i) {
        step(i);
        contacts += rig.world.mContacts.size();
    }
    EXPECT_EQ(gAllocations.load(), before);
    EXPECT_EQ(rig.controller->GetState(), SKIER_RACING);
    EXPECT_GT(contacts, 200u) << "the steps measured touch the snow";
}

} // namespace
