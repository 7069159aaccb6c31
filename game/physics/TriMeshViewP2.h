#pragma once

#include "platform/foundation/math/Matrix3.h"

namespace Du3 {
class TriMesh;
}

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

// The view of a scene mesh: its vertex and index arrays (every triangle of the index array, also
// those a sliced mesh does not show now) and its current world transformation, so update the
// scene first. The view reads the mesh's arrays and is valid while they are unchanged; a mesh
// without vertices or indices gives an empty view.
TriMeshViewP2 MakeTriMeshViewP2(const Du3::TriMesh& mesh);
