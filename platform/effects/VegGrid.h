#pragma once

#include "platform/effects/EcoGrid.h"

// The race's vegetation grid: the same distance culling as an ecosystem's, updated with the
// camera alone.
class VegGrid : public EcoGrid {
public:
    using EcoGrid::EcoGrid;

    void Update(const Du3::Camera* camera) { EcoGrid::Update(camera, nullptr); }
};
