/*
 * Each holder is turned by the drawn angle and carries a FanflagController with its own random
 * phase. On every update the controller rewrites the holder's rotation from the application time.
 */
#include "platform/effects/EcoFanflagsGroup.h"

#include "platform/foundation/math/Math.h"
#include "platform/foundation/scene/Spatial.h"

#include <cmath>

Du3::Pointer<Du3::Node> EcoFanflagsGroup::MakeHolder(float turn)
{
    Du3::Pointer<Du3::Node> holder = new Du3::Node;
    holder->SetLocalRotate(Matrix3::RotationY(turn));
    // The phase draw follows CreateInstance's scale and turn draws, so a fan-flag copy uses one
    // more draw of the shared sequence than other kinds.
    holder->SetController(new FanflagController(turn, Math::TWO_PI * static_cast<float>(mpRandom->GetDouble())));
    return holder;
}

bool FanflagController::Update(double appTime)
{
    auto* spatial = Du3::DynamicCast<Du3::Spatial>(GetObject());
    if (!Controller::Update(appTime) || !spatial)
        return false;
    // The cycle's position is taken in double first, so that a long race keeps a smooth swing.
    double cycles = appTime / static_cast<double>(kPeriod);
    // Only the fraction of the cycle is kept. For example, appTime 3.0 gives 2.5 cycles and a
    // fraction of 0.5.
    float fraction = static_cast<float>(cycles - std::floor(cycles));
    float angle = kAmplitude * Math::Sin(Math::TWO_PI * fraction + mPhase);
    // The swing about z is applied inside the fixed turn, so the flag waves about its own forward
    // axis.
    spatial->SetLocalRotate(mTurn * Matrix3::RotationZ(angle));
    return true;
}
