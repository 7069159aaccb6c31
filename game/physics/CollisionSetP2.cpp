/*
 * Owns shapes and height maps through unique pointers. The raw pointers it returns stay valid
 * until Release, and Build prepares everything added so far.
 */
#include "game/physics/CollisionSetP2.h"

GeometricShapeP2* CollisionSetP2::AddShape(std::unique_ptr<GeometricShapeP2> shape)
{
    mShapes.push_back(std::move(shape));
    return mShapes.back().get();
}

HeightMapP2* CollisionSetP2::AddHeightMap(std::unique_ptr<HeightMapP2> heightMap)
{
    mHeightMaps.push_back(std::move(heightMap));
    return mHeightMaps.back().get();
}

void CollisionSetP2::Build()
{
    for (auto& shape : mShapes)
        shape->BuildGrid(0.1f);
    for (auto& heightMap : mHeightMaps)
        heightMap->BuildTree();
}

void CollisionSetP2::Release()
{
    mShapes.clear();
    mHeightMaps.clear();
}
