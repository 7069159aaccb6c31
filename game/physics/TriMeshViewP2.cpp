#include "game/physics/TriMeshViewP2.h"

#include "platform/foundation/scene/TriMesh.h"

TriMeshViewP2 ViewTriMeshP2(const Du3::TriMesh& mesh)
{
    TriMeshViewP2 view;
    const Du3::Vector3Array* vertices = mesh.GetVertices();
    const Du3::IntArray* indices = mesh.GetIndices();
    if (vertices && indices) {
        view.vertices = vertices->GetData().data();
        view.vertexCount = vertices->GetQuantity();
        view.indices = indices->GetData().data();
        view.triangleCount = indices->GetQuantity() / 3;
    }
    const Du3::Transformation& world = mesh.GetWorld();
    view.rotation = world.GetRotate();
    view.translation = world.GetTranslate();
    view.scale = world.GetScale();
    return view;
}
