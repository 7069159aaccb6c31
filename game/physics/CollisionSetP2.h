#pragma once

#include "game/physics/GeometricShapeP2.h"
#include "game/physics/HeightMapP2.h"

#include <memory>
#include <vector>

// The shapes and height maps of one owner (a skier or the physics test mode), built in one call.
class CollisionSetP2 {
public:
    // Takes ownership; returns the shape for the caller's use.
    GeometricShapeP2* AddShape(std::unique_ptr<GeometricShapeP2> shape);
    HeightMapP2* AddHeightMap(std::unique_ptr<HeightMapP2> heightMap);
    // The voxel grids (0.1 m cells) of every shape, then the tree of every height map.
    void Build();
    // Destroys every shape and height map.
    void Release();

    std::vector<std::unique_ptr<GeometricShapeP2>> mShapes;
    std::vector<std::unique_ptr<HeightMapP2>> mHeightMaps;
};
