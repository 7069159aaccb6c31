// The demo skier skiing: down the demo track and on plain slopes, with and without keys.
#include "tests/game/physics/SkierFixture.h"

#include <cstdlib>

using namespace SkierFixture;

namespace {

TEST(SkierRideTest, Explore)
{
    auto slope = MakeSlope(15.0f, 1500.0f);
    Rig rig(slope.get());
    ASSERT_TRUE(rig.Make());
    rig.PlaceAt(0, 0, Vector3(0, -Math::Sin(15.0f * Math::DEG_TO_RAD), Math::Cos(15.0f * Math::DEG_TO_RAD)));
    const char* keys = std::getenv("KEYS");
    for (const char* k = keys ? keys : ""; *k; ++k)
        rig.controller->SetInput(*k - '0', true);
    for (int s = 0; s <= 2000; ++s) {
        if (s % (std::getenv("EVERY") ? std::atoi(std::getenv("EVERY")) : 100) == 0) {
            Vector3 w = rig.Main().mWorldInverseInertia * rig.Main().mAngularMomentum;
            std::printf("w (%.3f %.3f %.3f) turn %.1f\n", w.x, w.y, w.z, rig.controller->mTurnRate);
            const RigidBodyP2& m = rig.Main();
            const RigidBodyP2& p = *rig.model.GetPelvisBody();
            Vector3 f = m.mOrientation.GetColumn(2);
            std::printf("t=%.1f main (%.2f %.2f %.2f) v=%.2f fwd (%.2f %.2f %.2f) up.y=%.3f pelvis (%.2f %.2f %.2f) pelvisUp.y=%.3f ground=%d st=%.2f\n",
                        s * 0.01, m.mPosition.x, m.mPosition.y, m.mPosition.z, m.GetVelocity().Length(), f.x, f.y, f.z,
                        m.mOrientation[1][1], p.mPosition.x - m.mPosition.x, p.mPosition.y - m.mPosition.y, p.mPosition.z - m.mPosition.z, p.mOrientation[1][1],
                        rig.controller->IsOnGround(), rig.controller->mStance);
        }
        rig.world.Step(false);
    }
}

} // namespace
