#pragma once

#include "platform/effects/EcoGroup.h"

// Copies of a compound model (several meshes), each turned about its up axis by the drawn angle,
// so that neighbouring copies do not look alike.
class EcoCompoundsGroup : public EcoGroup {
protected:
    Du3::Pointer<Du3::Node> MakeHolder(float turn) override;
};
