/*
 * Builds a view of a mesh that owns nothing: pointers into its vertex and index arrays, plus its
 * current world rotation, translation and scale. A missing array leaves the view empty.
 */
#include "game/physics/TriMeshViewP2.h"

#include "platform/foundation/scene/TriMesh.h"

TriMeshViewP2 MakeTriMeshViewP2(const Du3::TriMesh& mesh)
{
    TriMeshViewP2 view;
    const Du3::Vector3Array* vertices = mesh.GetVertices();
    const Du3::IntArray* indices = mesh.GetIndices();
    if (!vertices || !indices)
        return view;
    view.vertices = vertices->GetData().data();
    view.vertexCount = vertices->GetQuantity();
    view.indices = indices->GetData().data();
    // Indices beyond the last whole triple are dropped: 10 indices give 3 triangles.
    view.triangleCount = indices->GetQuantity() / 3;
    view.rotation = mesh.GetWorldRotate();
    view.translation = mesh.GetWorldTranslate();
    view.scale = mesh.GetWorldScale();
    return view;
}
