#pragma once

#include "platform/effects/EcoGroup.h"
#include "platform/foundation/math/Matrix3.h"
#include "platform/foundation/object/Controller.h"

// Copies that wave: each holder is turned about its up axis by the drawn angle and carries a
// FanflagController, which the race's geometric update of the fan-flag group runs on the race
// clock. Each flag gets its own phase (one more draw), so a crowd does not wave in step.
class EcoFanflagsGroup : public EcoGroup {
protected:
    Du3::Pointer<Du3::Node> MakeHolder(float turn) override;
};

// Swings its spatial to and fro about the spatial's forward (z) axis on top of a fixed turn about
// y: angle = kAmplitude * sin(2 pi t / kPeriod + phase), with the engine's own sine.
class FanflagController : public Du3::Controller {
public:
    static constexpr float kAmplitude = 0.3f; // radians
    static constexpr float kPeriod = 1.2f;    // seconds

    FanflagController(float turn, float phase) : mTurn(Matrix3::RotationY(turn)), mPhase(phase) {}
    float GetPhase() const { return mPhase; }

    bool Update(double appTime) override;

private:
    // The fixed turn, made once: every flag's update would otherwise make it again each frame.
    Matrix3 mTurn;
    float mPhase;
};
