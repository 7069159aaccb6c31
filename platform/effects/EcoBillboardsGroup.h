#pragma once

#include "platform/effects/EcoGroup.h"

// Copies held by billboard nodes: each turns about its up axis to face the camera that the race
// hands to BillboardNode::AlignTo, so a flat tree picture always shows its face. The drawn turn is
// not used.
class EcoBillboardsGroup : public EcoGroup {
protected:
    Du3::Pointer<Du3::Node> MakeHolder(float turn) override;
};
