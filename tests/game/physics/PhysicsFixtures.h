#pragma once

#include "game/physics/CollisionSetP2.h"
#include "game/physics/CuboidShapeP2.h"
#include "game/physics/EllipsoidShapeP2.h"
#include "game/physics/SystemP2.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// A square of two triangles, side 2 x halfSize, at height y before the given rotation; the
// vertices run counter-clockwise seen from above, so the normals point up.
struct GroundMesh {
    std::vector<Vector3> vertices;
    std::vector<int> indices;
    TriMeshViewP2 view;

    GroundMesh(float halfSize, float y, const Matrix3& rotation = Matrix3::Identity())
    {
        float s = halfSize;
        vertices = {{-s, y, -s}, {-s, y, s}, {s, y, s}, {s, y, -s}};
        indices = {0, 1, 2, 0, 2, 3};
        view.vertices = vertices.data();
        view.vertexCount = static_cast<int>(vertices.size());
        view.indices = indices.data();
        view.triangleCount = 2;
        view.rotation = rotation;
    }
};

// A height map of a ground mesh, built.
inline std::unique_ptr<HeightMapP2> MakeGround(float halfSize, float y, const Matrix3& rotation = Matrix3::Identity())
{
    GroundMesh mesh(halfSize, y, rotation);
    auto map = std::make_unique<HeightMapTriMeshP2>();
    map->AddTriMesh(mesh.view);
    map->BuildTree();
    return map;
}

// A box body of mass m with the box's own inertia, not yet filed.
inline RigidBodyP2* MakeBoxBody(GeometricShapeP2* shape, float mass, const Vector3& position,
                                const Matrix3& orientation = Matrix3::Identity(), bool fixed = false)
{
    return new RigidBodyP2(shape, shape->mUnitInertia * mass, mass, position, orientation, fixed);
}

// Hash of every bit of the bodies' states (FNV-1a over the float patterns).
inline uint64_t HashBodies(const SystemP2& world)
{
    uint64_t hash = 1469598103934665603ull;
    auto add = [&](float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            hash ^= (bits >> (8 * i)) & 0xffu;
            hash *= 1099511628211ull;
        }
    };
    auto addVector = [&](const Vector3& v) { add(v.x); add(v.y); add(v.z); };
    for (const RigidBodyP2* body : world.mBodies) {
        addVector(body->mPosition);
        addVector(body->mMomentum);
        addVector(body->mAngularMomentum);
        for (int r = 0; r < 3; ++r)
            addVector(body->mOrientation.GetRow(r));
        add(body->mAsleep ? 1.0f : 0.0f);
    }
    return hash;
}
