#pragma once

#include "platform/foundation/math/Matrix3.h"

// A triangle mesh as the height map reads it: vertex positions in the mesh's own coordinates,
// index triples, and the mesh's world transformation (world = rotation x (scale x p) +
// translation). The arrays are not owned. The scene graph's meshes hand themselves over in this
// form.
struct TriMeshViewP2 {
    const Vector3* vertices = nullptr;
    int vertexCount = 0;
    // Three indices per triangle.
    const int* indices = nullptr;
    int triangleCount = 0;
    Matrix3 rotation;
    Vector3 translation;
    float scale = 1.0f;
};

namespace Du3 {
class TriMesh;
}

// The whole mesh (every triangle of its index array, whatever a sliced mesh's culling shows) at
// its world transformation, which must be current. A mesh without vertices or indices gives an
// empty view. The view points into the mesh's arrays, which must outlive it.
TriMeshViewP2 ViewTriMeshP2(const Du3::TriMesh& mesh);
