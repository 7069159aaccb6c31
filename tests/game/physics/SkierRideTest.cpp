// The demo skier skiing: down the demo track and on plain slopes, with and without keys.
#include "tests/game/physics/SkierFixture.h"

using namespace SkierFixture;

namespace {

TEST(SkierRideTest, Explore)
{
    const Content& content = Loaded();
    ASSERT_NE(content.trackGround, nullptr);
    Rig rig(content.trackGround.get(), true);
    ASSERT_TRUE(rig.Make());
    const SegmentedCurve& curve = *content.trackCurve;
    Vector3 start = curve.GetPosition(1.0f);
    Vector3 d;
    curve.GetTangent(curve.GetTime(1.0f), d);
    rig.PlaceAt(start.x, start.z, d);
    rig.controller->SetInput(SKIER_KEY_ACCELERATE, true);
    for (int f = 0; f < 3; ++f)
        for (auto& cv : rig.model.GetColliderCurves(f))
            std::printf("family %d curve %s len %.1f start (%.1f %.1f %.1f) end (%.1f %.1f %.1f)\n", f, cv->GetName().c_str(), cv->GetLength(),
                        cv->GetPosition(0).x, cv->GetPosition(0).y, cv->GetPosition(0).z, cv->GetEndPoint().x, cv->GetEndPoint().y, cv->GetEndPoint().z);
    int fixed = 0;
    for (RigidBodyP2* b : rig.world.mBodies) fixed += b->mFixed;
    std::printf("bodies %zu fixed %d\n", rig.world.mBodies.size(), fixed);
    for (int s = 0; s <= 3000; ++s) {
        if (s % 100 == 0) {
            const RigidBodyP2& m = rig.Main();
            const RigidBodyP2& p = *rig.model.GetPelvisBody();
            std::printf("t=%.1f main (%.2f %.2f %.2f) v=%.2f up.y=%.3f pelvis (%.2f %.2f %.2f) pelvisUp.y=%.3f ground=%d len=%.1f\n",
                        s * 0.01, m.mPosition.x, m.mPosition.y, m.mPosition.z, m.GetVelocity().Length(),
                        m.mOrientation[1][1], p.mPosition.x, p.mPosition.y, p.mPosition.z, p.mOrientation[1][1],
                        rig.controller->IsOnGround(), curve.GetClosestLength(m.mPosition, false));
        }
        rig.world.Step(false);
    }
}

} // namespace
